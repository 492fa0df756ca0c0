#pragma once
// Arithmetic of the main display's views: the column layout that follows from the channels per display
// column, zooming in and out around the cursor, and the presentation and scale-mode steps of the view keys.
// Pure: the procedures copy a view out of the display state, change the copy and store it back.
#include "core/SpectrumViews.h"
#include "display/DisplayVars.h"

#include <QString>
#include <cstdint>

namespace display {

using core::ApplyColumnLayout;
using core::ColumnLayout;
using core::ColumnLayoutFor;
using core::LoadView;
using core::StoreView;
using core::ViewRange;
using core::WholeSpectrumView;

// F7: halves the channels per column around the cursor; false (and nothing changed) at 0.25 channels per
// column.
[[nodiscard]] bool ExpandView(ViewRange& view);
// F8: doubles them, keeping the cursor's channel and the window inside the spectrum; false (nothing changed)
// when the whole spectrum is already shown.
[[nodiscard]] bool UnexpandView(ViewRange& view);

// The cursor's channel, which is fractional below one channel per column.
double CursorChannel(const ViewRange& view);

// Presentation after F3 and after Ctrl+F9 (which also flips bShowRejected).
int16_t PresentationAfterF3(int16_t presentation, bool showRejected, int16_t mcsInputType);
int16_t PresentationAfterRejectedKey(int16_t presentation, bool showRejectedNow);

// Scale mode after F6 on the given view: linear -> log -> offset (MCS only) -> linear.
int16_t ScaleModeAfterF6(int16_t mode, int view);

// The presentation that fits the recorded spectra: without rejected spectra the accepted row of the same
// view, without an amplitude spectrum (external TTL input) the MCS view.
struct Presentation {
    int16_t nPresentation = 0;
    bool bShowRejected = false;
    bool operator==(const Presentation&) const = default;
};
Presentation NormalizeForRejected(Presentation p, bool rejectedSpectrumOn);
Presentation NormalizeForMcsInput(Presentation p, int16_t mcsInputType);

// Caption of LabelVfs for a scale mode: one letter a line, lines joined by carriage returns.
QString ScaleModeText(int16_t mode);

// Window caption and the F2/F4 captions of OrganizeSpectrumDisplay. An empty F2/F4 caption leaves it
// unchanged.
struct CaptionTexts {
    QString caption;
    QString f2;
    QString f4;
    bool operator==(const CaptionTexts&) const = default;
};
CaptionTexts CaptionFor(const QString& title, const QString& rejectTitle, bool online, bool acquiring,
                        bool evaluationScreen);

// The caption suffix of the accepted or rejected spectrum.
QString RejectTitleFor(bool rejectedSpectrumOn, bool showRejected, int view, int16_t mcsInputType);

} // namespace display
