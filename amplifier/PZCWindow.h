#pragma once
// The pole-zero dialog of both models: the PZC value by slider and step buttons, sent every 200 ms with the
// zero offset it gives shown as a number and a bar; the search by offset minimisation; and the search by
// peak shape in its own window after the dialog's two checks. Works only online.
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/SetupDialog.h"

#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QSlider;
class QTimer;

namespace amplifier {

class PZCWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1156;

    // amplifierClear: the opening amplifier dialog's bClear, set by every slider change after the loading
    // one.
    PZCWindow(QWidget* parent, bool* amplifierClear);

    // Load, then the modal show; a load that went offline closes without showing.
    int ShowModal();

    void QORNOffline() override;
    [[nodiscard]] bool SetPzcAndReadOffset();
    void HardwareAutoPzc();
    void SoftwareAutoPzc();

    QFrame* PicturePzc = nullptr;
    QFrame* ShapeZeroOffset = nullptr;
    QLabel* LabelZeroOffset = nullptr;
    QLabel* LabelPzcValue = nullptr;
    QPushButton* CommandMinusPzcValue = nullptr;
    QSlider* SliderPzcValue = nullptr;
    QPushButton* CommandPlusPzcValue = nullptr;
    QPushButton* CommandHWAutoPZC = nullptr;
    QPushButton* CommandSWAutoPZC = nullptr;
    QPushButton* CommandOk = nullptr;
    QPushButton* CommandCancel = nullptr;
    QPushButton* CommandHelp = nullptr;
    QTimer* TimerComm = nullptr;

    devlink::McaPzcResult tPzcResult{};
    int16_t nOldPzcValue = 0;
    bool bAccepted = false;
    bool bSliderLoaded = false;

    // The automatic search window, opened modally with the slider value as its start value; filled by
    // default with the real window, replaceable in tests.
    std::function<void(QWidget& owner, int16_t startValue)> showAutomaticPzcWindow;

protected:
    void Form_Unload() override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool Form_Load();
    void SliderPzcValue_Change(int value);
    void ShowOffset();

    bool* amplifierClear_;
};

} // namespace amplifier
