#pragma once
// The toolkit file: the amplitude spectrum as a bare column of counts, one line per channel.
#include <QString>

#include <cstdint>

namespace core {
class ProgressLine;
}

namespace printing {

// The channel counts a toolkit file is written for: 128 to 4096 in powers of two. The room it is given on the
// drive: 16384 bytes up to 1024 channels, 32768 for 2048, 65536 for 4096; 0 for any other count.
[[nodiscard]] bool IsToolkitChannelCount(int channels);
[[nodiscard]] int32_t ToolkitFileEstimate(int channels);

// Writes the amplitude spectrum in memory (McaState.nAdcChannels channels) to `path`, put in place only when
// complete. True when written; then the spectrum counts as saved: the inspector chose this form to keep it.
// On failure `reason`, when given, says why.
[[nodiscard]] bool WriteToolkitFile(const QString& path, QString* reason = nullptr);
// The same for the trend evaluation window, its progress shown as a text line there.
[[nodiscard]] bool WriteTrendToolkitFile(const QString& path, core::ProgressLine& progress,
                                         QString* reason = nullptr);

} // namespace printing
