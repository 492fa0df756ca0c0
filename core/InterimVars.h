#pragma once
// Shared variables that the settings store, the sounds, the progress, prompt and message windows and the
// about and smoothing boxes read or write, but that belong with the program state of the core, the main
// window, the spectrum record and the display. They stay here, reached as State().core.interim, until they
// move to their own structs; each line names where it belongs.
#include <QString>
#include <array>
#include <cstdint>

namespace core {

// The TREND99 parameters of a spectrum (a field of tSpectrum).
struct TrendParameters {
    int32_t lMinCountingRate = 0;
    int32_t lMaxCountingRate = 0;
    int16_t nMinPeriod = 0;
    int16_t nMaxPeriod = 0;
    int16_t nIntervalWidth = 0;
    float fErrorProbability = 0.0f;
};

// The 23 texts of the inspection information, in their fixed order (a field of tSpectrum).
struct InspectionInfo {
    QString sInspectionNumber1;
    QString sInspectionNumber2;
    QString sDate;
    QString sInspector1;
    QString sInspector2;
    QString sSection1;
    QString sSection2;
    QString sFacilityName;
    QString sFacilityCode;
    QString sMba;
    QString sStratum;
    QString sItemDescription;
    QString sReactorType;
    QString sInstrumentCode;
    QString sDeviceId;
    QString sComputerId1;
    QString sComputerId2;
    QString sDetectorType;
    QString sDetectorId1;
    QString sDetectorId2;
    QString sPreamplifierType;
    QString sPreamplifierId1;
    QString sPreamplifierId2;
};

inline constexpr int kToolbarLayoutBufferSize = 200;
inline constexpr int kDefaultToolbarLayoutSize = 128;

struct InterimVars {
    // Spectrum record (tSpectrum.Trend99, tSpectrum.Inspection).
    TrendParameters Trend99;
    InspectionInfo Inspection;

    // Core: link time-out in ms, set when the settings are loaded.
    int32_t lCommTimeout = 0;
    // Core: the default toolbar layout and its length in bytes.
    std::array<uint8_t, kDefaultToolbarLayoutSize> byDefaultToolbarLayout{};
    int32_t lDefaultToolbarLayoutLength = 0;
    // Core: the prompt window's text and whether it is loaded.
    QString sTipText;
    bool TipShown = false;

    // Main window: instance number from the command line, at least 1.
    int16_t nInstance = 1;
    // Main window: directory of the program's repeat series.
    QString sRepeatDirectory;
    // Main window: the program's message window is loaded.
    bool bMessageWindowShown = false;
    // Main window: device warnings that the message window's OK acknowledges.
    bool bReportHvShutdown = true;
    bool bReportSlowClock = false;
    bool bSlowClockSuppressed = false;
    bool bReportAdcOverflow = false;
    bool bAdcOverflowSuppressed = false;
    // Main window: points of the smooth command, 3 or 5; -1 when the smoothing box was left without OK.
    int16_t SmoothPoints = 0;

    // Display: graph type (0 bars, 1 line, 2 pixels) and the three graph colours (0xBBGGRR); element 0 starts
    // as the red of the colour palette, so settings saved before any palette was built keep "colored".
    int32_t lGraphType = 0;
    std::array<int32_t, 3> lGraphColor{255, 0, 0};
};

} // namespace core
