#pragma once
// The stabilisation dialog: switches the analyser's peak stabilisation on or off and sets its ROI, target,
// spectrum (accepted or rejected), area and time. The edited setting lives in the captions of six labels,
// which the visual window and the area-and-time dialog read and write; OK turns them into device calls.
#include "setup_dialogs/SetupDialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QLabel;

namespace stabilisation {

class StabWindow : public setup_dialogs::SetupDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 1170;

    explicit StabWindow(QWidget* parent = nullptr);

    // Set by the visual window when it started a measurement: the spectra are cleared when the dialog closes.
    bool bClear = false;
    bool bAccepted = false;
    int16_t nOldStabCentroid = 0;
    QString sOldStabRoiBegin;
    QString sOldStabRoiEnd;
    QString sOldStabCentroid;
    QString sOldGating;
    int nOldStabilizationCheck = 0;

    QCheckBox* CheckStabilization;
    QPushButton* CommandStabilization;
    QLabel* LabelStabRoiBegin;
    QLabel* LabelStabRoiEnd;
    QLabel* LabelStabCentroid;
    QLabel* LabelSpectrum;
    QLabel* LabelGating;
    QPushButton* CommandParameter;
    QLabel* LabelStabArea;
    QLabel* LabelStabTime;
    QLabel* LabelWarning;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;

    void CheckStabilization_Click();
    void CommandStabilization_Click();
    void CommandParameter_Click();
    void CommandOk_Click();

    // The visual window; returns the LLD and ULD it found on entering (it opens the discriminators itself),
    // or nothing when it never got that far. Tests put a recorder here.
    std::function<std::optional<std::pair<int16_t, int16_t>>(StabWindow&)> showVisualWindow;

protected:
    void Form_Unload() override;

private:
    void Form_Load();
    void EnableSetting(bool on);
    void ShowWarning(bool shown);
    [[nodiscard]] bool RoiIsAuto() const;
    // Sends or stores the setting of the table; false when the dialog went offline.
    [[nodiscard]] bool SendSetting();

    bool visualRan_ = false;
};

} // namespace stabilisation
