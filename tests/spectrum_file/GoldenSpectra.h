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

} // namespace spectrum_file_test
