#pragma once
// "Data input from extension port": the three counters with their rates, and the data received on the port's
// RS232 feature as raw text or as a GPS position, current or kept with the spectrum. Modeless over the main
// window; the poll and the transfers refresh it.
#include "core/OfflineHandler.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace extension_port {

class ExtInputWindow final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 12112;

    // `setCommandChecked` gives the main window's command its check mark and presses its button.
    ExtInputWindow(QWidget* owner, std::function<void(bool)> setCommandChecked);
    ~ExtInputWindow() override;

    // False only when reading the current data failed (the main window then goes offline); "nothing tried"
    // (true) while the window is disabled.
    [[nodiscard]] bool UpdateExtInput();
    void UpdateBufferedData();

    QTabWidget* SSTab;
    std::array<QRadioButton*, 2> OptionSource{};
    QComboBox* ComboInterpretation;
    QLabel* LabelOutput;
    std::array<QLabel*, 3> LabelCounter{};
    std::array<QLabel*, 3> LabelCps{};
    QTimer* TimerReleaseFocus;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    void ShowExtCounters();
    [[nodiscard]] bool ShowExtRs232Data();
    void ShowText(const QString& received);
    void SSTab_Click(int tab);
    void ComboInterpretation_Click(int index);
    void OptionSource_Click(int index);
    void SizeForTab();
    void FitOutput();
    [[nodiscard]] int TabChrome() const;

    std::function<void(bool)> setCommandChecked_;
    int noteFontSize_ = 9;
    bool loading_ = true;
    bool closed_ = false;
};

} // namespace extension_port
