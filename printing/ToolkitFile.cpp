/*
 * Writes the amplitude spectrum as text, one count per line. Both public writers run WriteToolkit
 * and differ only in the progress callback they give it. The whole text is composed in memory
 * before SaveFileBytes gets it.
 */
#include "printing/ToolkitFile.h"

#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Rounding.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace printing {
namespace {

// The blank that stands where a minus sign would, then blanks up to 8 characters, the digits and CR LF.
void AppendCount(QByteArray& out, uint32_t count) {
    // A 32-bit count has at most 10 digits. to_chars adds no terminating zero, so the length comes
    // from its end pointer.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    const auto length = end - digits;
    // 42 gets six blanks, 123456789 gets one: a long count widens its line rather than lose the
    // leading blank.
    out.append(std::max<qsizetype>(1, 8 - length), ' ');
    out.append(digits, length);
    out.append("\r\n", 2);
}

int ChannelsInMemory(const core::ProgramState& state) {
    // The clamp keeps the loop in WriteToolkit inside the row of counts, whatever number the state
    // holds.
    return std::clamp(static_cast<int>(state.main.tSpectrum.tMcaState.nAdcChannels), 0, core::kMaxChannels);
}

// Composes the file, calling `block` after each channel 1, 33, 65 ..., then puts it in place.
bool WriteToolkit(const QString& path, const std::function<void()>& block, QString* reason) {
    core::ProgramState& state = core::State();
    const int channels = ChannelsInMemory(state);
    const auto counts = state.main.tSpectrum.lData[core::row::Mca];
    QByteArray bytes;
    bytes.reserve(channels * 12);
    for (int k = 0; k < channels; ++k) {
        AppendCount(bytes, counts[static_cast<std::size_t>(k)]);
        // 128 channels call back at k = 1, 33, 65 and 97, which matches 128 / 32 = 4 progress
        // steps.
        if (k % 32 == 1)
            block();
    }
    if (!spectrum_file::SaveFileBytes(path, bytes.toStdString(), reason))
        return false;
    // Reached only after a successful write, so a failure leaves the spectrum marked as unsaved.
    state.main.bUnsavedSpectrum = false;
    return true;
}

} // namespace

bool IsToolkitChannelCount(int channels) {
    return ToolkitFileEstimate(channels) > 0;
}

int32_t ToolkitFileEstimate(int channels) {
    switch (channels) {
    case 128:
    case 256:
    case 512:
    case 1024:
        return 16384;
    case 2048:
        return 32768;
    case 4096:
        return 65536;
    default:
        return 0;
    }
}

bool WriteToolkitFile(const QString& path, QString* reason) {
    const float blocks = static_cast<float>(ChannelsInMemory(core::State())) / 32.0f;
    core::ProgressTask progress(QStringLiteral("Writing toolkit file."), blocks);
    const auto block = [&progress] { progress.Increment(); };
    return WriteToolkit(path, block, reason);
}

bool WriteTrendToolkitFile(const QString& path, core::ProgressLine& progress, QString* reason) {
    // At least 1, because `show` divides by it. With 256 channels there are 8 blocks, and the
    // first shows 100 / 8 = 12 %.
    const int32_t blocks = std::max<int32_t>(1, core::RoundToInt32(ChannelsInMemory(core::State()) / 32.0));
    const auto show = [&progress, blocks](int32_t done) {
        progress.Show(QStringLiteral("Writing spectrum file: %1 % done").arg(done * 100 / blocks, 3));
    };
    show(0);
    int32_t done = 0;
    const auto block = [&] { show(++done); };
    return WriteToolkit(path, block, reason);
}

} // namespace printing
