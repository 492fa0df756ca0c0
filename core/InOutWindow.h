#pragma once
// The connection, start and quit dialog: tells what was found at the link, offers to reset the analyser, to
// keep its setup, to reconnect, and asks the quit questions. nInOutMode says which job it does; the texts of
// each mode come from core/InOutModes.h.
#include "core/InOutModes.h"
#include "core/OfflineHandler.h"

#include <QDialog>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace core {

// What the dialog does to the main window.
class InOutMainWindow {
public:
    virtual ~InOutMainWindow() = default;
    // Disables the poll timer TimerComm.
    virtual void StopPoll() = 0;
    // Status bar of a lost link: panel 1 "No MCA connected", the other texts and the battery picture removed.
    virtual void ShowOfflineStatus() = 0;
    virtual void UpdateStatusbar() = 0;
    // Reads the live spectrum of a running measurement; false after a failed call.
    virtual bool AcquireSpectrum() = 0;
    // "Dis&connect MCA" / "&Connect MCA" on the connect command and its button.
    virtual void ShowConnectCommand(bool online) = 0;
    // The program is starting: a hardware failure found now ends it.
    [[nodiscard]] virtual bool StartingUp() const = 0;
};

class InOutWindow : public QDialog, public OfflineHandler {
    Q_OBJECT
public:
    InOutWindow(QWidget* owner, InOutMainWindow* mainWindow);
    ~InOutWindow() override;

    // Loads the controls afresh for a showing; the private fields keep their values across showings.
    void Form_Load();
    // Closes the link, takes the main window offline and asks to reconnect; the dialog stays open.
    void QORNOffline() override;
    void SetMainWindow(InOutMainWindow* mainWindow) { mainWindow_ = mainWindow; }

    // Esc presses the escape button of the mode, when it is shown.
    void reject() override;
    void done(int result) override;
    [[nodiscard]] QPushButton* EscapeButton() const { return escape_; }
    [[nodiscard]] bool FirstDisplay() const { return bFirstDisplay; }
    [[nodiscard]] bool OperatedElsewhere() const { return bOperatedElsewhere; }
    // The blinking of the not-connected warning.
    void TimerInOut_Timer();

    QLabel* LabelApplication;
    QLabel* LabelVersion;
    QLabel* LabelBlink;
    QLabel* LabelInfo;
    QLabel* LabelComm;
    QProgressBar* ProgressBar;
    QLabel* LabelRequest2;
    QLabel* LabelRequest;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandMistake;
    QTimer* TimerInOut;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadControls();
    void ShowConnectionState();
    void ResetDialogButtons();
    void GoToMode(int16_t mode);
    void SetEscape(QPushButton* button);
    void SetBlinkText(const QString& text, double pointSize);
    void GiveUpIfOperatedElsewhere();
    void Form_Unload();

    void CommandOk_Click();
    void CommandCancel_Click();
    void CommandMistake_Click();

    // Actions (InOutActions.cpp).
    void ResetAnalyser();
    void KeepAnalyserSetup();
    void GiveUpLink();
    void Reconnect();
    void DeclineReconnect();
    void QuitWithUnsavedSpectrum();
    // Confirms the quit and closes, or goes to the next question.
    void Follow(const inout::Outcome& next);
    [[nodiscard]] bool StopAndTransfer();
    void StopMeasurement();
    void SwitchHighVoltageOffToQuit(bool afterStop);
    [[nodiscard]] bool TransferSpectraFromDevice();
    [[nodiscard]] bool TransferRow(int16_t selector, int row, int channels);
    // A device call's status: false (and offline) when it failed.
    [[nodiscard]] bool Done(int16_t status);
    void ShowText(const QString& text);
    void Busy();
    void Ready();
    void Confirm();
    void CloseDialog();

    InOutMainWindow* mainWindow_;
    QPushButton* escape_ = nullptr;
    bool unloaded_ = true;
    bool busy_ = false;

    int16_t nOkButtonLeft = 0;
    int16_t nCancelButtonLeft = 0;
    bool bFirstDisplay = true;
    bool bOperatedElsewhere = false;
};

// Shows the dialog over `owner` modally in the mode that nInOutMode holds. The dialog lives as long as its
// owner, so what it remembers between showings survives.
void ShowInOutWindow(QWidget& owner, InOutMainWindow* mainWindow);
// The dialog while it is shown, else nullptr.
InOutWindow* ShownInOutWindow();

} // namespace core
