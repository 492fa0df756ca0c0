#pragma once
// The spectrum file as the TREND99 evaluation window saves it: the full writer's file, its progress shown as
// one text line in that window, its measurement date always computed from the start stamp, its dead-time and
// supply blocks as an idle analyser gives them, and without the blocks of the evaluation filter, the core
// clock and the debug window.
#include <QString>

#include <cstdint>

namespace core {
struct ProgramState;
class ProgressLine;
} // namespace core

namespace spectrum_file {

// The number of progress steps the line's per cent is taken of (at least 49); each addition rounded, halves
// to even.
[[nodiscard]] int16_t TrendProgressTotal(const core::ProgramState& state);
// "Writing spectrum file: " + the per cent right-aligned in three + " % done".
[[nodiscard]] QString TrendProgressText(int32_t steps, int16_t total);

// Writes the spectrum in memory to `path`, put in place only when complete (an existing file stays as it was
// when writing fails). True when written; then the spectrum counts as saved. On failure `reason`, when given,
// says why.
[[nodiscard]] bool WriteTrendSpectrumFile(const QString& path, core::ProgressLine& progress,
                                          QString* reason = nullptr);

} // namespace spectrum_file
