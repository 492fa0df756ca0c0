#pragma once
// The texts of the extension-port data window: the received RS232 bytes as text, the GPS position they give,
// and the counting rates of a spectrum's counters. Pure.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace extension_port {

// Every non-zero byte of the received data, in order, as a character of the ANSI code page.
[[nodiscard]] QString ReceivedText(const uint8_t* bytes, int count);

// " 13° 30' 0.000" E,  52° 15' 0.000" N,  34.5 meter above sea level" (the altitude only after a GGA
// sentence). Seconds are rounded to 0.001 before degrees and minutes are split off, so that 60.000" never
// shows.
[[nodiscard]] QString GpsPositionText(double latitude, double longitude, double altitude,
                                      const std::string& sentenceKind);
// The text the window shows for the received text in GPS mode.
[[nodiscard]] QString GpsText(const QString& received);

// A counter's rate over the real time: "0.000" up to 10000, "0.00" up to 100000, "0.0" up to 1000000, whole
// above; empty for a real time of 0 or less.
[[nodiscard]] QString CounterRateText(uint32_t counts, double realTime);

} // namespace extension_port
