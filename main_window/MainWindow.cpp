/*
 * Carries the main window through its life: the constructor builds the widgets and installs the
 * handlers, Form_Load reads the settings, connects the analyser and runs the start dialogs, and
 * closeEvent lets QueryUnload decide before Form_Unload saves. Display keys are passed on to
 * MainDisplay and measurement calls to MainWindowAcquisition. These steps share core::State() and
 * the flags settingsLoaded_, bMainWindowLoaded_, unloaded_ and unloadMode_, which tell the closing
 * code how far the start has come. Form_Load needs a fully constructed window, and its false
 * result means that the program is to end.
 */
#include "main_window/MainWindow.h"
#include "main_window/AdditionalDevice.h"

#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Seams.h"
#include "core/Settings.h"
#include "core/SetupTakeOver.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/StartUpDefaults.h"
#include "core/ToolbarLayout.h"
#include "core/UiSeams.h"
#include "display/MainDisplay.h"
#include "main_window/CommandLine.h"
#include "main_window/ExtensionPortCommands.h"
#include "main_window/InfoWindow.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/OfflineHandling.h"
#include "main_window/OpenCommands.h"
#include "main_window/PreferencesCommand.h"
#include "main_window/RepeatCommand.h"
#include "main_window/SaveCommandsWindow.h"
#include "main_window/SetupMenu.h"
#include "main_window/SmoothWindow.h"
#include "main_window/TrendMenu.h"
#include "main_window/Windows.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/tarso/Tarso.h"
#include "printing/ReportTable.h"
#include "setup_dialogs/InspectionWindow.h"
#include "spectrum_file/SpectrumFileSeams.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace main_window {

// The order counts: MakeColor needs display_, and the toolbar and every connect through Command()
// need the menus. The window registers itself last, when it is complete.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/veltra-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    core::SetHelpContext(*this, kHelpContext);
    display_ = new display::MainDisplay(this);
    setCentralWidget(display_);
    // The handler holds this window's address, so the destructor has to take it out again.
    core::InstallPaletteHandler(
        [this](core::Palette look) { look == core::Palette::Grey ? MakeGrey() : MakeColor(); });
    // The colour look until the settings choose.
    MakeColor();
    BuildMenus();
    BuildToolbar();
    BuildStatusbar();
    InstallOfflineHandling(*this);
    InstallAdditionalDevice(*this);
    InstallOpenCommands(*this);
    connect(Command(QStringLiteral("CmdFileSave")), &QAction::triggered, this,
            &MainWindow::CmdFileSave_Click);
    connect(Command(QStringLiteral("CmdFileReport")), &QAction::triggered, this,
            &MainWindow::CmdFileReport_Click);
    connect(Command(QStringLiteral("CmdFilePrint")), &QAction::triggered, this,
            &MainWindow::CmdFilePrint_Click);
    connect(Command(QStringLiteral("CmdAnalysisSmooth")), &QAction::triggered, this,
            &MainWindow::CmdAnalysisSmooth_Click);
    connect(Command(QStringLiteral("CmdHelpContents")), &QAction::triggered, this,
            &MainWindow::CmdHelpContents_Click);
    connect(Command(QStringLiteral("CmdHelpAbout")), &QAction::triggered, this,
            &MainWindow::CmdHelpAbout_Click);

    // Created stopped; Form_Load starts it once the analyser is online, and it then fires every 2
    // seconds.
    TimerComm = new QTimer(this);
    TimerComm->setObjectName(QStringLiteral("TimerComm"));
    TimerComm->setInterval(2000);
    connect(TimerComm, &QTimer::timeout, this, &MainWindow::TimerComm_Timer);

    // The display calls back through these hooks, so they are set before OrganizeSpectrumDisplay
    // runs below.
    InstallDisplayHooks();
    acquisition_ = std::make_unique<MainWindowAcquisition>(*this);
    InstallExtensionPortCommands(*this);
    InstallSetupMenu(*this);
    InstallTrendMenu(*this);
    InstallRepeatCommand(*this);
    InstallPreferencesCommand(*this);
    InitWindowLayout();
    OrganizeSpectrumDisplay();
    Windows().Main = this;
    core::InstallMainWindow(this);
}

// Takes back the callbacks that refer to this window, so that none of them is called after it is
// gone. The registration is cleared only if it is still this window's, which leaves one made by
// another window alone.
MainWindow::~MainWindow() {
    UninstallSetupMenu();
    UninstallTrendMenu();
    UninstallPreferencesCommand();
    if (core::MainWindow() == this)
        core::InstallMainWindow(nullptr);
    // The reader's windows were this window's.
    spectrum_file::InstallReadContinuation(nullptr);
    core::InstallPaletteHandler(nullptr);
}

// Covers the menu bar, the toolbar and the display. TimerComm is not stopped, so the poll goes on
// while input is disabled.
void MainWindow::SetInputEnabled(bool enabled) {
    menuBar()->setEnabled(enabled);
    Toolbar->setEnabled(enabled);
    display_->setEnabled(enabled);
}

// repaint draws at once, where update would wait for the event loop; the picture is therefore
// current even during a long operation.
void MainWindow::Refresh() {
    repaint();
}

void MainWindow::TakeFocus() {
    activateWindow();
    setFocus();
}

void MainWindow::InstallDisplayHooks() {
    display::MainWindowHooks& hooks = display_->Hooks();
    hooks.SetToolbarAndMenu = [this] { SetToolbarAndMenu(); };
    hooks.ApplyToolbarVisibility = [this] { ApplyToolbarVisibility(); };
    hooks.ChannelToEnergy = core::ChannelToEnergy;
    hooks.EnergyToChannel = core::EnergyToChannel;
    hooks.ChannelSpanToEnergy = core::ChannelSpanToEnergy;
}

// The window opens maximised; the size and position set before that are what it returns to when
// the user restores it.
void MainWindow::InitWindowLayout() {
    setMinimumSize(640, 480);
    resize(640, 480);
    if (const QScreen* screen = this->screen()) {
        // Subtracting the window's own centre puts it in the middle: in a 1920 x 1080 area at the
        // origin, (959, 539) - (319, 239) gives (640, 300).
        move(screen->availableGeometry().center() - rect().center());
    }
    setWindowState(Qt::WindowMaximized);
}

bool MainWindow::event(QEvent* event) {
    // The status bar is the analyser's: descriptions of buttons and menu commands are not shown there.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

// A change to minimised is not recorded, so nLastWindowState keeps the state the window had before
// it.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        nLastWindowState = windowState();
    }
}

void MainWindow::OrganizeSpectrumDisplay() {
    display_->OrganizeSpectrumDisplay();
}
void MainWindow::ArrangeControls() {
    display_->ArrangeControls();
}
void MainWindow::MakeColor() {
    display_->MakeColor();
}
void MainWindow::MakeGrey() {
    display_->MakeGrey();
}
void MainWindow::PresentationKeyPressed() {
    display_->PresentationKeyPressed();
}
void MainWindow::VerticalScaleKeyPressed() {
    display_->VerticalScaleKeyPressed();
}
void MainWindow::ExpandKeyPressed() {
    display_->ExpandKeyPressed();
}
void MainWindow::UnexpandKeyPressed() {
    display_->UnexpandKeyPressed();
}
void MainWindow::ChannelEnergyKeyPressed() {
    display_->ChannelEnergyKeyPressed();
}
void MainWindow::SwapKeyPressed() {
    display_->SwapKeyPressed();
}
void MainWindow::RejectedKeyPressed() {
    display_->RejectedKeyPressed();
}

void MainWindow::ResetProgramState() {
    auto& state = core::State();
    core::ApplyStartUpDefaults(state);
    // The entry is empty until something installs it, and calling an empty std::function throws,
    // hence the test before the call.
    state.main.sTrendVersion = Later().TrendGetVersion ? Later().TrendGetVersion() : QString();
}

void MainWindow::ShowInOutWindow() {
    ShowConnectionDialog(*this);
}

// Gives false when the program is to end, either because the window was unloaded while a modal
// dialog was open or because of a hardware failure. The modal dialogs run their own event loop, so
// unloaded_ is looked at again after each of them.
bool MainWindow::Form_Load(const QString& commandLine) {
    auto& state = core::State();
    auto& main = state.main;
    auto& core = state.core;

    main.nInstance = ParseInstance(commandLine);
    main.tSpectrum.lData.Clear();
    main.tSecondarySpectrum.lData.Clear();

    core::SetDefaultToolbarLayout();
    core::LoadSettings();
    // Set only after loading, so that an early end cannot overwrite the stored settings with
    // values that were never read.
    settingsLoaded_ = true;
    BuildRecentFilesMenu();
    core::EnsureFavoriteDirectories();
    ResetProgramState();
    qornfncs::InitStopWatch();

    // The silent connection: no port selection, the analyser the settings name.
    ConnectSilently();
    // Remembered before the start dialog opens. The inspection prompt below appears only if the
    // setting was on here and is still on afterwards.
    main.bInspectionPromptAtStart = core.bPromptInspectionInfo;
    if (core.bMcaOnline) {
        (void)core::TakeOverDeviceSetup(*this);
        ShowInOutWindow();
    }
    if (unloaded_)
        return false; // ended from outside while the start dialog was open
    if (core.nInOutMode == 1) {
        // The analyser reported a hardware failure: the program ends, and saves nothing.
        close();
        return false;
    }

    if (core.bMcaOnline && core.bUsbLink)
        SetCheck("CmdSetupUsbCharger", devlink::GET_USB_CHARGER() != 0);
    SetCheck("CmdAnalysisTrend", main.tSpectrum.bTrendAnalysisOn);
    SetCheck(main.tSpectrum.nMcaModel == devlink::model::Zef ? "CmdFileMcaZef" : "CmdFileMcaKib", true);

    if (main.bInspectionPromptAtStart && core.bPromptInspectionInfo) {
        main.nInspectionDialogMode = 2;
        setup_dialogs::InspectionWindow inspection(this);
        core::RunModal(inspection);
        if (unloaded_)
            return false;
        const QString& code = main.tSpectrum.Inspection.sFacilityCode;
        // A code of "A12" gives " [Facility code: A12]"; without a code the title stays as it was.
        if (!code.isEmpty())
            main.tSpectrum.sTitle = QStringLiteral(" [Facility code: ") + code + QLatin1Char(']');
    }

    if (core.bMcaOnline)
        TimerComm->start();
    // From here on Form_Unload takes the start as complete and saves the toolbar along with the
    // settings.
    bMainWindowLoaded_ = true;
    core::SetBusyPointer(true);

    UpdateSmoothCaption();

    core::ResetDisplayRanges();
    OrganizeSpectrumDisplay();
    display_->ArmSpecialAction(1);
    core::SetBusyPointer(false);

    if (!main.bAcquiring && core.bMcaOnline && core.bUserGuidedMode)
        core::ShowTip(main.tSpectrum.tMcaState.nHighVoltage != 0
                          ? QStringLiteral("To start measurement press F4.")
                          : QStringLiteral("Read setup file or do setup."));
    return true;
}

// Zero preferred points means that the command asks each time, which the dots in the caption
// announce. With 5 the caption reads "&Smooth (5-points)" and the command smooths without asking.
void MainWindow::UpdateSmoothCaption() {
    QAction* smooth = Command(QStringLiteral("CmdAnalysisSmooth"));
    const int16_t points = core::State().core.nPreferredSmoothPoints;
    if (points != 0) {
        const QString caption = QStringLiteral("&Smooth (%1-points)").arg(points);
        smooth->setText(caption);
        smooth->setToolTip(caption);
    } else {
        smooth->setText(QStringLiteral("&Smooth ..."));
        smooth->setToolTip(QStringLiteral("&Smooth"));
    }
}

void MainWindow::ConnectSilently() {
    auto& core = core::State().core;
    core::OpenDeviceConnection(0, core.nMcaNumber, -1, -1, 1050);
}

void MainWindow::CmdFileExit_Click() {
    (void)CloseWithMode(UnloadByCode);
}

// close() delivers the close event before it returns, so QueryUnload and Form_Unload see the mode
// given here. It is then put back, so that the window's own close button counts as the user's
// doing.
bool MainWindow::CloseWithMode(UnloadMode mode) {
    unloadMode_ = mode;
    const bool closed = close();
    unloadMode_ = UnloadByUser;
    return closed;
}

void MainWindow::CmdFileRetrieval_Click() {}

void MainWindow::CmdFileSave_Click() {
    SaveSpectrumAs(*this);
}

void MainWindow::CmdFileReport_Click() {
    printing::MakeReportTable(this);
}

void MainWindow::CmdFilePrint_Click() {
    PrintFromMenu(*this);
}

// Smooths the shown row in place, with the poll stopped while the choice is open and the data
// change.
void MainWindow::CmdAnalysisSmooth_Click() {
    auto& state = core::State();
    auto& main = state.main;
    TimerComm->stop();
    if (state.core.nPreferredSmoothPoints != 0) {
        main.SmoothPoints = state.core.nPreferredSmoothPoints;
    } else {
        SmoothWindow choice(this);
        core::RunModal(choice);
    }
    // A value of -1 stands for no smoothing; title and data are then left alone.
    if (main.SmoothPoints != -1) {
        // Runs only on entering the evaluation screen. A further smoothing while that screen is on
        // skips the transfer and works on the row as it stands.
        if (!main.bEvaluationScreen) {
            main.bEvaluationScreen = true;
            // Smoothing starts from the analyser's own data, never from an already smoothed row.
            if ((main.bSpectrumSmoothed || main.bAcquiring) && !TransferSpectrum(QString()))
                return;
        }
        auto& spectrum = main.tSpectrum;
        // The star marks a changed spectrum and is added once, however often it is smoothed.
        if (!spectrum.sTitle.contains(QLatin1Char('*')))
            spectrum.sTitle += QLatin1Char('*');
        // Rows 0 and 2 share the channel count at index 0, rows 1 and 3 the one at index 1. The
        // clamps keep the row index in range and the count from being negative or above
        // kMaxChannels, as first() needs a count that fits the row.
        const int presentation = std::clamp<int>(state.display.nPresentation, 0, 3);
        const auto channels = static_cast<size_t>(
            std::clamp<int>(state.display.nChannels[static_cast<size_t>(presentation & 1)], 0, kMaxChannels));
        qornfncs::SmoothSpectrum(spectrum.lData[presentation].first(channels), main.SmoothPoints);
        main.bSpectrumSmoothed = true;
        OrganizeSpectrumDisplay();
    }
    if (state.core.bMcaOnline)
        TimerComm->start();
}

// The help's table of contents; the poll goes on beside it.
void MainWindow::CmdHelpContents_Click() {
    core::ShowHelp(0);
}

void MainWindow::CmdHelpAbout_Click() {
    TimerComm->stop();
    InfoWindow about(this);
    core::RunModal(about);
    // Asked after the dialog has closed, since the analyser may have gone offline in the meantime.
    if (core::State().core.bMcaOnline)
        TimerComm->start();
}

void MainWindow::TimerComm_Timer() {
    acquisition_->Procedures().TimerComm_Timer();
}

bool MainWindow::AcquireSpectrum() {
    return acquisition_->Procedures().AcquireSpectrum();
}

bool MainWindow::TransferSpectrum(const QString& text) {
    return acquisition_->Procedures().TransferSpectrum(text);
}

void MainWindow::StartStopKeyPressed() {
    acquisition_->Procedures().StartStopKeyPressed();
}

void MainWindow::F10Pressed() {
    acquisition_->Procedures().F10Pressed();
}

void MainWindow::SetFunctionKeyBar() {
    acquisition_->SetFunctionKeyBar();
}

void MainWindow::QORNOffline() {
    GoOffline(*this);
}

// The result of COMM_CLOSE is dropped on purpose, so a failure there does not keep the second
// device from being closed.
void MainWindow::CloseLink() {
    (void)devlink::COMM_CLOSE();
    tarso::CloseTarso();
}

// Gives true when the window may close. The first case that applies decides, and its mode number
// tells the dialog what to ask: 12 running with high voltage on, 10 running without, 11 high
// voltage alone, 9 an unsaved spectrum, 13 none of these. The test for a close from outside
// compares by order, so each UnloadMode value after UnloadSessionEnd has to be an outside one.
bool MainWindow::QueryUnload() {
    auto& state = core::State();
    auto& main = state.main;
    auto& core = state.core;
    // Closed from outside: no question, and the analyser's link is left as it is.
    if (unloadMode_ > UnloadSessionEnd)
        return true;
    // The quit was already confirmed, so there is no second question and only the links are
    // closed.
    if (main.bQuitConfirmed) {
        CloseLink();
        return true;
    }
    if (!Command(QStringLiteral("CmdFileExit"))->isEnabled()) {
        // A repeat series runs.
        core::PlayWarningSound();
        if (isMinimized())
            showNormal();
        return false;
    }
    // The dialog gives its answer through bQuitConfirmed. If the user stays, the poll starts again
    // only if the caller was online and the analyser still is, and the display is set up anew.
    auto askToQuit = [&](int16_t mode, bool online) {
        core.nInOutMode = mode;
        TimerComm->stop();
        ShowInOutWindow();
        if (main.bQuitConfirmed) {
            CloseLink();
            return true;
        }
        if (online && core.bMcaOnline)
            TimerComm->start();
        OrganizeSpectrumDisplay();
        return false;
    };
    if (core.bMcaOnline) {
        if (isMinimized())
            showNormal();
        const auto& s = main.tSpectrum;
        // The Dalv edition never counts as having high voltage on, so it does not reach modes 11
        // and 12.
        const bool hvOn = s.tMcaPower.lHighVoltage > 0 && s.tMcaStateZef.nEdition != devlink::edition::Dalv;
        const int16_t acquisition = s.tMcaState.nAcquisitionState;
        const bool running =
            acquisition == devlink::acqstate::Running || acquisition == devlink::acqstate::WaitingForTrigger;
        if (running)
            return askToQuit(hvOn ? 12 : 10, true);
        // A measurement that runs for the program but no longer in the analyser is transferred first. When
        // the transfer fails the program is offline: an unsaved spectrum is still offered for saving below.
        bool transferred = true;
        if (main.bAcquiring) {
            main.bAcquiring = false;
            // With no transfer installed this gives false without a call, which counts as a failed
            // transfer.
            transferred = Later().TransferSpectrum && Later().TransferSpectrum();
        }
        // Online is tested again because the transfer may have lost the analyser. In that case
        // control drops to the offline cases below, where only an unsaved spectrum leads to a
        // question.
        if (transferred && core.bMcaOnline) {
            if (hvOn)
                return askToQuit(11, true);
            if (main.bUnsavedSpectrum)
                return askToQuit(9, true);
            // This edition closes without the plain quit question of mode 13.
            if (s.tMcaStateZef.nEdition == devlink::edition::Dalv) {
                CloseLink();
                return true;
            }
            return askToQuit(13, true);
        }
    }
    if (!main.bUnsavedSpectrum) {
        CloseLink(); // the neutron detector goes on every way out
        return true;
    }
    if (isMinimized())
        showNormal();
    // Passing false keeps the poll stopped if the user decides to stay.
    return askToQuit(9, false);
}

// Does its work once; unloaded_ is set first, and later calls return at once. Form_Load reads the
// same flag to notice that the window was closed under one of its dialogs.
void MainWindow::Form_Unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    TimerComm->stop();
    if (bMainWindowLoaded_) {
        SaveToolbarLayout();
        // isVisibleTo asks whether the toolbar would show if the window did, so a hidden window
        // does not get stored as a toolbar switched off.
        core::WriteToolbarOnOff(Toolbar->isVisibleTo(this));
        core::SaveSettings();
    } else if (settingsLoaded_ && unloadMode_ == UnloadFromOutside) {
        // Ended during the start: the settings read and changed so far are kept; the toolbar is not set up
        // yet, so its stored layout stays as it is.
        core::SaveSettings();
    }
    core::HideTip();
    core::CloseHelp();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once the window is unloaded, QueryUnload is skipped and a repeated close event passes
    // without another question.
    if (unloaded_ || QueryUnload()) {
        Form_Unload();
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace main_window
