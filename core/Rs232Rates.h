#pragma once
// The baud rates of the ZEF extension port's RS232 feature, in the order the RS232 dialog lists them, each
// with the analyser's divisor code (6.25 MHz / rate, as the analyser has it; sent and stored unchanged).
#include <array>
#include <cstdint>

namespace core {

struct Rs232BaudRate {
    uint16_t divisor;
    int32_t rate;
};
inline constexpr std::array<Rs232BaudRate, 17> kRs232BaudRates = {{{56818, 110},
                                                                   {20832, 300},
                                                                   {10416, 600},
                                                                   {5208, 1200},
                                                                   {2604, 2400},
                                                                   {1302, 4800},
                                                                   {651, 9600},
                                                                   {434, 14400},
                                                                   {326, 19200},
                                                                   {163, 38400},
                                                                   {112, 56000},
                                                                   {109, 57600},
                                                                   {54, 115200},
                                                                   {49, 128000},
                                                                   {24, 256000},
                                                                   {20, 307200},
                                                                   {2, 3000000}}};

} // namespace core
