#pragma once
// Our own reader of the NMEA 0183 sentences that a GPS receiver sends: the position sentences GGA, RMC and
// GLL of any talker, each counted only with a valid checksum and a valid fix. This stands in for the GPS text
// library: TranslateGpsCoordinates has that library's call shape.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gps {

struct Position {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double altitude = 0;  // metres above sea level; 0 where the sentence carries none
    // "$GPGGA", "$GPRMC" or "$GPGLL" whatever the talker, so that a caller can tell a sentence with altitude.
    std::string kind;
};

// One sentence from "$" up to (not including) the line end; nothing when it is malformed, its checksum is
// missing or wrong, or it reports no valid fix.
[[nodiscard]] std::optional<Position> ParseSentence(std::string_view sentence);

// The last valid position sentence of a received text (several sentences, fragments and noise allowed).
[[nodiscard]] std::optional<Position> LastPosition(std::string_view received);

// Fills latitude, longitude, altitude and the sentence kind from the last valid sentence of `received` and
// returns 1; returns 0 and leaves the arguments alone when the text holds none.
int32_t TranslateGpsCoordinates(double& latitude, double& longitude, double& altitude,
                                std::string& sentenceKind, std::string_view received);

} // namespace gps
