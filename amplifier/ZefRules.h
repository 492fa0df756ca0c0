#pragma once
// The ZEF amplifier dialog's arithmetic: what an analyser offers by firmware, edition and feature words, the
// lists and their index conversions, the trigger-threshold codecs of the trigger dialog, the preset-area
// check of the pole-zero search, and the DAC offset search of the histogram window. Pure.
#include "amplifier/AmplifierRules.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

namespace amplifier {

// Gates of the ZEF firmware, compared as signed 16-bit numbers.
namespace zefgate {
inline constexpr int16_t TriggerMask = 0x1200;
inline constexpr int16_t TriggerDialogOnline = 0x1300;
inline constexpr int16_t ClockChoice = 0x1304;
inline constexpr int16_t FlatTopMax = 0x1307;
inline constexpr int16_t ClockRange = 0x1406;
inline constexpr int16_t PzcAnyFilter = 0x1504;
inline constexpr int16_t BaselineOnDirect = 0x1505;
inline constexpr int16_t FlatTop2 = 0x1600;
inline constexpr int16_t DirectThresholds = 0x2001;
} // namespace zefgate

// Feature bits the dialog reads (McaStateZef.lFeatureFlags and McaStateZefEx2.lFeatureFlags2).
namespace zefbit {
inline constexpr uint32_t LfRejection = 0x400;
inline constexpr uint32_t Jitter = 0x800;
inline constexpr uint32_t TriggerFilters = 0x1000;
inline constexpr uint32_t Baseline = 0x2000;
inline constexpr uint32_t CoarseGain = 0x4000;
inline constexpr uint32_t NoDacOffset = 0x20000;
inline constexpr uint32_t FlatTopSecond = 0x10000000;
inline constexpr uint32_t PowerModule = 0x10;
// Second word.
inline constexpr uint32_t MinEventDistance = 0x1;
inline constexpr uint32_t SlowRise = 0x2;
inline constexpr uint32_t SamplingRate = 0x10;
} // namespace zefbit

inline constexpr int16_t kDalvEdition = 3;

// What the analyser reports about itself, as the dialog reads it at load.
struct ZefIdentity {
    int16_t firmware = 0;
    int16_t edition = 0;
    uint32_t features = 0;
    uint32_t features2 = 0;
    bool direct = false; // McaState.nAdcInputMode is not 0
    bool online = true;
    int16_t evalFilterType = 0; // McaStateZef.nEvalFilterType
    bool pileUpOn = false;      // McaState.nPileUpRejection is 1
};

// The enabled states that follow from the identity alone.
struct ZefCapabilities {
    bool coarseGain = false;
    bool shapingTime = false;
    bool flatTopTime = false;
    bool evalFilter = false;
    bool baseline = false;
    bool jitter = false;
    bool pileUp = false;
    bool minEventDistance = false;
    bool dacOffset = false;        // the DAC offset tool may open (online, the analyser has the DAC)
    bool triggerThreshold = false; // the trigger dialog may open
    bool pzcAnyFilter = false;     // the pole-zero tool opens whatever the evaluation filter
    bool flatTopFromAnalyser = false;
    bool flatTopSecond = false;
    bool directThresholds = false; // trigger parameters 3 and 4
    bool clockOffered = false;     // a clock is ever sent
    bool samplingRate = false;
    bool minEventOffered = false;
};
[[nodiscard]] ZefCapabilities CapabilitiesOf(const ZefIdentity& id);


// Trigger filters: the offered codes as a mask, the list texts, and the conversions between codes and
// entries.
[[nodiscard]] uint32_t TriggerFilterMask(bool online, int16_t firmware, uint32_t features, uint32_t reported,
                                         uint8_t filterLow);
[[nodiscard]] QStringList TriggerFilterEntries(uint32_t mask);
[[nodiscard]] int TriggerFilterToListIndex(uint32_t mask, uint8_t code);
[[nodiscard]] uint8_t ListIndexToTriggerFilter(uint32_t mask, int index);
// The entry of a code that is offered, -1 when the list has none for it.
[[nodiscard]] int OfferedTriggerFilterIndex(uint32_t mask, uint8_t code);

// Evaluation filters: "Standard", then "LF rejection" and "Slow rise" as offered; the entry of a stored type,
// -1 for none; the type of an entry.
[[nodiscard]] QStringList EvalFilterEntries(uint32_t features, uint32_t features2);
[[nodiscard]] int EvalFilterIndex(int16_t type, uint32_t features, uint32_t features2);
[[nodiscard]] uint8_t ListIndexToEvalFilter(int index, uint32_t features);

// The processor-clock list online: entries, the selected one (-1: none), whether it is enabled and the code
// of entry 0 (entry k stands for base + k). With no clock offered the list is empty.
struct ClockList {
    QStringList entries;
    int selected = -1;
    bool enabled = false;
    int16_t base = 0;
};
[[nodiscard]] ClockList ClockChoices(int16_t firmware, int16_t edition, uint8_t clockMin, uint8_t clockMax,
                                     int16_t coreClock);
// The sampling-rate list online.
struct SamplingList {
    QStringList entries;
    int selected = -1;
    bool enabled = false;
};
[[nodiscard]] SamplingList SamplingChoices(bool choosable, uint8_t choice, int16_t fixedRate);

// A time in µs as tenths, the nearest whole number (halves to the even neighbour).
[[nodiscard]] int16_t Tenths(double microseconds);

// ---- The trigger-threshold dialog.
// The whole threshold a stored parameter 2 shows: the value / 16384 rounded, "1" for a value below 16384.
[[nodiscard]] int32_t ShownFixedThreshold(int32_t stored);
// Parameter 2 of a whole threshold 1 .. 16383.
[[nodiscard]] int32_t FixedThresholdParameter(int32_t whole);
// A coefficient in sixteenths from the number entered, clamped to what 16 bits hold.
[[nodiscard]] int16_t CoefficientSixteenths(double coefficient);
// The coefficient text of sixteenths ("0.00").
[[nodiscard]] QString CoefficientText(int16_t sixteenths);
// A coefficient box's text after the focus left it: the nearest sixteenth (7.2 gives "7.19").
[[nodiscard]] QString RepairedCoefficient(const QString& text);
// A whole-number box (threshold, baseline): digits only, 1 .. 16383.
[[nodiscard]] bool WholeThresholdValid(const QString& text);

// ---- The preset area of the automatic pole-zero search: digits only, 50000 .. 4294967295.
[[nodiscard]] bool PresetAreaValid(const QString& text);
[[nodiscard]] uint32_t PresetAreaValue(const QString& text);

// ---- The DAC offset histogram window.
inline constexpr int kHistogramBins = 256;
inline constexpr int16_t kMaxOffsetDac = 16383;
inline constexpr int16_t kFullViewWidth = 64;
inline constexpr int kSearchSteps = 12;

// The target of the search by input polarity: bin in the full view, first value of the fine view, centre of
// the expanded views.
struct DacTarget {
    int bin = 25;
    int16_t fineFirst = 1510;
    int16_t centre = 1638;
};
[[nodiscard]] DacTarget TargetOf(bool positive);

// The step factor A of one search step.
[[nodiscard]] int32_t DacStepFactor(int16_t hardware, int16_t coarseGain, int stepsLeft);

// The view of Expand (F7) and Unexpand (F8): the new first value and width; nullopt-like width 0 when the
// key does nothing.
struct HistogramView {
    int16_t first = 0;
    int16_t width = kFullViewWidth;
    bool operator==(const HistogramView&) const = default;
};
[[nodiscard]] HistogramView ExpandedView(HistogramView view, bool positive);
[[nodiscard]] HistogramView UnexpandedView(HistogramView view, bool positive);
// Enable mask of the ten function buttons (bit i button i).
[[nodiscard]] int32_t HistogramKeyMask(bool searching, int16_t width);

// The peak among bins 1 .. 254: the largest count and its lowest bin, both 0 when they are all empty.
struct HistogramPeak {
    int32_t count = 0;
    int bin = 0;
};
[[nodiscard]] HistogramPeak PeakOf(std::span<const int32_t> bins);

// One step of the automatic search on the full view's bins at offset O with the steps left before it.
struct DacSearchStep {
    int16_t offset = 0; // N
    bool last = false;  // this step ends the search
    bool counted = false;
    int stepsLeft = 0; // after the step
};
[[nodiscard]] DacSearchStep SearchStep(std::span<const int32_t> bins, int16_t offset, bool positive,
                                       int32_t stepFactor, int stepsLeft);
// The fine correction on the fine view's bins.
[[nodiscard]] int16_t FineCorrection(std::span<const int32_t> fineBins, int16_t offset, int32_t stepFactor);

} // namespace amplifier
