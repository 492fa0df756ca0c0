#pragma once
// The main window: it starts the program up (Form_Load), offers every command in its menus and on its toolbar
// (one QAction per command, named like the command), shows the spectrum display and the analyser in its
// status bar, runs the poll timer and decides how the program may end.
#include "core/WindowHooks.h"

#include <QHash>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPixmap;
class QTimer;
class QToolBar;

namespace display {
class MainDisplay;
}

namespace main_window {

class MainWindowAcquisition;

class MainWindow : public QMainWindow, public core::MainWindowServices {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1000;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The program's start, with the command line's arguments after the program's name as one text. False
    // when the program is to end at once (the analyser reported a hardware failure at the start dialog, or
    // the program was ended from outside during the start).
    [[nodiscard]] bool Form_Load(const QString& commandLine);

    // How the window is asked to close: by the user (its close box), by the program (File, Exit), by the
    // desktop session ending (as the system shutting down), or from outside (a termination signal, as the
    // task manager closes a program).
    enum UnloadMode : int16_t {
        UnloadByUser = 0,
        UnloadByCode = 1,
        UnloadSessionEnd = 2,
        UnloadFromOutside = 3
    };
    // Closes the window in that mode: the first three may ask the quit questions and be refused; the last
    // asks nothing and leaves the link as it is. Whenever the window closes its unload saves the settings.
    // True when it closed.
    bool CloseWithMode(UnloadMode mode);

    // The central area: spectrum display, diagram, scales, labels and function-key bar.
    display::MainDisplay* Display() const { return display_; }

    // Normal size 640 x 480 centred on the screen; the window opens maximised.
    void InitWindowLayout();
    void OrganizeSpectrumDisplay();
    void ArrangeControls();
    void MakeColor();
    void MakeGrey();

    // View keys.
    void PresentationKeyPressed();
    void VerticalScaleKeyPressed();
    void ExpandKeyPressed();
    void UnexpandKeyPressed();
    void ChannelEnergyKeyPressed();
    void SwapKeyPressed();
    void RejectedKeyPressed();

    // Enables menu commands and toolbar buttons by the program state; nothing happens while the mask is the
    // one applied last.
    void SetToolbarAndMenu();
    // Fills the status bar from the live device records.
    void UpdateStatusbar() override;
    // The status bar of a program without an analyser: "No MCA connected" and nothing else.
    void ShowStatusbarOffline();
    // The smoothing command's caption and tool tip: the preferred number of points, or a question for it.
    void UpdateSmoothCaption();
    // The four recently used files of the File menu.
    void BuildRecentFilesMenu();
    // Takes the program offline after a failed device call.
    void QORNOffline() override;
    // While the setup sender's countdown runs, menus, toolbar and display take no input.
    void SetInputEnabled(bool enabled) override;
    void Refresh() override;
    void TakeFocus() override;

    // A menu command, separator or recent-file entry by its name ("CmdFileSave", "SeparatorF6",
    // "CmdFileFiles(0)"); nullptr for an unknown name.
    [[nodiscard]] QAction* Command(const QString& name) const;
    // Sets a command's check mark, which its toolbar button shows as pressed, without running the command.
    void SetCheck(const char* command, bool checked);
    [[nodiscard]] QMenu* Popup(const QString& name) const;

    QToolBar* Toolbar = nullptr;
    std::array<QLabel*, 6> StatusbarPanel{}; // panels 1 to 6
    QTimer* TimerComm = nullptr;             // the poll

    // The last window state other than minimised, to return to when a measurement ends.
    Qt::WindowStates nLastWindowState = Qt::WindowMaximized;

    // The start-up has passed the start and inspection dialogs: only then does unloading save the settings.
    [[nodiscard]] bool MainWindowLoaded() const { return bMainWindowLoaded_; }
    // Picture n (1..7) of the status bar's battery panel.
    [[nodiscard]] static QPixmap StatusbarPicture(int n);
    // The picture panel 4 shows; 0 for none.
    [[nodiscard]] int StatusbarPictureShown() const { return statusbarPicture_; }

    // Measurement and keyboard: the poll, the measurement keys, the key dispatcher and the function-key bar.
    [[nodiscard]] MainWindowAcquisition& Acquisition() const { return *acquisition_; }
    [[nodiscard]] bool AcquireSpectrum();
    [[nodiscard]] bool TransferSpectrum(const QString& text = QString());
    void StartStopKeyPressed();
    // The Setup menu's high-voltage command, also reached from the toolbar.
    void CmdSetupHighVoltage_Click();
    void F10Pressed();
    void SetFunctionKeyBar();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusbar();
    void InstallDisplayHooks();
    void ResetProgramState();
    void ConnectSilently();
    void ShowInOutWindow();
    void ApplyToolbarVisibility();
    void RestoreToolbarLayout(const QByteArray& layout);
    [[nodiscard]] QByteArray ToolbarLayout() const;
    void SaveToolbarLayout();

    // Whether the window may close now (the QueryUnload handler), and what is saved when it does.
    [[nodiscard]] bool QueryUnload();
    void CloseLink();
    void Form_Unload();

    void CmdFileExit_Click();
    void CmdFileSave_Click();
    void CmdFileReport_Click();
    void CmdFilePrint_Click();
    void CmdFileRetrieval_Click();
    void CmdAnalysisSmooth_Click();
    void CmdHelpContents_Click();
    void CmdHelpAbout_Click();
    void TimerComm_Timer();

    display::MainDisplay* display_ = nullptr;
    std::unique_ptr<MainWindowAcquisition> acquisition_;
    QHash<QString, QAction*> commands_;
    QHash<QString, QMenu*> popups_;
    bool bMainWindowLoaded_ = false;
    bool unloaded_ = false;
    bool settingsLoaded_ = false;
    UnloadMode unloadMode_ = UnloadByUser;
    int statusbarPicture_ = 0;
};

} // namespace main_window
