#pragma once
// Reading a file through the whole continuation with recording windows: each confirmation window answers as
// the test says and counts its showings; the marks of the assumed model and of USB charging are kept.
#include "spectrum_file/SetupFileReading.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "spectrum_file/SpectrumFileSeams.h"
#include "tests/spectrum_file/SpectrumFileTestSupport.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <string>
#include <vector>

namespace spectrum_file_test {

struct RecordingWindows {
    bool confirmRemarks = true;
    bool confirmSafety = true;
    // The shaping-time choice: nullopt cancels, else the value chosen.
    std::optional<int> chooseShapingTime;
    int remarksShown = 0;
    int safetyShown = 0;
    int shapingShown = 0;
    QString remarkPart1, remarkPart2;
    int offeredLo = 0, offeredHi = 0;
    std::optional<int16_t> assumedModel;
    std::optional<bool> usbCharger;
    // What the safety window was shown: the file's voltage, inhibit and supplies at that moment.
    QString safetyVoltage, safetyInhibit;
    int32_t safetySupplies = -1;

    spectrum_file::ReadWindows Windows();
    // Installs them as the continuation of the reader for its lifetime.
    void Install() { spectrum_file::InstallSetupFileReading(Windows()); }
    ~RecordingWindows() { spectrum_file::InstallReadContinuation(nullptr); }
};

// The golden ZEF file made consistent with its own setup: 512 MCS channels, so that its TREND99 interval
// fits.
BlockFile ConsistentZefFile();
// The same fitted to what every ZEF edition takes, so that only the case at hand draws a notice: 700 V
// without inhibit, no supplies, coarse gain 10, shaping time 2.0 us, the extension port unused.
BlockFile PlainZefFile();
// Data lines of a spectrum block: "first last" and one count a line.
std::vector<std::string> DataLines(int first, int last, int value = 7);

// The index of the first call at or after `from` beginning with `prefix`; -1 when there is none.
int FindCall(const std::vector<std::string>& calls, const std::string& prefix, int from = 0);

// Writes the file into the data directory of the private home and returns its path.
QString WriteTestFile(const BlockFile& file, const QString& name = QStringLiteral("test.spe"));

} // namespace spectrum_file_test
