#pragma once
// The high-voltage dialog: the detector high voltage and the HV inhibit mode, with the module's polarity and
// the values of the last setup file. Online, OK sends the voltage, follows the ramp to it and then gives the
// input signal 30 seconds to settle ("Continue" ends that early); offline it writes the live state record.
// Opened modally by the Setup menu, the measurement start and other setup windows.
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;

namespace setup_dialogs {

class NumericBox;

class HighVoltageWindow : public SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1150;

    explicit HighVoltageWindow(QWidget* parent = nullptr);

    // Also lifts the refusal of closing (Cancel enabled); the dialog closes 1 ms later.
    void QORNOffline() override;

    // The HV state code of an inhibit list position and back: "EG&G Ortec HPGe" (3) is -1.
    [[nodiscard]] static int16_t StateCodeOf(int position);
    [[nodiscard]] static int PositionOf(int16_t stateCode);

    NumericBox* TextHighVoltage;
    QComboBox* ComboInhibitMode;
    std::array<QLabel*, 1> Label{};
    QLabel* LabelPlusMinius;
    QLabel* LabelPolarity;
    std::array<QLabel*, 2> LabelHVSetupFile{};
    QLabel* LabelAttention;
    QTimer* TimerAttention;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

    // 0 no OK running, 1 OK running, 2 "Continue" clicked during the settling wait.
    [[nodiscard]] int16_t OkState() const { return nOkState_; }

private:
    void Form_Load();
    void CommandOk_Click();
    void TimerAttention_Timer();
    void TextHighVoltage_Change();

    // OK is running: buttons off and the value locked, or back to editing.
    void SetRunning(bool running);
    // The supply switched the voltage off during the ramp: the message, then back to editing.
    void HvShutDown(const QString& reason, int helpContext);
    void ShowAttention(const QString& text, const QColor& colour);
    // Ramps to `volts`; false when OK is to end (offline, shut down or out of time).
    [[nodiscard]] bool Ramp(int16_t volts);
    void SettlingWait(int ticks);

    OkGate gate_;
    int16_t nMaxHighVoltage_ = 5000;
    int16_t nOkState_ = 0;
};

} // namespace setup_dialogs
