/*
 * Fills the callback slots of setup_dialogs::Visual() with lambdas that build their window on the
 * stack, with the given owner as parent, and run it modally until it closes. The two spectrum
 * views go through ShowView, which hands in the channel flags and carries the result back in the
 * caller's report. The slots hold these openers only after InstallSetupViewOpeners has run.
 */
#include "main_window/SetupViewOpeners.h"

#include "core/UiSeams.h"
#include "setup_dialogs/HighVoltageWindow.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "visual_view/DiscriminatorWindow.h"
#include "visual_view/VisualAmplifierWindow.h"
#include "visual_view/VisualThresholdWindow.h"

namespace main_window {

namespace {

void ShowView(visual_view::SetupSpectrumView& view, int32_t energyChannelFlags,
              core::McaDialogReport& report) {
    view.energyChannelFlags = energyChannelFlags;
    (void)view.ShowModal();
    // A full report replaces the caller's; with bClear alone only that flag passes, so the
    // caller's other values survive.
    if (view.report.reported) {
        report = view.report;
    } else if (view.report.bClear) {
        report.bClear = true;
    }
}

} // namespace

void InstallSetupViewOpeners() {
    setup_dialogs::VisualWindows& windows = setup_dialogs::Visual();
    windows.ShowVisualThresholdWindow = [](QWidget& owner, int32_t flags, core::McaDialogReport& r) {
        visual_view::VisualThresholdWindow window(&owner);
        ShowView(window, flags, r);
    };
    windows.ShowDiscriminatorWindow = [](QWidget& owner, int32_t flags, core::McaDialogReport& r) {
        visual_view::DiscriminatorWindow window(&owner);
        window.showHighVoltageWindow = [](QWidget& parent) {
            setup_dialogs::HighVoltageWindow dialog(&parent);
            (void)core::RunModal(dialog);
        };
        ShowView(window, flags, r);
    };
    windows.ShowVisualAmplifierWindow = [](QWidget& owner) {
        visual_view::VisualAmplifierWindow window(&owner);
        (void)window.ShowModal();
    };
}

} // namespace main_window
