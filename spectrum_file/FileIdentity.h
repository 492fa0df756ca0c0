#pragma once
// The carried-over file identity: a spectrum read from a file belongs to the analyser that measured it, so
// saving it again writes that analyser's identity and status blocks, not the connected one's. Every output
// that names the analyser of the spectrum in memory (the spectrum file, the report) takes it from here.
#include <QString>

#include <cstdint>

namespace core {
struct ProgramState;
struct SpectrumRecord;
} // namespace core

namespace spectrum_file {

struct SpectrumFileVars;

// Discards the carried-over identity: the writers use the connected analyser's values again. Called when a
// measurement starts, the link is opened, and a setup change clears the spectra.
void ClearFileIdentity();
void ClearFileIdentity(SpectrumFileVars& vars);

// The hardware and firmware versions that the identity lines of a file name for the connected model: a ZEF's
// from its own state record, a KIB's from the common one.
struct DeviceVersions {
    int16_t nHardware = 0;
    int16_t nFirmware = 0;
};
[[nodiscard]] DeviceVersions LiveDeviceVersions(const core::SpectrumRecord& spectrum);

// The analyser that a file written now names: while a read file's identity is in force its carried lines (a
// line the file lacked as "SN#    0", "HW# 0000", "FW# 0000", a missing type as "unknown"); otherwise the
// connected analyser's, whose figures stand beside the lines made of them. A finished cycle of the analyser's
// repeat (`cycle`) always names the connected analyser.
struct NamedAnalyser {
    bool carried = false;
    QString deviceType; // "MCA-ZEF", "MCA-KIB" or the carried text
    QString serialLine;
    QString hardwareLine;
    QString firmwareLine;
    uint16_t serial = 0; // the connected analyser's, when not carried
    DeviceVersions versions;
};
[[nodiscard]] NamedAnalyser AnalyserNamed(const core::ProgramState& state, bool cycle = false);
// The figure of an identity line: the text after its key ("SN#", "HW#", "FW#"), trimmed.
[[nodiscard]] QString IdentityFigure(const QString& line, const char* key);

// The firmware whose forms the firmware-dependent setup blocks of a file written now take: while a read
// file's identity is in force and its setup is the one in the records, the firmware that file names, so that
// saving it again keeps its values; otherwise, and for a file naming none ("FW# 0000"), the ZEF's firmware in
// the records (0 offline).
[[nodiscard]] int16_t SetupFormsFirmware(const core::ProgramState& state, bool cycle = false);

// Where the "$POWER_STATE:" block of a file written now comes from: the live supply values while a
// measurement runs (when `liveWhileAcquiring`), the read file's block while it is carried over, the values
// kept for the last finished measurement, or nothing (a carried identity whose file had no such block).
enum class SupplySource { Live, Carried, Kept, None };
[[nodiscard]] SupplySource PowerStateSource(const core::ProgramState& state, bool liveWhileAcquiring = true,
                                            bool cycle = false);

// The supply figures of "$POWER_STATE:" as the files write them: currents in mA, the battery in mV, the high
// voltage's monitor converted to volts.
struct SupplyFigures {
    int64_t preampP12 = 0;
    int64_t preampN12 = 0;
    int64_t preampP24 = 0;
    int64_t preampN24 = 0;
    int64_t battery = 0;
    int64_t highVoltageCurrent = 0;
    int64_t charge = 0;
    int64_t batteryMillivolts = 0;
    int64_t highVoltageVolts = 0;
};
// The figures of that source; a carried block's figure is read from its line, 0 where the block lacks it.
// `None` gives the kept values.
[[nodiscard]] SupplyFigures SupplyFiguresOf(const core::ProgramState& state, SupplySource source);

} // namespace spectrum_file
