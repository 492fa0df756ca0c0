#pragma once
// The two windows with which the reading of a setup file asks the person before it goes on: the detector
// safety check of a changed high voltage, inhibit signal or preamplifier supply, and the choice between the
// two shaping times of a KIB. Each sets bContinueConfirmed only when the person lets the reading go on.
#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace spectrum_file {

inline constexpr int32_t kSafetyWindowHelpContext = 1101;
inline constexpr int32_t kShapingTimeWindowHelpContext = 1104;

class SafetyWindow : public QDialog {
    Q_OBJECT
public:
    explicit SafetyWindow(QWidget* owner = nullptr);

    // Whether the file's voltage is shown red and bold and blinks with the warning: it differs from the
    // analyser's set voltage and is not 0.
    [[nodiscard]] static bool VoltageHighlighted(const QString& fileVoltageText, int16_t setVoltage);

    QLabel* LabelAttention;
    std::array<QLabel*, 2> LabelHVSetupFile{}; // (0) the voltage, (1) the inhibit signal
    std::array<QLabel*, 4> LabelState{};       // +12 V, -12 V, +24 V, -24 V
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;
    QTimer* TimerAttention;

    void TimerAttention_Timer();

private:
    void CommandOk_Click();
    void CommandHelp_Click();
    bool Highlighted() const;
};

class ShapingTimeWindow : public QDialog {
    Q_OBJECT
public:
    // lo and hi: the two shaping times the analyser offers, in 0.1 us.
    ShapingTimeWindow(int lo, int hi, QWidget* owner = nullptr);

    QLabel* LabelMessage;
    std::array<QRadioButton*, 2> OptionShapingTime{};
    QPushButton* CommandOk;
    QPushButton* CommandCancel;

private:
    void CommandOk_Click();

    int lo_;
    int hi_;
};

} // namespace spectrum_file
