/*
 * Computes zoom steps, key steps and caption texts for the main display, working only on its
 * arguments. A presentation number holds two choices: bit 0 is set for the amplitude view and
 * clear for MCS, and bit 1 is set for the rejected spectrum. The zoom functions change the range
 * first, then refresh the column layout, and last fit the cursor to it.
 */
#include "display/ViewArithmetic.h"

#include "core/Rounding.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace display {

namespace {

// Saturates instead of wrapping, so an oversized channel can't turn negative.
int16_t ToInt16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// The cursor stays on the diagram and on the first display column of its channel.
int16_t ValidCursorColumn(int32_t column, int16_t pixelsPerChannel) {
    // At 4 pixels per channel, column 102 becomes 100. The lower bound of 1 prevents a division by
    // zero.
    column = std::clamp(column, 0, kDisplayColumns - 1);
    return static_cast<int16_t>(column - column % std::max<int16_t>(1, pixelsPerChannel));
}

} // namespace

// The cursor column isn't recomputed, only snapped, so the new first channel must carry the whole
// shift. From 1 channel per column, first channel 0 and column 101, the new first is floor(50.5 +
// 0.8) = 51; with two pixels per channel the column snaps to 100, and 51 + 100 * 0.5 is channel
// 101 again. Rounding down to 50 would lose it.
bool ExpandView(ViewRange& view) {
    const float cpp = view.fChannelsPerColumn;
    if (cpp <= 0.25f) {
        return false;
    }
    const float c = view.nCursorColumn;
    // The new first channel is the old one plus half the cursor's offset, so the cursor keeps its channel.
    const int32_t first = static_cast<int32_t>(
        std::floor(static_cast<double>(c * cpp + static_cast<float>(2 * view.nFirstChannel)) / 2 + 0.8));
    view.fChannelsPerColumn = cpp / 2;
    view.nFirstChannel = ToInt16(first);
    view.nLastChannel = ToInt16(
        core::RoundToInt32(static_cast<double>(view.fChannelsPerColumn) * kDisplayColumns + first - 1));
    // Has to come after the new channels per column and before the snap, which reads the pixels
    // per channel.
    ApplyColumnLayout(view);
    view.nCursorColumn = ValidCursorColumn(view.nCursorColumn, view.nPixelsPerChannel);
    return true;
}

bool UnexpandView(ViewRange& view) {
    const float cpp = view.fChannelsPerColumn;
    const int32_t channels = view.nChannels;
    // A view without channels has nothing to zoom out to (and no channels per column to divide by).
    if (cpp <= 0 || !(static_cast<float>(channels) / kDisplayColumns > cpp)) {
        return false;
    }
    const double cursorOffset = static_cast<double>(static_cast<float>(view.nCursorColumn) * cpp);
    int32_t k = core::RoundToInt32(cursorOffset + view.nFirstChannel);
    // Doubling the channels per column doubles the cursor's offset, so the window starts one old
    // offset earlier to hold the cursor in place.
    int32_t first = core::RoundToInt32(view.nFirstChannel - cursorOffset);
    const float newCpp = cpp * 2;
    const double span = static_cast<double>(newCpp) * kDisplayColumns;
    // Above one channel per column, the window and the cursor start on whole columns: at 2
    // channels per column, channel 151 becomes 150.
    if (newCpp > 1) {
        const int32_t m = std::max(1, core::RoundToInt32(newCpp));
        k -= k % m;
        first -= first % m;
    }
    int32_t last = core::RoundToInt32(span + first - 1);
    // A window past either end is pushed back inside, and the cursor moves instead. From 1 channel
    // per column, first channel 10 and column 50, the cursor is on channel 60; first becomes -40,
    // then 0, and the column 60 / 2 = 30.
    if (last > channels - 1 || first < 0) {
        if (first < 0) {
            first = 0;
            last = core::RoundToInt32(span - 1);
        } else {
            last = channels - 1;
            first = core::RoundToInt32(last - span + 1);
        }
    }
    view.fChannelsPerColumn = newCpp;
    view.nFirstChannel = ToInt16(first);
    view.nLastChannel = ToInt16(last);
    ApplyColumnLayout(view);
    view.nCursorColumn = ValidCursorColumn(core::RoundToInt32((k - first) / static_cast<double>(newCpp)),
                                           view.nPixelsPerChannel);
    return true;
}

double CursorChannel(const ViewRange& view) {
    return static_cast<double>(static_cast<float>(view.nCursorColumn) * view.fChannelsPerColumn) +
           view.nFirstChannel;
}

// F3 swaps the MCS and amplitude views. From 0 it goes to 3 when rejected spectra are chosen,
// which undoes the step from 3 to 0 taken for input type 1.
int16_t PresentationAfterF3(int16_t presentation, bool showRejected, int16_t mcsInputType) {
    switch (presentation) {
    case 0:
        return showRejected ? 3 : 1;
    case 1:
        return 0;
    case 2:
        return 3;
    default:
        // The input-rate MCS series has no rejected counterpart.
        return mcsInputType == 1 ? 0 : 2;
    }
}

// Takes the flag as already flipped and keeps the view: 1 and 3 swap, as do 0 and 2.
int16_t PresentationAfterRejectedKey(int16_t presentation, bool showRejectedNow) {
    if (showRejectedNow) {
        return presentation == 1 ? 3 : 2;
    }
    return presentation == 3 ? 1 : 0;
}

// Manual modes 1 and 3 step on like their automatic partners and are never returned.
int16_t ScaleModeAfterF6(int16_t mode, int view) {
    switch (mode) {
    case 0:
    case 1:
        return 2;
    case 2:
    case 3:
        return (view & 1) == 0 ? 4 : 0;
    default:
        return 0;
    }
}

Presentation NormalizeForRejected(Presentation p, bool rejectedSpectrumOn) {
    if (!rejectedSpectrumOn) {
        p.bShowRejected = false;
        // Clearing bit 1 turns 3 into 1 and 2 into 0, so the view stays.
        p.nPresentation = static_cast<int16_t>(p.nPresentation & ~2);
    }
    return p;
}

// Gives the same result before or after NormalizeForRejected.
Presentation NormalizeForMcsInput(Presentation p, int16_t mcsInputType) {
    if (mcsInputType == 0) {
        p.nPresentation = p.bShowRejected ? 2 : 0;
    }
    return p;
}

// A mode outside 0 to 4 gets the text of mode 0.
QString ScaleModeText(int16_t mode) {
    static const char* const kTexts[] = {"auto\nlin", "man\nlin", "auto\nlog", "man\nlog", "lin\noffset"};
    const QString words = QString::fromLatin1(kTexts[mode >= 0 && mode <= 4 ? mode : 0]);
    // One letter a line; the empty line between the two words is two carriage returns in a row.
    QStringList lines;
    for (const QChar ch : words) {
        lines << (ch == QLatin1Char('\n') ? QString() : QString(ch));
    }
    return lines.join(QLatin1Char('\r'));
}

// Offline, the F2 and F4 texts stay empty and the title names the evaluation screen.
CaptionTexts CaptionFor(const QString& title, const QString& rejectTitle, bool online, bool acquiring,
                        bool evaluationScreen) {
    static const QString kEvaluation = QStringLiteral(" - Evaluation screen");
    static const QString kAcquire = QStringLiteral(" - Acquire screen");
    CaptionTexts texts;
    QString screen = kEvaluation;
    if (online) {
        if (acquiring && evaluationScreen) {
            // F4 is left empty here, so its caption stays as it was.
            texts.f2 = QStringLiteral("Acqu");
        } else if (acquiring) {
            texts = {QString(), QStringLiteral("Trans"), QStringLiteral("Stop")};
            screen = kAcquire;
        } else if (evaluationScreen) {
            texts = {QString(), QStringLiteral("Acqu"), QStringLiteral("Start")};
        } else {
            texts = {QString(), QStringLiteral("Trans"), QStringLiteral("Start")};
            screen = kAcquire;
        }
    }
    texts.caption = QStringLiteral("Veltra (I)") + title + screen + rejectTitle;
    return texts;
}

// Empty when there is nothing to tell apart: no rejected spectrum, or an MCS view of input type 1.
// The leading space is needed because CaptionFor appends the text directly.
QString RejectTitleFor(bool rejectedSpectrumOn, bool showRejected, int view, int16_t mcsInputType) {
    if (!rejectedSpectrumOn || ((view & 1) == 0 && mcsInputType == 1)) {
        return QString();
    }
    return showRejected ? QStringLiteral(" (Rejected spectrum)") : QStringLiteral(" (Accepted spectrum)");
}

} // namespace display
