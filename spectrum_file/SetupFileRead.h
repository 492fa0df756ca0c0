#pragma once
// One pass of the continuation over a read file: the verification, the application of the setup and the
// take-over of the data share the file's content, the windows and the program's state.
#include "core/OfflineHandler.h"
#include "core/ProgramState.h"
#include "spectrum_file/SetupFileReading.h"
#include "spectrum_file/SpectrumFileContent.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace spectrum_file {

// Lines joined by a carriage return; an empty line stands for the blank one.
QString MessageLines(const QStringList& lines);

// The message kinds of the setup-file reader.
void Refuse(const QString& text, int help);
void Warn(const QString& text, int help);
[[nodiscard]] bool AskYesNo(const QString& text, int help);
void Notify(const QString& text);
void NotifyWithHelp(const QString& text, int help);

// The texts of McaState.nHvInhibitMode.
QString InhibitModeText(int16_t mode);
int16_t InhibitModeOf(const QString& text);

class SetupFileRead {
public:
    SetupFileRead(const QString& path, bool applySetup, SpectrumFileContent& content,
                  const ReadWindows& windows);
    [[nodiscard]] bool Run();

private:
    // Verification.
    [[nodiscard]] bool Verify();
    [[nodiscard]] bool VerifyReport();
    [[nodiscard]] bool VerifySpectra();
    [[nodiscard]] bool VerifyRois();
    [[nodiscard]] bool VerifyCalibration();
    [[nodiscard]] bool ConfirmRemarks();
    [[nodiscard]] bool VerifyWithAnalyser();
    [[nodiscard]] bool ChooseShapingTime();
    void FitZefEdition();
    [[nodiscard]] bool FitExtensionPort();
    [[nodiscard]] bool CheckSafety();

    // Application of the setup.
    [[nodiscard]] bool Apply();
    void TakeIdentity();
    void KeepStatusFigures();
    void AssumeModel();
    [[nodiscard]] bool CopySetup();
    void CopyShapingTime(ZefEdition edition, bool smallEdition);
    void CopyInputToHighVoltage();
    void CopyZefBlocks();
    void CopyTriggerFilter();
    void CopyEvaluationFilter();
    [[nodiscard]] bool TakeRepeatMode(int64_t timePerChannel);
    void TakeUsbCharger();
    void CopyExtensionPort();

    // Take-over of the data.
    [[nodiscard]] bool TakeOver();
    [[nodiscard]] bool TakeTrend();
    void TakeTimesAndRows();
    [[nodiscard]] bool TakeRois();
    [[nodiscard]] bool TakeCalibration();

    // Mask tests: requested and met (present), requested and never met (missing).
    bool DataMissing(uint32_t bit) const { return (c_.lDataToRead & bit) != 0; }
    bool DataPresent(uint32_t bit) const { return (c_.lDataRequested & bit) && !DataMissing(bit); }
    bool SetupMissing(uint32_t bit) const { return (c_.lSetupToRead & bit) != 0; }
    bool SetupPresent(uint32_t bit) const { return (c_.lSetupRequested & bit) && !SetupMissing(bit); }
    bool DataRequested() const { return (c_.lDataRequested & 0x7C1FCu) != 0; }
    bool SetupRequested() const { return c_.lSetupRequested != 0; }
    bool BaseSetupRequested() const { return (c_.lSetupRequested & 0x1FFFFu) != 0; }
    bool Online() const { return state_.core.bMcaOnline; }
    bool Zef() const { return spectrum().nMcaModel == devlink::model::Zef; }
    bool Kib() const { return !Zef(); }
    bool HasHvSupply() const;
    ZefEdition Edition() const;
    uint16_t ZefFirmware() const;
    uint32_t FeatureFlags() const;
    core::SpectrumRecord& spectrum() const { return state_.main.tSpectrum; }
    void Offline() { offline_.QORNOffline(); }

    // Device calls on the main window's behalf; without one the link is given up.
    class MainOffline : public core::OfflineHandler {
    public:
        void QORNOffline() override;
    };

    QString path_;
    bool applySetup_;
    SpectrumFileContent& c_;
    const ReadWindows& windows_;
    core::ProgramState& state_;
    SpectrumFileVars& vars_;
    devlink::McaState& f_; // the file's analyser settings, with the working values
    MainOffline offline_;
    bool rowsCleared_ = false;
};

} // namespace spectrum_file
