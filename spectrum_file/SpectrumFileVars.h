#pragma once
// Shared variables of the spectrum files: the carried-over identity of the last file read, and the values of
// a setup file that the confirmation windows show while it is being read.
#include <QString>

#include <cstdint>

namespace spectrum_file {

struct SpectrumFileVars {
    // The carried-over file identity: while in force the writers put these texts in place of the connected
    // analyser's identity and status figures. An empty text stands for a block or line the file lacked.
    bool bFileIdentityInForce = false;
    QString FileDeviceType;
    QString FileSerialLine;
    QString FileHardwareLine;
    QString FileFirmwareLine;
    QString FileDateText;
    QString FilePowerStateText;
    QString FilePdCountsBlock;
    QString FileBtBlock;
    QString FileStabOffsetBlock;
    QString FileStabOffsetMinBlock;
    QString FileStabOffsetMaxBlock;
    QString FileStabCounterBlock;
    QString FileRecCounterBlock;
    QString FileRecErrorCounterBlock;
    QString FileTemperatureBlock;
    // The setup in the device records was taken from the file whose identity is in force (its setup read):
    // the setup blocks of a file written now take the forms of that file's firmware.
    bool bFileSetupInForce = false;
    // A KIB file's "$STAB:" and "$STAB_PARAM:" as they stand, key line included, kept with its setup taken
    // until a connection takes the analyser's; empty: the records' values are written.
    QString FileStabBlock;
    QString FileStabParamBlock;

    // Values of the setup file being read (shaping time in 0.1 µs; preamplifier supplies as bits 4 to 7).
    int16_t FileShapingTime = 0;
    int32_t FilePreampPower = 0;
    QString FileHighVoltageText;
    QString FileInhibitModeText;
    // Set by a confirmation window when the person lets the reading of a setup file go on.
    bool bContinueConfirmed = false;

    // The high voltage ("+750V") and inhibit-mode text of the last setup file read, which the high-voltage
    // dialog proposes until its first successful OK online; forgotten at every new connection.
    QString sHvSetupFileVoltage;
    QString sHvSetupFileInhibitMode;
    bool bHvSetupFilePending = false;
};

} // namespace spectrum_file
