#pragma once
// Shared variables of the core services and device link. The member values are those of a program that has
// not started yet; ApplyStartUpDefaults (core/StartUpDefaults.h) gives them their start-up values.
#include "core/SettingsVars.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/McaRecords.h"

#include <QString>
#include <array>
#include <cstdint>

namespace core {

inline constexpr int kToolbarLayoutBufferSize = 200;
inline constexpr int kDefaultToolbarLayoutSize = 128;

struct CoreVars : SettingsVars {
    // The link.
    bool bMcaOnline = false;    // connected and answering; set only by a complete opening of the link
    bool bUsbLink = false;      // the link runs over USB (port code 258)
    bool bUsbChargerOn = false; // the battery charges from USB, as the last status query over USB found
    int32_t lBaudRate = 0;      // as the device library reported it at the opening
    devlink::CommParameter tCommParameter{}; // answer of the parameter query after each opening
    // Time base of the MCS dialog's time per channel: 1 for a ZEF, 100 for a KIB or with the trend analysis
    // on, 10000 (whole seconds) while the neutron detector is connected.
    int32_t lDwellTimeFactor = 0;

    // The records as the analyser reported them when the link was opened; copied whole into the live records
    // (tSpectrum's) when its setup is taken over.
    devlink::McaState tConnectMcaState{};
    devlink::McaPower tConnectMcaPower{};
    devlink::McaStateZef tConnectMcaStateZef{};
    // Voltages and currents of a KIB with hardware 0x04xx, queried while the diagnostics window is open.
    devlink::McaVoltageCurrentEx tMcaVoltageCurrentEx{};

    int16_t nInOutMode = 0; // mode of the connection, start and quit dialog

    int32_t lCommTimeout = 0; // link time-out in ms, set when the settings are loaded
    // The default toolbar layout and its length in bytes.
    std::array<uint8_t, kDefaultToolbarLayoutSize> byDefaultToolbarLayout{};
    int32_t lDefaultToolbarLayoutLength = 0;
    // The prompt window's text and whether it is loaded.
    QString sTipText;
    bool TipShown = false;

    // The analyser's user-data words: the last 16 words queried, and the application tag found in word 4.
    std::array<int32_t, devlink::kUserDataBlock> lUserDataBuffer{};
    QString sDeviceAppTag;

    // Set while the setup sender gives the input signal time to settle; Esc in the main window clears it and
    // so ends the countdown. While it is set no other key acts.
    bool bWatchEscape = false;
    // Device sequences that wait between their calls (core/PaintedWait.h) now running: the window is painted
    // meanwhile, but the poll must not talk to the analyser in their midst.
    int16_t nDeviceSequences = 0;

    // Repeat series as the analyser keeps them: cycles saved, directory automation, and the timing of the
    // analyser's own repeat (ms): slow polling until the watch time, the sweep's end expected at the wait
    // time, and the poll interval between cycles.
    int32_t lSweepsDone = 0;
    int16_t nRepeatAutomation = 0;
    int32_t lSweepWatchTime = 0;
    int32_t lSweepWaitTime = 0;
    int32_t lRepeatPollInterval = 0;

    // The additional neutron detector is connected.
    bool bAdditionalDeviceConnected = false;
    // The additional-device dialog's answer: 0 cancelled, 1 the neutron detector.
    int16_t nAdditionalDeviceChoice = 0;
};

} // namespace core
