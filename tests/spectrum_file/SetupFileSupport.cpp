/*
 * Supplies the read tests with recording windows, ready-made setup files and a search through call
 * logs. The windows note what they are shown and answer through the shared program state, mainly
 * by bContinueConfirmed. Their callbacks keep a pointer to the recorder, which must outlive them.
 * Setup files are built in stages, from the fixture to the consistent and then the plain one, and
 * written to disk for the reader.
 */
#include "tests/spectrum_file/SetupFileSupport.h"

#include "core/ProgramState.h"

#include <QStandardPaths>

#include <algorithm>

namespace spectrum_file_test {

spectrum_file::ReadWindows RecordingWindows::Windows() {
    spectrum_file::ReadWindows w;
    w.ShowRemarks = [this](const QString& part1, const QString& part2) {
        ++remarksShown;
        remarkPart1 = part1;
        remarkPart2 = part2;
        core::State().spectrumFile.bContinueConfirmed = confirmRemarks;
    };
    w.ShowSafetyCheck = [this] {
        ++safetyShown;
        const auto& vars = core::State().spectrumFile;
        safetyVoltage = vars.FileHighVoltageText;
        safetyInhibit = vars.FileInhibitModeText;
        safetySupplies = vars.FilePreampPower;
        core::State().spectrumFile.bContinueConfirmed = confirmSafety;
    };
    w.ShowShapingTimeChoice = [this](int lo, int hi) {
        ++shapingShown;
        offeredLo = lo;
        offeredHi = hi;
        // Without a choice neither the time nor the confirmation is touched, which leaves the
        // reader with a cancelled window.
        if (chooseShapingTime) {
            core::State().spectrumFile.FileShapingTime = static_cast<int16_t>(*chooseShapingTime);
            core::State().spectrumFile.bContinueConfirmed = true;
        }
    };
    w.ShowAssumedModel = [this](int16_t model) { assumedModel = model; };
    w.ShowUsbCharger = [this](bool on) { usbCharger = on; };
    return w;
}

BlockFile ConsistentZefFile() {
    BlockFile file(Fixture("golden_zef.spe"));
    // Its TREND99 interval of 300 channels needs a longer MCS spectrum than its 128 channels.
    file.Set("$MCS_CHANNELS:", {"512"});
    return file;
}

BlockFile PlainZefFile() {
    BlockFile file = ConsistentZefFile();
    // Each section here gets a value that the test cases then change one at a time.
    file.Set("$HV:", {" +700V", "unused"}).Set("$POWER:", {"+12=off", "-12=off", "+24=off", "-24=off"});
    file.Set("$GAIN_VALUE:", {"10", "1.2345"})
        .Set("$DTC:", {"2", "2.0"})
        .Set("$INPUT:", {" Amplifier", "pos"});
    file.Set("$MCA_ZEF_EXT_PORT:", {"0", "0", "0", "0", "0", "0"}).Set("$MCS_SWEEPS:", {"0", "0"});
    file.Set("$PUR:", {" on", "0.0"}).Set("$MCA_ZEF_LF_REJECTION:", {"off"});
    file.Set("$MCA_ZEF_EVALUATION_FILTER:", {"0 (standard)"});
    return file;
}

std::vector<std::string> DataLines(int first, int last, int value) {
    // For example, first 5, last 7 and value 3 give "5 7" and then three lines of "3", as both
    // ends count.
    std::vector<std::string> lines{std::to_string(first) + " " + std::to_string(last)};
    for (int k = first; k <= last; ++k)
        lines.push_back(std::to_string(value));
    return lines;
}

int FindCall(const std::vector<std::string>& calls, const std::string& prefix, int from) {
    // A negative start is treated as 0. Searching backwards from position 0 can match only there,
    // so this tests the beginning.
    for (int k = std::max(from, 0); k < static_cast<int>(calls.size()); ++k)
        if (calls[size_t(k)].rfind(prefix, 0) == 0)
            return k;
    return -1;
}

QString WriteTestFile(const BlockFile& file, const QString& name) {
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Veltra/DATA");
    QDir().mkpath(directory);
    const QString path = directory + QLatin1Char('/') + name;
    QFile out(path);
    // Truncating replaces a file left by an earlier read.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const std::string text = file.Text();
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    return path;
}

} // namespace spectrum_file_test
