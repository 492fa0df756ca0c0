/*
 * Opens the preferences dialog from its menu action and brings the main window in line with the
 * settings it leaves behind. The dialog reaches the toolbar and palette through one shared set of
 * hooks, filled at install and emptied at uninstall. The hooks hold the window by reference, so
 * they must be emptied before the window goes.
 */
#include "main_window/PreferencesCommand.h"

#include "core/ProgramState.h"
#include "core/Titles.h"
#include "core/ToolbarButtons.h"
#include "core/ToolbarLayout.h"
#include "core/UiSeams.h"
#include "main_window/MainWindow.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/InspectionWindow.h"
#include "setup_dialogs/PreferencesWndw.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>

namespace main_window {

void InstallPreferencesCommand(MainWindow& window) {
    QObject::connect(window.Command(QStringLiteral("CmdFilePreferences")), &QAction::triggered, &window,
                     [&window] { CmdFilePreferences_Click(window); });
    setup_dialogs::PreferencesHooks& hooks = setup_dialogs::PreferenceHooks();
    // isVisibleTo gives the toolbar's own setting even while the main window itself is hidden;
    // isVisible would then report false.
    hooks.MainToolbarVisible = [&window] { return window.Toolbar->isVisibleTo(&window); };
    hooks.ShowMainToolbar = [&window](bool visible) { window.Toolbar->setVisible(visible); };
    hooks.RestoreMainToolbar = [&window] {
        core::ToolbarLayoutBuffer stored{};
        int32_t length = 0;
        core::ReadToolbarLayout(stored, length);
        // Only the first length bytes of the buffer are handed on as the layout.
        core::RestoreToolbarLayout(*window.Toolbar,
                                   QByteArray(reinterpret_cast<const char*>(stored.data()), length),
                                   [&window](const QString& key) { return window.Command(key); });
    };
    hooks.MakeColor = [&window] { window.MakeColor(); };
    hooks.MakeGrey = [&window] { window.MakeGrey(); };
    hooks.ArrangeControls = [&window] { window.ArrangeControls(); };
}

void UninstallPreferencesCommand() {
    setup_dialogs::PreferenceHooks() = {};
}

void CmdFilePreferences_Click(MainWindow& window) {
    auto& state = core::State();
    // Taken before the dialog can change it: off before and on after opens the inspection dialog
    // below, on before and after does not.
    const bool promptedBefore = state.core.bPromptInspectionInfo;
    window.TimerComm->stop();
    {
        setup_dialogs::PreferencesWndw preferences(&window);
        core::RunModal(preferences);
    }

    core::SpectrumRecord& spectrum = state.main.tSpectrum;
    const bool zef = spectrum.nMcaModel == devlink::model::Zef;
    window.SetCheck("CmdFileMcaKib", !zef);
    window.SetCheck("CmdFileMcaZef", zef);
    if (state.core.bUsbLink)
        window.SetCheck("CmdSetupUsbCharger", devlink::GET_USB_CHARGER() != 0);
    window.SetCheck("CmdAnalysisRoiTable", state.main.bRoiTableWindowShown);
    window.UpdateSmoothCaption();

    if (!promptedBefore && state.core.bPromptInspectionInfo) {
        state.main.nInspectionDialogMode = 2;
        {
            setup_dialogs::InspectionWindow inspection(&window);
            core::RunModal(inspection);
        }
        // The title is rebuilt however the inspection dialog was closed, since its result is not
        // looked at.
        spectrum.sTitle = core::InspectionTitle(spectrum.lStartTime, spectrum.Inspection.sFacilityCode,
                                                state.core.bPromptInspectionInfo, qornfncs::NowAsDateValue());
    }

    window.OrganizeSpectrumDisplay();
    // The online flag is read after the dialogs, so the poll stays stopped if it is clear by then.
    if (state.core.bMcaOnline)
        window.TimerComm->start();
}

} // namespace main_window
