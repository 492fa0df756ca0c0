#pragma once
// The full reader of the spectrum file, used both to open a spectrum and to load a setup file.
#include "platform/devlink/McaRecords.h"
#include "spectrum_file/SpectrumFileContent.h"

#include <QString>

#include <optional>
#include <string_view>

namespace spectrum_file {

struct SpectrumFileVars;

// What decides which blocks are read.
struct ReadOptions {
    bool bReadData = false;
    bool bReadEnergyCalibration = false;
    bool bReadRois = false;
    bool bReadSetup = false;
    // The file is read as a setup file: its setting blocks are read whatever bReadSetup says.
    bool bApplySetup = false;
    bool bZef = true; // the connected or assumed model
    // Offline: a file whose identity names a model is read as that model's (its blocks, its limits), one
    // naming none as a ZEF's where it holds blocks only a ZEF has, not as the assumed model's; online the
    // connected analyser's model rules.
    bool bFileModelRules = false;
    int16_t nLiveMcsInputType = 0;
    // On a ZEF the extension-port holders start from the analyser's values, so parts whose lines carry no
    // parameters keep them.
    devlink::McaStateZefEx tMcaStateZefEx{};
    devlink::McaStateZefEx2 tMcaStateZefEx2{};
    // The core clock in force, which a file without its block keeps.
    int16_t nCoreClock = 0;
};

// Reads the blocks of a file's bytes into a content: masks, report texts and every holder. Of the program's
// state only the setup-file texts of `vars` (shaping time, supplies, high voltage, inhibit mode) change. The
// progress window shows the reading.
SpectrumFileContent ParseSpectrumFile(std::string_view bytes, const ReadOptions& options,
                                      SpectrumFileVars& vars);

// The model a file's identity names (devlink::model), kNoModelNamed when it names none: the first line of
// "$DEVICE_ID:", or a KIB where only an older file's "$MCA_KIB_ID:" names the device, found as the full
// reader finds them but whatever the open options say, and before any other block is read.
int16_t ModelNamedByIdentity(std::string_view bytes);
// Whether a file holds a block only a ZEF writes: a "$MCA_ZEF_" block, "$FLAT_TOP:", a rejected spectrum or a
// second line of "$PUR:".
bool HoldsBlocksOnlyAZefHas(std::string_view bytes);

// The read options from the program's settings and the analyser's records: the file's model rules offline
// only where the data are read.
ReadOptions CurrentReadOptions(bool bApplySetup);

// Reads the file at `path` as a spectrum (bApplySetup false) or as a setup file, then hands it to the
// verification and take-over. True only when the file was read and taken over.
[[nodiscard]] bool ReadSpectrumFile(const QString& path, bool bApplySetup);
// The reading alone, without the hand-over: nullopt when the file cannot be opened or read; then `reason`,
// when given, holds the system's reason.
std::optional<SpectrumFileContent> ReadSpectrumFileContent(const QString& path, bool bApplySetup,
                                                           QString* reason = nullptr);

} // namespace spectrum_file
