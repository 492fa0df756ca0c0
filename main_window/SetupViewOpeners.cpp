#include "main_window/SetupViewOpeners.h"

#include "setup_dialogs/VisualAdjustment.h"
#include "visual_view/SetupSpectrumView.h"

namespace main_window {

namespace {

void ShowView(visual_view::ViewKind kind, QWidget& owner, int32_t energyChannelFlags,
              core::McaDialogReport& report) {
    visual_view::SetupSpectrumView view(kind, &owner);
    view.energyChannelFlags = energyChannelFlags;
    (void)view.ShowModal();
    if (view.report.reported) {
        report = view.report;
    }
}

} // namespace

void InstallSetupViewOpeners() {
    setup_dialogs::VisualWindows& windows = setup_dialogs::Visual();
    windows.ShowVisualThresholdWindow = [](QWidget& owner, int32_t flags, core::McaDialogReport& r) {
        ShowView(visual_view::ViewKind::Threshold, owner, flags, r);
    };
    windows.ShowDiscriminatorWindow = [](QWidget& owner, int32_t flags, core::McaDialogReport& r) {
        ShowView(visual_view::ViewKind::Discriminator, owner, flags, r);
    };
}

} // namespace main_window
