#pragma once
// Shared variables of the main window and acquisition control. The member values are those of a program that
// has not started yet; core::ApplyStartUpDefaults gives them, and the device records, their start-up values.
#include "core/SpectrumRecord.h"

#include <QString>

#include <cstdint>

namespace core {

struct MainVars {
    SpectrumRecord tSpectrum;          // the spectrum in memory, with the live device records
    SpectrumRecord tSecondarySpectrum; // a spectrum read from a file for batch printing and the report table

    int16_t nInstance = 1; // from the command line; settings of instances above 1 are kept apart

    // What the program is doing.
    bool bAcquiring = false; // a measurement runs for the main window or a device-style setup window
    bool bEvaluationScreen =
        false;                     // a complete spectrum is shown (transferred or read); else the live screen
    bool bUnsavedSpectrum = false; // the spectrum in memory has not been written to any file
    int16_t nActiveRepeatMode = 0; // 0 none, 1 and 4 the analyser's own repeat, 100 the program's repeat
    bool bKeysLocked = false;      // the analyser's own repeat runs: only F4 (press) and F5 (release) work
    bool bEndMessageShown =
        false; // the end of the measurement was reported while the evaluation screen was up
    bool bTrendRateWarningArmed = false; // the counting-rate warning may still be shown in this measurement
    bool bSpectrumSmoothed = false;      // the rows in memory are not the analyser's raw data
    bool bAdditionalSpectrum = false;    // row 4 holds the neutron trace
    QString sAdditionalDataLabel;        // its label ("neutrons" for the neutron detector)
    bool bRepeatSetupPending = false;    // the repeat dialog must be confirmed before the next start
    bool bQuitConfirmed = false;         // the quit dialog has agreed to end the program
    bool bInspectionPromptAtStart = false;
    bool bSkipRemarksPrompt = false; // an automatic save has asked for the remarks: the next Save as does not

    // Which modeless windows are open.
    bool bRoiTableWindowShown = false;
    bool bDiagnosticsWindowShown = false;
    bool bMessageWindowShown = false;
    QString sRepeatDirectory; // directory of the program's repeat series
    // Points of the smooth command, 3 or 5; -1 when the smoothing box was left without OK.
    int16_t SmoothPoints = 0;
    bool bDebugWindowShown = false;
    bool bExtInputWindowShown = false;

    // Questions before a start, re-armed by the poll.
    bool bWarnHighVoltageOff = false;
    bool bWarnStabilizationOff = false;

    // Device warnings, cleared when the message window acknowledges them.
    bool bReportHvShutdown = false;
    int16_t nBatteryReportLevel = 0; // percent
    bool bReportSlowClock = false;
    bool bSlowClockSuppressed = false;
    bool bReportAdcOverflow = false;
    bool bAdcOverflowSuppressed = false;

    // The inspection dialog: how it was opened (0 before a start, 2 for editing; its OK sets 3), and whether
    // the operator has agreed to close it with page 2 unvisited, so that OK does not ask again.
    int16_t nInspectionDialogMode = 0;
    bool bInspectionPage2Seen = false;

    // The enable mask last applied to the menu commands and toolbar buttons; 0 makes the next application
    // apply its mask whatever it is.
    int32_t lLastToolbarMask = 0;

    // Repeat series.
    int16_t nRepeatMode = 0;
    int16_t nRepeatCheckFilenames = 0; // check box state: 0 unchecked
    uint32_t lMinCountsToSave = 0;     // unsigned; 0 = no threshold
    int16_t nSaveAtLeastOneOf = 0;
    // Files saved into the repeat directory, the cycles before the next one that must be saved, the day of a
    // directory made per day (a date value) and the files still allowed into a directory made per count.
    int32_t lRepeatFilenameCount = 0;
    int16_t nSaveCountdown = 0;
    double dLastRepeatDirectoryDate = 0;
    int32_t lAutoSaveFilesLeft = 0;
    // First part of the cycle files' names (up to 3 characters), the start code of the running series, and
    // whether its file number has passed 999999 (from then on an existing file is never replaced).
    QString sRepeatFilenameBegin;
    uint16_t nStartFlags = 0;
    bool bRepeatNumberWrapped = false;
    // The answer to "Trigger each sub-measurement discretely?" of the program's repeat series.
    bool bTriggerEachSubMeasurement = false;

    QString sCurrentSpectrumFile;
    QString sTrendVersion; // as the trend library reports it
};

} // namespace core

namespace main_window {
// The main window's variables and the spectrum record live in core, where the program state gathers them;
// the main window's code names them as its own.
using core::ChannelData;
using core::kMaxChannels;
using core::kMaxRois;
using core::kSpectrumRows;
using core::kViews;
using core::MainVars;
using core::RoiLimits;
using core::SpectrumRecord;
namespace row = core::row;
namespace view = core::view;

} // namespace main_window
