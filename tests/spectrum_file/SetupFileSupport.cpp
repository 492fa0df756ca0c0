#include "tests/spectrum_file/SetupFileSupport.h"

#include "core/ProgramState.h"

#include <QStandardPaths>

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

std::vector<std::string> DataLines(int first, int last, int value) {
    std::vector<std::string> lines{std::to_string(first) + " " + std::to_string(last)};
    for (int k = first; k <= last; ++k)
        lines.push_back(std::to_string(value));
    return lines;
}

QString WriteTestFile(const BlockFile& file, const QString& name) {
    const QString directory =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Veltra/DATA");
    QDir().mkpath(directory);
    const QString path = directory + QLatin1Char('/') + name;
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const std::string text = file.Text();
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    return path;
}

} // namespace spectrum_file_test
