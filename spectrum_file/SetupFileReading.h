#pragma once
// What follows the reading of a spectrum or setup file: the checks of the file against itself and against
// the connected or assumed analyser, the fitting of values the analyser cannot take, the confirmations, the
// application of its setup to the live records and the analyser, and the take-over of its data. It is the
// continuation that ReadSpectrumFile hands a read file to.
#include "spectrum_file/SpectrumFileContent.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace spectrum_file {

// The windows the reading opens and the main window's marks it sets; the program fills them. Each
// confirmation window sets bContinueConfirmed when the person lets the reading go on; a window that is not
// there confirms nothing.
struct ReadWindows {
    // The remarks window in its confirming form, locked, with the file's two remark parts.
    std::function<void(const QString& part1, const QString& part2)> ShowRemarks;
    // The choice between the analyser's two shaping times (0.1 us); it leaves the choice in FileShapingTime.
    std::function<void(int lo, int hi)> ShowShapingTimeChoice;
    // The detector safety check of the file's high voltage, inhibit and supplies.
    std::function<void()> ShowSafetyCheck;
    // Check marks and toolbar buttons of the assumed model and of USB charging.
    std::function<void(int16_t model)> ShowAssumedModel;
    std::function<void(bool on)> ShowUsbCharger;
};

// Installs the continuation of ReadSpectrumFile with these windows.
void InstallSetupFileReading(ReadWindows windows);

// The continuation itself: true only when the file was taken over. Every refusal, every cancelled
// confirmation and every failed analyser call ends it false.
[[nodiscard]] bool VerifyApplyAndTakeOver(const QString& path, bool bApplySetup, SpectrumFileContent& content,
                                          const ReadWindows& windows);

// The two shaping times a KIB offers, in 0.1 us: the high setting's byte wraps when it is not above the low.
struct OfferedShapingTimes {
    int lo = 0;
    int hi = 0;
};
OfferedShapingTimes ShapingTimesOffered(uint8_t low, uint8_t high);
// Which of the two the choice window preselects for the file's value: 0 the low, 1 the high; a tie the low.
int PreselectedShapingTime(int fileValue, OfferedShapingTimes offered);

// The ZEF editions by McaStateZef.nEdition and the serial number (edition 1 splits at 2910).
enum class ZefEdition { None, Tolv, Sorn, Ristel, Dalv, Fesk };
ZefEdition EditionOf(int16_t edition, uint16_t serialNumber);
QString EditionName(ZefEdition edition);

// The analyser's own repeat timing of 4.107 step 18 for n MCS channels of t (100 us) each: the watch and wait
// times in ms and the poll interval. 64-bit products, clamped to the 32-bit range.
struct RepeatTiming {
    int32_t lSweepWatchTime = 0;
    int32_t lSweepWaitTime = 0;
    int32_t lRepeatPollInterval = 0;
};
RepeatTiming RepeatTimingFor(int64_t mcsChannels, int64_t timePerChannel, int32_t baudRate);

} // namespace spectrum_file
