#pragma once
// The program states from which the golden files were made by hand: a ZEF spectrum that uses every block
// and line form, and a plain KIB spectrum. Both write their files under these paths.
#include "core/ProgramState.h"

namespace spectrum_file_test {

inline constexpr const char* kGoldenZefPath = "/home/inspector/Veltra/DATA/ZEF000001.spe";
inline constexpr const char* kGoldenKibPath = "/home/inspector/Veltra/DATA/KIB000001.spe";
inline constexpr const char* kGoldenDebugText = "Debug page 1\r\nline 2Page 2";

void FillGoldenZef(core::ProgramState& state);
void FillGoldenKib(core::ProgramState& state);

// The same spectra as a finished cycle of the analyser's repeat, written while the series runs: the cycle's
// figures in the system data and the stored end-of-cycle values, and other values in the spectrum's own time,
// counter and label fields, which a repeat file must not take.
inline constexpr const char* kGoldenRepeatZefPath = "/home/inspector/Veltra/REPEAT/R01000017.spe";
inline constexpr const char* kGoldenRepeatKibPath = "/home/inspector/Veltra/REPEAT/K01000000.spe";
void FillGoldenRepeatZef(core::ProgramState& state);
void FillGoldenRepeatKib(core::ProgramState& state);

} // namespace spectrum_file_test
