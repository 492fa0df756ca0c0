/*
 * Holds the table of toolbar items and converts toolbar arrangements between lists of ids and the
 * bytes kept in the settings. An arrangement is a sequence of 32-bit ids, four bytes each with the
 * lowest byte first. SetDefaultToolbarLayout puts the table's own order into the shared program
 * state, while ReadToolbarLayout and WriteToolbarLayout move raw bytes between a caller's buffer
 * and the settings without interpreting them.
 */
#include "core/ToolbarLayout.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"

#include <algorithm>
#include <cstring>

namespace core {

// Each row holds key, picture number, tool tip, description and layout id. A button's id is 100
// plus its row index, so 109, 122 and 128 are unused where separators stand. Stored layouts
// contain these ids: changing one makes an existing layout lose that button or show another.
const std::array<ToolbarItem, kToolbarItemCount> kToolbarItems = {{
    {"CmdFileOpen", 1, "Open", "Open", 100},
    {"CmdFileSave", 2, "Save", "Save", 101},
    {"CmdFileReport", 4, "Report", "Report", 102},
    {"CmdFilePrint", 5, "Print", "Print", 103},
    {"CmdFilePreferences", 6, "Preferences", "Preferences", 104},
    {"CmdFileMcaKib", 7, "Assume MCAKIB", "Assume MCAKIB", 105},
    {"CmdFileMcaZef", 8, "Assume MCAZEF", "Assume MCAZEF", 106},
    {"CmdFileConnect", 9, "Connect MCA", "Connect / Disconnect", 107},
    {"CmdFileConnect2", 10, "Connect additional device", "Connect / Disconnect", 108},
    {nullptr, 0, nullptr, nullptr, kSeparatorLayoutId},
    {"CmdSetupRead", 11, "Read setup file", "Read setup file", 110},
    {"CmdSetupHighVoltage", 12, "High voltage setup", "High voltage setup", 111},
    {"CmdSetupInspection", 13, "Inspection information", "Inspection information", 112},
    {"CmdSetupMcs", 14, "MCS setup", "MCS setup", 113},
    {"CmdSetupMca", 15, "MCA setup", "MCA setup", 114},
    {"CmdSetupAmplifier", 16, "Amplifier setup", "Amplifier setup", 115},
    {"CmdSetupGating", 17, "Gating setup", "Gating setup", 116},
    {"CmdSetupStabilization", 18, "Stabilization setup", "Stabilization setup", 117},
    {"CmdSetupRepeatMode", 19, "Repeat mode setup", "Repeat mode setup", 118},
    {"CmdSetupUsbCharger", 20, "USB charging", "USB charging", 119},
    {"CmdSetupExtension", 21, "Extension port setup", "Extension port setup", 120},
    {"CmdSetupSummary", 22, "Setup summary", "Setup summary", 121},
    {nullptr, 0, nullptr, nullptr, kSeparatorLayoutId},
    {"CmdAnalysisECalibration", 23, "Energy calibration", "Energy calibration", 123},
    {"CmdAnalysisRoiTable", 24, "ROI table", "ROI table", 124},
    {"CmdAnalysisExtDataInput", 25, "Data input from extension port", "Data input from extension port", 125},
    {"CmdAnalysisSmooth", 26, "Smooth", "Smooth", 126},
    {"CmdAnalysisTrend", 27, "TREND99", "TREND99", 127},
    {nullptr, 0, nullptr, nullptr, kSeparatorLayoutId},
    {"CmdHelpContents", 28, "Help Contents", "Help Contents", 129},
    {"CmdHelpDiagnostics", 29, "Diagnostics", "Diagnostics", 130},
    {"CmdHelpAbout", 30, "About", "About", 131},
}};

namespace {
const QString kDisplaySection = QString::fromLatin1(kDisplayAppearance);
const QString kToolbarButtonsKey = QStringLiteral("Toolbar buttons");
constexpr size_t kEntrySize = 4;
} // namespace

// The separator rows share one id, so for it the first of them is returned, with a null key.
// Callers have to test the key as well as the optional.
std::optional<ToolbarItem> ToolbarItemForLayoutId(int32_t layoutId) {
    for (const ToolbarItem& item : kToolbarItems)
        if (item.layoutId == layoutId)
            return item;
    return std::nullopt;
}

std::vector<int32_t> LayoutEntries(std::span<const uint8_t> bytes) {
    std::vector<int32_t> entries;
    // Reads whole groups only: 10 bytes give the entries at 0 and 4, and the last 2 bytes are
    // dropped.
    for (size_t i = 0; i + kEntrySize <= bytes.size(); i += kEntrySize) {
        // Each byte is widened to unsigned before the shift, so a top byte of 128 or more does not
        // overflow a signed int. The bytes 100, 0, 0, 0 give 100.
        const uint32_t u = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                           uint32_t(bytes[i + 3]) << 24;
        entries.push_back(static_cast<int32_t>(u));
    }
    return entries;
}

QByteArray LayoutBytes(const std::vector<int32_t>& entries) {
    QByteArray bytes;
    bytes.reserve(qsizetype(entries.size() * kEntrySize));
    for (const int32_t entry : entries) {
        const auto u = static_cast<uint32_t>(entry);
        // Lowest byte first whatever the machine's byte order, as LayoutEntries expects: 300
        // becomes 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((u >> shift) & 0xFF));
    }
    return bytes;
}

void SetDefaultToolbarLayout() {
    CoreVars& iv = State().core;
    std::vector<int32_t> entries;
    for (const ToolbarItem& item : kToolbarItems)
        entries.push_back(item.layoutId);
    const QByteArray bytes = LayoutBytes(entries);
    // Zeroed first, so no old bytes remain behind a shorter layout; the copy is cut at the
    // buffer's size.
    iv.byDefaultToolbarLayout.fill(0);
    std::memcpy(iv.byDefaultToolbarLayout.data(), bytes.constData(),
                std::min(size_t(bytes.size()), iv.byDefaultToolbarLayout.size()));
    iv.lDefaultToolbarLayoutLength = kDefaultToolbarLayoutSize;
}

void ReadToolbarLayout(ToolbarLayoutBuffer& buffer, int32_t& length) {
    const SettingsStore store(QString::fromLatin1(kApplicationTitle));
    // Without the section neither buffer nor length is touched, so what the caller put there stays
    // in force.
    if (!store.HasSection(kDisplaySection))
        return;
    const std::optional<QByteArray> value = store.Bytes(kDisplaySection, kToolbarButtonsKey);
    // A missing or oversized value sets the length to 0 but leaves the buffer's bytes alone, so
    // the length must be checked before they are used. An oversized value is refused whole, since
    // cutting it would lose buttons.
    if (!value || value->size() > qsizetype(buffer.size())) {
        length = 0;
        return;
    }
    std::memcpy(buffer.data(), value->constData(), size_t(value->size()));
    length = static_cast<int32_t>(value->size());
}

void WriteToolbarLayout(std::span<const uint8_t> buffer, int32_t length) {
    SettingsStore store(QString::fromLatin1(kApplicationTitle));
    // The section is not created here: without it nothing is stored.
    if (!store.HasSection(kDisplaySection))
        return;
    // A negative length is raised to 0 before the conversion to size_t, where -1 would become a
    // huge number. The result never exceeds the buffer, and a length of 0 stores an empty value.
    const size_t n = std::min(size_t(std::max(length, 0)), buffer.size());
    store.SetBytes(kDisplaySection, kToolbarButtonsKey,
                   QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(n)));
    // The outcome of the write is not checked: nobody waits for it.
    (void)store.Save();
}

} // namespace core
