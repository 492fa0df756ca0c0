#pragma once
// The convention of the Setup commands around their modal dialogs, one routine for all of them:
//   RunSetupCommand(window, {.copyView = true, .mcaMode = true,
//                            .show = [&] { McaWindow dialog(&window); core::RunModal(dialog); },
//                            .after = [&] {
//                                if (!SetMcsModeOnline(window) || !WriteRoisOnline(window) ||
//                                    !QueryStatusOnline(window))
//                                    return;
//                                PollOn(window);
//                                window.OrganizeSpectrumDisplay();
//                            }});
// In order: `before` (false ends the command); with copyView the main amplitude view goes to the setup-window
// view; with mcaMode an online analyser is switched to MCA mode (a failure takes the program offline and the
// dialog is not shown); the online flag is remembered; the poll stops; `show`; `beforeComparison`; when the
// online flag changed the main window's QORNOffline runs and the command ends; else, with copyView, the ROIs
// of the setup-window view come back into the amplitude ROI table, and `after` runs.
// The helpers below return false when they have taken the program offline; the follow-up stops there.
#include <functional>

namespace main_window {

class MainWindow;

struct SetupCommandSteps {
    std::function<bool()> before = {};
    bool copyView = false;
    bool mcaMode = false;
    std::function<void()> show = {};
    std::function<void()> beforeComparison = {};
    std::function<void()> after = {};
};

void RunSetupCommand(MainWindow& window, const SetupCommandSteps& steps);

// The poll runs exactly when the analyser is online.
void PollOn(MainWindow& window);
// Online: the status query, the ROI write and the switch back to MCS mode; offline they do nothing.
[[nodiscard]] bool QueryStatusOnline(MainWindow& window);
[[nodiscard]] bool WriteRoisOnline(MainWindow& window);
[[nodiscard]] bool SetMcsModeOnline(MainWindow& window);
// The follow-up of a dialog run in MCA mode: online back to MCS mode, the ROIs into the analyser and the
// status query; then the poll and the display.
void AfterMcaModeDialog(MainWindow& window);

// The main amplitude view and its ROIs into the setup-window view, and the ROIs back.
void CopyMcaViewToSetupView();
void TakeBackSetupViewRois();

} // namespace main_window
