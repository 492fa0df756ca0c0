#pragma once
// The inspection information dialog: the 23 texts that document a measurement (inspection, date, inspectors,
// facility, item, instrument, computer, detector and preamplifier) on two pages. Opened modally before a
// measurement start (mode 0: OK reads "Start" and the date comes from the clock) and for editing (mode 2).
// OK stores the texts into the spectrum in memory and sets nInspectionDialogMode to 3; nothing else stores.
#include <QDialog>

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace setup_dialogs {

class InspectionWindow : public QDialog {
    Q_OBJECT
public:
    // Help context of the dialog and of its question about the unedited page 2.
    static constexpr int kHelpContext = 10500;
    static constexpr int kPage2HelpContext = 10501;

    explicit InspectionWindow(QWidget* parent = nullptr);

    // Refreshes date and time from the clock in mode 0 after the system's date or time has changed.
    void SysInfo_TimeChanged();

    // Page 1.
    QWidget* PicturePage1;
    std::array<QLineEdit*, 2> TextNumber{};
    std::array<QLabel*, 2> LabelDate{};
    QPushButton* CommandSet;
    std::array<QLineEdit*, 2> TextInspector{};
    std::array<QLineEdit*, 2> TextSection{};
    QLineEdit* TextFacilityName;
    QLabel* LabelFacilityCode;
    QLineEdit* TextFacilityCode;
    QLineEdit* TextMba;
    QLineEdit* TextStratum;
    QLineEdit* TextItemDescription;
    QLabel* LabelReactorType;
    QComboBox* ComboReactorType;
    // Page 2.
    QWidget* PicturePage2;
    QLineEdit* TextInstrumentCode;
    QLabel* LabelQornId;
    std::array<QLineEdit*, 2> TextComputerID{};
    QLineEdit* TextDetectorType;
    std::array<QLineEdit*, 2> TextDetectorID{};
    QLineEdit* TextPreampType;
    std::array<QLineEdit*, 2> TextPreampID{};
    // Buttons.
    QPushButton* CommandOk;
    QPushButton* CommandPage;
    QPushButton* CommandCancel;
    QPushButton* CommandClear;
    QPushButton* CommandHelp;
    QTimer* TimerSetFocus;

    [[nodiscard]] bool Page2Shown() const { return bPage2Shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void CommandOk_Click();
    void CommandPage_Click();
    void CommandClear_Click();
    void CommandHelp_Click();
    void CommandSet_Click();
    void TimerSetFocus_Timer();
    void SysInfo_Timer();

    void ShowPage(int page);
    void ShowClock();
    void ShowDeviceIdAndComputerId();
    std::array<QLineEdit*, 20> Boxes() const;

    QStackedWidget* pages_;
    QTimer* sysInfo_;
    int16_t mode_ = 0;
    bool bPage2Shown_ = false;
    // Wall and steady time at the last look, to notice a change of the system's clock.
    int64_t lastWallMs_ = 0;
    int64_t lastSteadyMs_ = 0;
};

} // namespace setup_dialogs
