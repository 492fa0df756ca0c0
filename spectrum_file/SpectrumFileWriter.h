#pragma once
// The full writer of the spectrum file: the spectrum in memory with the analyser's setup and status.
#include <QString>

#include <cstdint>
#include <string>

namespace core {
struct ProgramState;
class ProgressTask;
struct SpectrumRecord;
} // namespace core

namespace spectrum_file {

class LineWriter;

// Why a file could not be written: the system's reason, and whether the file system had no room for it
// (full, the user's quota used up, or the file larger than it allows).
struct WriteFailure {
    QString reason;
    bool noRoom = false;
};
// Whether a system error number says that: the next file would not fit either.
[[nodiscard]] bool IsNoRoomError(int error);

// Writes the spectrum in memory to `path`. The file is written beside its target and put in place only when
// complete, so a failure (no room, no right to write) leaves an existing file as it was. True when written;
// then the spectrum counts as saved. On failure `reason` or `failure`, when given, says why.
[[nodiscard]] bool WriteSpectrumFile(const QString& path, QString* reason = nullptr);
[[nodiscard]] bool WriteSpectrumFile(const QString& path, WriteFailure* failure);
// The bytes that WriteSpectrumFile writes to `path`, composed without a window: their size is the file's.
[[nodiscard]] std::string SpectrumFileBytes(const QString& path);

// Puts `bytes` in place at `path` as one whole: false, with the old file untouched, when that fails; then
// `reason` or `failure`, when given, says why.
[[nodiscard]] bool SaveFileBytes(const QString& path, const std::string& bytes, QString* reason = nullptr);
[[nodiscard]] bool SaveFileBytes(const QString& path, const std::string& bytes, WriteFailure* failure);

// Where a writer variant counts the composer's steps when it shows its progress in its own way.
class ComposerSteps {
public:
    virtual ~ComposerSteps() = default;
    // Called once after each block, also at the place of a block left out, and within a data block after
    // the channels 1, 129, 257 ...
    virtual void Step() = 0;
};

// The blocks of the file, each written from the program state in the order of the format. The writer variants
// (trend, repeat) call them selectively.
class SpectrumFileComposer {
public:
    SpectrumFileComposer(const core::ProgramState& state, LineWriter& out, core::ProgressTask& progress);
    SpectrumFileComposer(const core::ProgramState& state, LineWriter& out, ComposerSteps& steps);
    // Without a progress window.
    SpectrumFileComposer(const core::ProgramState& state, LineWriter& out);

    // Every block of the full writer, in order; `path` is the file's path for the remark block.
    void WriteAll(const QString& path);

    // The progress bar's steps for this spectrum.
    [[nodiscard]] static float ProgressSteps(const core::ProgramState& state);

    void ApplicationId();
    void DeviceId();
    void KibId();
    void Remark(const QString& path);
    void Inspection();
    void Date(bool useCarriedDate);
    void MeasTime();
    void DataBlocks();
    void Rois();
    void EnergyCalibration();
    void AmplifierSettings();
    void ZefGroup(bool evaluationFilter, bool coreClock);
    void Dtc(bool shapingTimeOffline);
    void InputAndStabilisation();
    void PowerAndHighVoltage();
    void McsSettings();
    void Tdf();
    // While a measurement runs the live supply values; `liveWhileAcquiring` false takes the kept ones always.
    void PowerState(bool liveWhileAcquiring = true);
    void Counts();
    void StatusFigures(bool stabOffsets);
    void PurCounter();
    void SpecIntegral();
    void RoiInfo();
    void Temperature();
    void Trend();
    void DebugInfo();

    // The model that decides the ZEF group: the carried identity's while in force, else the connected one's.
    [[nodiscard]] bool WritesZefGroup() const;
    // "$TEMPERATURE:" comes from the analyser's values (not carried over, not left out).
    [[nodiscard]] bool WritesAnalyserTemperature() const;

    // A finished cycle of the analyser's repeat: from here on the blocks take the connected analyser's
    // identity and its stored end-of-cycle figures, never a carried-over identity or status text; the neutron
    // trace is labelled "neutrons"; the extension port's received bytes only when part A or C receives (code
    // 5).
    void UseCycleFigures();
    // The blocks whose figures come from the cycle fields of the system data and the stored values.
    void CycleDate();
    void CycleMeasTime();
    void CycleTdf();
    void CycleCounts();
    void CycleStatusFigures();
    void CyclePurCounter();

private:
    void DataBlock(int row, int channels);
    void DateLines(int32_t start);
    void Step();
    [[nodiscard]] bool InForce() const;
    [[nodiscard]] bool IsZef() const;

    const core::ProgramState& s_;
    const core::SpectrumRecord& sp_;
    LineWriter& out_;
    core::ProgressTask* progress_ = nullptr;
    ComposerSteps* steps_ = nullptr;
    bool cycle_ = false;
};

// Writes the finished cycle of the analyser's repeat to `path` without any window, all or nothing: true when
// written (the spectrum then counts as saved); false, leaving no file of it, on any failure.
[[nodiscard]] bool WriteRepeatSpectrumFile(const QString& path);
// The bytes of that file, and writing them once composed (their size tells beforehand whether they fit).
[[nodiscard]] std::string RepeatSpectrumFileBytes(const QString& path);
[[nodiscard]] bool WriteRepeatSpectrumFile(const QString& path, const std::string& bytes,
                                           WriteFailure* failure = nullptr);

} // namespace spectrum_file
