/*
 * Decides whether an output describes the analyser named in the file that was read or the
 * connected one, and supplies the matching identity lines, firmware and supply figures. The choice
 * rests on the texts and two flags in SpectrumFileVars, which ClearFileIdentity resets together;
 * the other functions only read the state. AnalyserNamed settles the identity, and
 * SetupFormsFirmware builds on its result. For the supply block, PowerStateSource picks the source
 * first and SupplyFiguresOf then fetches the figures for it. With `cycle` set, the carried values
 * are passed over throughout.
 */
#include "spectrum_file/FileIdentity.h"

#include "core/ProgramState.h"
#include "spectrum_file/SpectrumFileFormat.h"
#include "spectrum_file/SpectrumFileVars.h"

#include <QStringList>

namespace spectrum_file {
namespace {

QString Carried(const QString& text, const char* missing) {
    return text.isEmpty() ? QString::fromLatin1(missing) : text;
}

// The leading whole number of `text` after blanks, e.g. 35 of "  35mA"; 0 when there is none.
int64_t LeadingNumber(const QString& text) {
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+')))
        ++end;
    while (end < t.size() && t[end].isDigit())
        ++end;
    bool ok = false;
    // Only the sign and digits are converted, because toLongLong rejects text with a unit behind
    // the number. A lone sign or a figure beyond 64 bits gives 0.
    const int64_t value = t.left(end).toLongLong(&ok);
    return ok ? value : 0;
}

// The figure of the line of a "$POWER_STATE:" block that begins with `name`.
int64_t BlockFigure(const QStringList& lines, const char* name) {
    const QLatin1String key(name);
    // The first matching line counts, and the key must stand at its very start: "IBAT=  35mA"
    // gives 35.
    for (const QString& line : lines)
        if (line.startsWith(key))
            return LeadingNumber(line.mid(key.size()));
    return 0;
}

} // namespace

// Texts and flags have to go together: PowerStateSource tests FilePowerStateText without looking
// at bFileIdentityInForce, so a block left behind would still be taken as carried.
void ClearFileIdentity(SpectrumFileVars& vars) {
    for (QString* text :
         {&vars.FileDeviceType, &vars.FileSerialLine, &vars.FileHardwareLine, &vars.FileFirmwareLine,
          &vars.FileDateText, &vars.FilePowerStateText, &vars.FilePdCountsBlock, &vars.FileBtBlock,
          &vars.FileStabOffsetBlock, &vars.FileStabOffsetMinBlock, &vars.FileStabOffsetMaxBlock,
          &vars.FileStabCounterBlock, &vars.FileRecCounterBlock, &vars.FileRecErrorCounterBlock,
          &vars.FileTemperatureBlock})
        text->clear();
    vars.bFileIdentityInForce = false;
    vars.bFileSetupInForce = false;
}

void ClearFileIdentity() {
    ClearFileIdentity(core::State().spectrumFile);
}

DeviceVersions LiveDeviceVersions(const core::SpectrumRecord& spectrum) {
    if (spectrum.nMcaModel == devlink::model::Zef)
        return {spectrum.tMcaStateZef.nHardwareVersion, spectrum.tMcaStateZef.nFirmwareVersion};
    return {spectrum.tMcaState.nHardwareVersion, spectrum.tMcaState.nFirmwareVersion};
}

NamedAnalyser AnalyserNamed(const core::ProgramState& state, bool cycle) {
    const SpectrumFileVars& file = state.spectrumFile;
    NamedAnalyser named;
    // On this path `serial` and `versions` keep their defaults of 0, so callers must take the
    // carried figures from the lines, for example through IdentityFigure.
    if (!cycle && file.bFileIdentityInForce) {
        named.carried = true;
        named.deviceType = Carried(file.FileDeviceType, "unknown");
        named.serialLine = Carried(file.FileSerialLine, "SN#    0");
        named.hardwareLine = Carried(file.FileHardwareLine, "HW# 0000");
        named.firmwareLine = Carried(file.FileFirmwareLine, "FW# 0000");
        return named;
    }
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    // The serial number comes from the common state record for both models; only the versions
    // depend on the model.
    named.serial = spectrum.tMcaState.nSerialNumber;
    named.versions = LiveDeviceVersions(spectrum);
    named.deviceType =
        spectrum.nMcaModel == devlink::model::Zef ? QStringLiteral("MCA-ZEF") : QStringLiteral("MCA-KIB");
    // The cast makes a serial number above 32767 negative in the line: 40000 is written from
    // -25536, while named.serial keeps 40000.
    named.serialLine =
        QString::fromStdString(Join({"SN#", RightAligned(Decimal(static_cast<int16_t>(named.serial)), 5)}));
    // Going through uint16_t keeps the bit pattern of a negative version, so -1 is passed on as
    // 65535.
    named.hardwareLine =
        QString::fromStdString(Join({"HW# ", Hex4(static_cast<uint16_t>(named.versions.nHardware))}));
    named.firmwareLine =
        QString::fromStdString(Join({"FW# ", Hex4(static_cast<uint16_t>(named.versions.nFirmware))}));
    return named;
}

QString IdentityFigure(const QString& line, const char* key) {
    const QLatin1String k(key);
    // The key may stand anywhere in the line; a line without it gives an empty string.
    const qsizetype at = line.indexOf(k);
    return at < 0 ? QString() : line.mid(at + k.size()).trimmed();
}

int16_t SetupFormsFirmware(const core::ProgramState& state, bool cycle) {
    const NamedAnalyser named = AnalyserNamed(state, cycle);
    if (named.carried && state.spectrumFile.bFileSetupInForce) {
        // The version as the identity line writes it: four hexadecimal digits.
        bool ok = false;
        // "FW# 0212" yields "0212", which is 530 in decimal. Cutting to four characters keeps any
        // text after the version from failing the conversion.
        const uint16_t firmware = IdentityFigure(named.firmwareLine, "FW#").left(4).toUShort(&ok, 16);
        if (ok && firmware != 0)
            return static_cast<int16_t>(firmware);
    }
    return state.main.tSpectrum.tMcaStateZef.nFirmwareVersion;
}

SupplySource PowerStateSource(const core::ProgramState& state, bool liveWhileAcquiring, bool cycle) {
    // The order of the tests sets the priority: a running measurement comes before a carried
    // block, and a carried block before the kept values. A cycle fails the first two tests and so
    // ends at Kept.
    if (liveWhileAcquiring && state.main.bAcquiring && !cycle)
        return SupplySource::Live;
    if (!cycle && !state.spectrumFile.FilePowerStateText.isEmpty())
        return SupplySource::Carried;
    if (cycle || !state.spectrumFile.bFileIdentityInForce)
        return SupplySource::Kept;
    return SupplySource::None;
}

SupplyFigures SupplyFiguresOf(const core::ProgramState& state, SupplySource source) {
    // Widening to 64 bits comes before the multiplication, which would overflow 32 bits from a
    // monitor value of 715828 on. The division drops the fraction: 833 gives 1000, and 1000 gives
    // 1200.
    const auto volts = [](int32_t monitor) { return static_cast<int64_t>(monitor) * 3000 / 2499; };
    const devlink::McaPower& p = state.main.tSpectrum.tMcaPower;
    switch (source) {
    case SupplySource::Live:
        // The values are matched to the fields of SupplyFigures by position alone; since the
        // fields share one type, a swapped pair would still compile.
        return {p.lPreampCurrentP12, p.lPreampCurrentN12, p.lPreampCurrentP24,
                p.lPreampCurrentN24, p.lBatteryCurrent,   p.lHvCurrent,
                p.lChargeCurrent,    p.lBatteryVoltage,   volts(p.lHvMonitor)};
    case SupplySource::Carried: {
        const QStringList lines =
            state.spectrumFile.FilePowerStateText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The high voltage is taken from the block as it stands, without the conversion by `volts`
        // that the other sources need.
        return {BlockFigure(lines, "I+12="), BlockFigure(lines, "I-12="), BlockFigure(lines, "I+24="),
                BlockFigure(lines, "I-24="), BlockFigure(lines, "IBAT="), BlockFigure(lines, "IHV ="),
                BlockFigure(lines, "ICHR="), BlockFigure(lines, "UBAT="), BlockFigure(lines, "UHVs=")};
    }
    case SupplySource::Kept:
    case SupplySource::None:
        break;
    }
    return {p.lPreampCurrentP12Kept, p.lPreampCurrentN12Kept, p.lPreampCurrentP24Kept,
            p.lPreampCurrentN24Kept, p.lBatteryCurrentKept,   p.lHvCurrentKept,
            p.lChargeCurrentKept,    p.lBatteryVoltageKept,   volts(p.lHvMonitorKept)};
}

} // namespace spectrum_file
