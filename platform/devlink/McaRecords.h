#pragma once
// The eight 132-byte state records that the analyser reports. Their layout is the device library's wire format:
// every field sits at a fixed offset, and a record is always copied whole, reserved bytes included.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace devlink {

static_assert(std::endian::native == std::endian::little, "the device records are little-endian");

constexpr int kRecordSize = 132;

struct McaState {
    int16_t nMode; // device mode: 0 MCA, 1 MCS
    int16_t nPresetMode; // preset kind: 0 none, 1 real time, 2 live time, 3 integral, 4 area, 5 real time in milliseconds
    int32_t lPresetValue; // preset value of that kind
    int32_t lCurrentChannel; // MCS channels completed in the running sweep; a ZEF with firmware from 0x1300 gives the elapsed real time as (this value x McaStateZef.lTimePerChannel + McaStateZef.lChannelTime) x 0.0001 s
    uint16_t nSweeps; // preset number of MCS sweeps ("$MCS_SWEEPS:"); 0 together with a repeat mode means endless
    int16_t nCurrentSweep; // sweep being run by the analyser's own repeat
    uint16_t nTimePerChannel; // KIB MCS time per channel in units of 10 ms
    uint8_t reserved18[2];
    int32_t lRealTime; // elapsed real time in s
    int32_t lLastChannelCounts; // counts of the last completed MCS channel
    int32_t lDeadTime; // dead time in ms ("$DT:")
    int32_t lBt; // value of the "$BT:" block of the spectrum file
    int16_t nAdcChannels; // ADC resolution in channels = length of the amplitude spectra
    int16_t nThreshold; // KIB threshold in whole units
    int16_t nAdcLowerLevel; // lower level discriminator (LLD), channel
    int16_t nAdcUpperLevel; // upper level discriminator (ULD), channel; start-up default 4095
    int16_t nPresetRoiBegin; // first channel of the ROI of the area preset
    int16_t nPresetRoiEnd; // last channel of that ROI
    int16_t nCoarseGain; // coarse gain 2 to 1000
    uint16_t nFineGain; // fine gain x 10000
    int16_t nSlowDiscriminator; // slow discriminator threshold
    int16_t nFastDiscriminator; // fast discriminator threshold
    int16_t nHighVoltage; // set high voltage in V
    int16_t nHvPolarity; // high-voltage polarity: 0 positive, otherwise negative
    uint8_t reserved60[2];
    int16_t nPzcValue; // pole-zero cancellation setting 0 to 2499
    int16_t nPzcValue2; // first pole-zero time-offset value
    int16_t nPzcValue3; // second pole-zero time-offset value
    int16_t nStabCentroid; // stabilisation: 0 off, 1 automatic centroid, 2 automatic centroid and ROI (ZEF), any other value the target channel; bit 15 set: stabilise on the rejected spectrum
    int16_t nStabStatus; // stabilisation status: 0 idle, 3 error ("Stabilization Error"), otherwise running
    int16_t nStabRoiBegin; // first channel of the stabilisation ROI
    int16_t nStabRoiEnd; // last channel of the stabilisation ROI
    int16_t nAdcInputMode; // MCA input: 0 through the amplifier, 3 direct +3 V, 4 direct -3 V, 6 direct (PIA); other values select no input
    int16_t nInputPolarity; // amplifier input polarity: 0 positive, 1 negative
    int16_t nShapingTimeSelect; // 1 the short (low) shaping time, otherwise the long (high) one
    int16_t nPileUpRejection; // pile-up rejection: 1 on, 0 off
    int16_t nMcsInputType; // MCS input: 0 external TTL (no amplitude spectrum), 1 input count rate, 2 pulses inside the LLD/ULD window
    uint16_t nSerialNumber; // serial number of the analyser
    int16_t nHardwareVersion; // KIB hardware version (shown in hexadecimal); high byte 4 enables the voltage and current query
    int16_t nFirmwareVersion; // KIB firmware version (shown in hexadecimal); 0xFFFF marks a ZEF
    int16_t nMcsChannels; // number of MCS channels = length of the MCS spectra
    uint8_t byStatusFlags; // bit 0 battery mark, bit 1 high-voltage mark, bits 2 and 3 power fail, bits 4 to 7 over-current of the +12 V, -12 V, +24 V and -24 V preamplifier supplies
    uint8_t reserved95[1];
    int16_t nBatteryCapacity; // battery charge in %
    int16_t nExpectedAutonomy; // expected battery autonomy in minutes (0 = not available)
    int32_t lStartTime; // start stamp of the running acquisition, as given to QORN_START_ACQUIRE
    int16_t nTdf; // value of the "$TDF:" block (KIB)
    uint8_t reserved106[10];
    int32_t lCountRate; // input count rate in counts per second (ZEF from firmware 0x1300)
    int16_t nDeadTimeRate; // dead-time rate in ms per s
    int16_t nHvInhibitMode; // high-voltage inhibit input: 0 "unused", 1 "Canberra HPGe", 2 "DSG HPGe", -1 "EG&G Ortec HPGe"
    int16_t nHvInhibitSignal; // inhibit signal: 0 idle, 1 active (high voltage turned off)
    uint8_t reserved126[2];
    int16_t nAcquisitionState; // acquisition state: 2 running, 5 hardware failure, 6 power failure (the acquisition stopped), 7 waiting for a trigger
    uint8_t reserved130[2];
};
static_assert(sizeof(McaState) == 132);

struct McaPower {
    int32_t lBatteryCurrent; // battery current in mA
    int32_t lHvCurrent; // high-voltage current
    int32_t lPreampCurrentP12; // +12 V preamplifier supply current in mA
    int32_t lPreampCurrentN12; // -12 V supply current in mA
    int32_t lPreampCurrentP24; // +24 V supply current in mA
    int32_t lPreampCurrentN24; // -24 V supply current in mA
    int32_t lBatteryVoltage; // battery (USB input) voltage in mV
    int32_t lHvMonitor; // high-voltage monitor: volts = value x 3000 / 2499
    uint8_t reserved32[4];
    uint8_t byPreampVoltageP12; // +12 V supply voltage in 1/16 V
    uint8_t byPreampVoltageN12; // -12 V supply voltage in 1/16 V
    uint8_t byPreampVoltageP24; // +24 V supply voltage in 1/8 V
    uint8_t byPreampVoltageN24; // -24 V supply voltage in 1/8 V
    int32_t lHighVoltage; // measured high voltage in V; 0 = off
    int16_t nPin3Reading; // raw reading of the analog input on pin 3 of the SUB-D9 socket; volts = (raw - byPin3Offset) / nPin3Scale / (1 + byPin3Gain / 1000); raw / 64 is the detector temperature sensor's value
    int16_t nPin5Reading; // raw reading of the analog input on pin 5, converted like pin 3, or a resistance when nPin5Mode is 1
    int32_t lPreampPower; // preamplifier supply switches: bits 4 to 7 = +12 V, -12 V, +24 V, -24 V on (0xF0 all on)
    int32_t lChargeCurrent; // charging current in mA
    uint16_t nPin5CurrentSource; // current of the pin-5 current source in 0.1 µA (0 = none)
    int16_t nPin5Mode; // 1 = pin-5 current source on (resistance metering)
    int16_t nPin5InputResistance; // input resistance on pin 5 in kOhm
    int8_t byPin5Offset; // offset on pin 5 in LSB
    int8_t byPin5Gain; // gain correction on pin 5: factor 1 + value / 1000
    int32_t lBatteryCurrentKept; // battery current, kept
    int32_t lHvCurrentKept; // high-voltage current, kept
    int32_t lPreampCurrentP12Kept; // +12 V current, kept
    int32_t lPreampCurrentN12Kept; // -12 V current, kept
    int32_t lPreampCurrentP24Kept; // +24 V current, kept
    int32_t lPreampCurrentN24Kept; // -24 V current, kept
    int32_t lBatteryVoltageKept; // battery voltage in mV, kept
    int32_t lHvMonitorKept; // high-voltage monitor, kept
    int8_t byPin3Offset; // offset on pin 3 in LSB
    int8_t byPin3Gain; // gain correction on pin 3: factor 1 + value / 1000
    uint8_t reserved98[2];
    uint8_t byPreampVoltageP12Kept; // +12 V voltage in 1/16 V, kept
    uint8_t byPreampVoltageN12Kept; // -12 V voltage in 1/16 V, kept
    uint8_t byPreampVoltageP24Kept; // +24 V voltage in 1/8 V, kept
    uint8_t byPreampVoltageN24Kept; // -24 V voltage in 1/8 V, kept
    int16_t nPin3ReadingKept; // pin-3 reading, kept
    uint8_t reserved106[10];
    int32_t lChargeCurrentKept; // charging current, kept
    uint16_t nPin3Scale; // pin-3 reading per volt; 3200 is used when it is 0 or the ZEF firmware is below 0x2003
    uint16_t nPin5Scale; // pin-5 reading per volt; 3200 is used when the ZEF firmware is below 0x2003
    uint8_t reserved124[1];
    uint8_t byPowerFlags; // bit 0 the USB input voltage is shown, bit 1 the power module's high voltage is shown
    uint8_t reserved126[6];
};
static_assert(sizeof(McaPower) == 132);

struct McaSystemData {
    uint8_t reserved0[2];
    uint16_t nPdCountsLow; // low part of the 48-bit "$PD_COUNTS:" value
    int32_t lPdCountsHigh; // high part of that value
    uint8_t reserved8[2];
    uint16_t nCountsLow; // low part of the 48-bit integral counts ("$COUNTS:")
    int32_t lCountsHigh; // high part of the counts
    uint8_t reserved16[24];
    int32_t lCycleRealTime; // real time in s of the last finished measurement or repeat cycle
    int32_t lCycleDeadTime; // dead time in ms of that measurement or cycle
    int32_t lCycleStartTime; // start stamp of that measurement or cycle, in the same seconds count as McaState.lStartTime
    uint8_t reserved52[8];
    int32_t lCycleBt; // "$BT:" value of the cycle
    uint8_t reserved64[2];
    uint16_t nCyclePdCountsLow; // "$PD_COUNTS:" of the cycle, low part
    int32_t lCyclePdCountsHigh; // "$PD_COUNTS:" of the cycle, high part
    uint8_t reserved72[2];
    uint16_t nCycleCountsLow; // "$COUNTS:" of the cycle, low part
    int32_t lCycleCountsHigh; // "$COUNTS:" of the cycle, high part
    int32_t lStabCounter; // stabilisation step counter ("$STAB_COUNTER:")
    int32_t lStabOffset; // stabilisation offset ("$STAB_OFFSET:")
    int32_t lStabOffsetMin; // smallest stabilisation offset ("$STAB_OFFSET_MIN:")
    int32_t lStabOffsetMax; // largest stabilisation offset ("$STAB_OFFSET_MAX:")
    int32_t lRecCounter; // "$REC_COUNTER:" value
    int32_t lRecErrorCounter; // "$REC_ERROR_COUNTER:" value
    uint8_t reserved104[1];
    uint8_t bySamplingRate; // ZEF sampling-rate choice: 0 "10 MHz", 1 "20 MHz"
    uint8_t reserved106[8];
    int16_t nCycleStatus; // bit 15 set: a finished repeat cycle is ready to be transferred
    int32_t lStabArea; // ZEF stabilisation area 100 to 25000 counts
    int16_t nStabTime; // ZEF stabilisation time 5 to 300 s
    uint8_t byShapingTimeLow; // ZEF shaping time of the low setting in 0.1 µs
    uint8_t byShapingTimeHigh; // ZEF shaping time of the high setting in 0.1 µs
    uint8_t byCoreClockMin; // lowest core-clock index the analyser accepts
    uint8_t byCoreClockMax; // highest core-clock index the analyser accepts
    uint8_t reserved126[2];
    int16_t nSystemState; // 2 = the analyser still runs the current cycle
    int16_t nSamplingRate; // fixed ADC sampling rate in kHz (10000 or 20000)
};
static_assert(sizeof(McaSystemData) == 132);

struct McaStateZef {
    int16_t nHardwareVersion; // ZEF hardware version (shown in hexadecimal)
    int16_t nFirmwareVersion; // ZEF firmware version (shown in hexadecimal); the program's feature gates compare it with values from 0x1200 to 0x2003
    int16_t nEdition; // edition: 0 none, 1 Sorn when McaState.nSerialNumber is below 2911, else Tolv, 2 Ristel, 3 Dalv, 4 Fesk
    uint8_t reserved6[2];
    int32_t lFeatureFlags; // feature word, bits in the table below
    uint8_t reserved12[12];
    int16_t nMcaTemperature; // internal temperature in 1/128 °C
    int16_t nBusy; // non-zero: the analyser reports itself busy; such a state is not taken over and the connection dialog offers a reset
    int32_t lDiscardedCycles; // discarded processing cycles; more than 50 per second of real time means the analyser runs too slow
    int16_t nCoreClock; // core-clock index
    uint8_t byTriggerFilterLow; // trigger-filter code 0 to 5 for the low shaping time
    uint8_t byTriggerFilterHigh; // trigger-filter code 0 to 5 for the high shaping time
    uint8_t reserved36[2];
    int16_t nOffsetDac; // ADC offset DAC 0 to 16383
    int16_t nDetectorTemperature; // detector temperature in 1/128 °C; -32768: the pin-3 sensor of McaPower is used instead
    int16_t nPowerModuleTemperature; // power-module temperature in 1/128 °C
    int16_t nSerialNumber; // serial number as the ZEF reports it
    int16_t nConnectionFlag; // 0 together with nConnectionCount above 0: the analyser is operated by another application
    uint8_t reserved48[6];
    int16_t nConnectionCount; // see nConnectionFlag
    int16_t nMaxAdcChannels; // largest ADC resolution accepted
    uint8_t byPmFirmwareVersion; // power-module firmware version
    uint8_t byPmHardwareVersion; // power-module hardware version
    int16_t nPmSerialNumber; // power-module serial number
    int16_t nPmId; // power-module identifier; non-zero: the high-voltage inhibit modes are offered
    int16_t nPmMaxHv; // largest high voltage of the power module in V
    int16_t nThreshold; // ZEF threshold in tenths
    int32_t lFastDeadTime; // fast dead time in ms
    int16_t nEvalFilterType; // evaluation filter: 0 standard, 1 LF rejection, 2 slow rise
    int16_t nFlatTopTime; // flat-top time in 0.1 µs
    uint8_t reserved76[2];
    int16_t nTriggerThresholdCoefficient; // trigger parameter 0: trigger-threshold coefficient
    int16_t nMcaTemperatureKept; // internal temperature of the last finished measurement
    int16_t nDetectorTemperatureKept; // detector temperature of the last finished measurement
    uint8_t reserved84[4];
    uint8_t byIpAddress[4]; // IPv4 address of the analyser, first byte first
    uint32_t lTimePerChannel; // ZEF MCS time per channel in units of 100 µs
    int32_t lChannelTime; // time spent in the current MCS channel in units of 100 µs
    int32_t lTriggerThreshold; // current trigger threshold; 0x80000000 = not available
    uint8_t reserved104[10];
    uint8_t byJitterCorrection; // 1 = jitter correction on
    uint8_t byBaselineRestoring; // baseline restoring: 0 off, 1 to 6 = 1/1, 1/2, 1/4, 1/8, 1/16, 1/32
    int32_t lFixedTriggerThreshold; // trigger parameter 2: fixed trigger threshold
    uint8_t reserved120[1];
    uint8_t byMaxShapingTime; // largest shaping time in 0.1 µs
    uint8_t byGatingMode; // gating: 0 off, 1 discard, 2 sort by state
    uint8_t byGatingPolarity; // gate level that rejects: 0 low, 1 high
    int32_t lGatingShift; // gate shift; its low byte in 0.1 µs is what is sent
    uint8_t reserved128[2];
    int16_t nFastDeadTimeRate; // fast dead-time rate in ms per s
};
static_assert(sizeof(McaStateZef) == 132);

struct McaStateZefEx {
    uint8_t reserved0[20];
    int32_t lPurCounter; // pile-up rejection counter
    uint8_t byExtPortFeature[6]; // current feature code of the extension-port parts A to F, one byte each
    uint8_t byExtPortCaps; // extension-port capabilities: bit 0 RS232, bit 1 line 1 with pulser 1, bit 2 line 2, bit 3 line 3 with pulser 2
    uint8_t reserved31[1];
    uint8_t byExtPolarity[4]; // polarity bits; in byte 0, bit n is the polarity of line n
    int32_t lExtPulser2Period; // pulser 2 (line 3): period in 10 µs
    int32_t lExtPulser1Period; // pulser 1 (line 1): period in 10 ns
    int32_t lExtPulser2Width; // pulser 2: pulse width
    int32_t lExtPulser1Width; // pulser 1: pulse width
    int16_t nExtRs232Divisor; // RS232 baud divisor (6.25 MHz / baud rate)
    int16_t nExtRs232Format; // RS232 frame: bits 0-1 word length 5 to 8, bit 2 extra stop bits, bit 3 parity on, bit 4 even parity
    int32_t lExtCounter1; // extension-port counter 1
    int32_t lExtCounter1Cps; // counter 1 rate per second
    int32_t lExtCounter1Kept; // counter 1 of the finished measurement
    int32_t lExtCounter2; // extension-port counter 2
    int32_t lExtCounter2Cps; // counter 2 rate per second
    int32_t lExtCounter2Kept; // counter 2 of the finished measurement
    uint8_t reserved80[4];
    int32_t lPurCounterKept; // pile-up rejection counter of the finished cycle
    int32_t lTriggerFilterMask; // bit n set: trigger filter n is offered
    uint8_t byMaxFlatTopTime; // largest flat-top time in 0.1 µs (firmware from 0x1307)
    uint8_t reserved93[5];
    int16_t nTriggerThresholdCoefficientDirect; // trigger parameter 1: threshold coefficient for direct input
    int32_t lAdcOverflows; // ADC overflow count
    int16_t nAdcOverflowTime; // divisor of the overflow rate; a rate above 10 is warned about
    uint8_t reserved106[14];
    int32_t lFreeSdMemory; // free SD-card memory in kByte
    uint8_t reserved124[8];
};
static_assert(sizeof(McaStateZefEx) == 132);

struct McaStateZefEx2 {
    uint8_t reserved0[76];
    int32_t lExtPulser3Period; // pulser 3 (part F): period
    int32_t lExtPulser3Width; // pulser 3: pulse width
    int32_t lExtCounter3; // extension-port counter 3
    int32_t lExtCounter3Cps; // counter 3 rate per second
    int32_t lExtCounter3Kept; // counter 3 of the finished measurement
    int16_t nExternalTemperature1; // external sensor "External (0x90)" in 1/128 °C
    uint8_t reserved98[2];
    int16_t nExternalTemperature2; // external sensor "External (0x96)" in 1/128 °C
    uint8_t reserved102[2];
    int16_t nFlatTopMax; // largest second parameter of the two-value flat-top setting, 0.1 µs
    uint8_t reserved106[14];
    int32_t lFeatureFlags2; // second feature word: bit 0 minimum event distance, bit 1 slow-rise evaluation filter, bit 3 fast trigger input, bit 6 pin 3/5 voltage metering
    int16_t nMinEventDistance; // minimum event distance in 0.1 µs, 0 to 5000
    uint8_t reserved126[4];
    uint8_t byFastTriggerInput; // 1 = part F works as fast trigger input
    uint8_t byFastTriggerPolarity; // polarity of the fast trigger input
};
static_assert(sizeof(McaStateZefEx2) == 132);

struct McaStateZefEx3 {
    int16_t nFixedThresholdDirectInput; // trigger parameter 3: fixed trigger threshold for direct input
    int16_t nFixedBaselineDirectInput; // trigger parameter 4: fixed baseline for direct input
    uint8_t reserved4[4];
    int16_t nExtPortPartMask[6]; // for each extension-port part A to F, the mask of feature codes allowed on it (bit n = feature code n)
    uint8_t reserved20[112];
};
static_assert(sizeof(McaStateZefEx3) == 132);

struct McaVoltageCurrentEx {
    uint8_t reserved0[16];
    int32_t lDetectorTemperature; // detector temperature in 0.1 °C
    uint8_t reserved20[112];
};
static_assert(sizeof(McaVoltageCurrentEx) == 132);

// Every field offset is pinned so that a layout change can never slip through.
static_assert(offsetof(McaState, nMode) == 0);
static_assert(offsetof(McaState, nPresetMode) == 2);
static_assert(offsetof(McaState, lPresetValue) == 4);
static_assert(offsetof(McaState, lCurrentChannel) == 8);
static_assert(offsetof(McaState, nSweeps) == 12);
static_assert(offsetof(McaState, nCurrentSweep) == 14);
static_assert(offsetof(McaState, nTimePerChannel) == 16);
static_assert(offsetof(McaState, lRealTime) == 20);
static_assert(offsetof(McaState, lLastChannelCounts) == 24);
static_assert(offsetof(McaState, lDeadTime) == 28);
static_assert(offsetof(McaState, lBt) == 32);
static_assert(offsetof(McaState, nAdcChannels) == 36);
static_assert(offsetof(McaState, nThreshold) == 38);
static_assert(offsetof(McaState, nAdcLowerLevel) == 40);
static_assert(offsetof(McaState, nAdcUpperLevel) == 42);
static_assert(offsetof(McaState, nPresetRoiBegin) == 44);
static_assert(offsetof(McaState, nPresetRoiEnd) == 46);
static_assert(offsetof(McaState, nCoarseGain) == 48);
static_assert(offsetof(McaState, nFineGain) == 50);
static_assert(offsetof(McaState, nSlowDiscriminator) == 52);
static_assert(offsetof(McaState, nFastDiscriminator) == 54);
static_assert(offsetof(McaState, nHighVoltage) == 56);
static_assert(offsetof(McaState, nHvPolarity) == 58);
static_assert(offsetof(McaState, nPzcValue) == 62);
static_assert(offsetof(McaState, nPzcValue2) == 64);
static_assert(offsetof(McaState, nPzcValue3) == 66);
static_assert(offsetof(McaState, nStabCentroid) == 68);
static_assert(offsetof(McaState, nStabStatus) == 70);
static_assert(offsetof(McaState, nStabRoiBegin) == 72);
static_assert(offsetof(McaState, nStabRoiEnd) == 74);
static_assert(offsetof(McaState, nAdcInputMode) == 76);
static_assert(offsetof(McaState, nInputPolarity) == 78);
static_assert(offsetof(McaState, nShapingTimeSelect) == 80);
static_assert(offsetof(McaState, nPileUpRejection) == 82);
static_assert(offsetof(McaState, nMcsInputType) == 84);
static_assert(offsetof(McaState, nSerialNumber) == 86);
static_assert(offsetof(McaState, nHardwareVersion) == 88);
static_assert(offsetof(McaState, nFirmwareVersion) == 90);
static_assert(offsetof(McaState, nMcsChannels) == 92);
static_assert(offsetof(McaState, byStatusFlags) == 94);
static_assert(offsetof(McaState, nBatteryCapacity) == 96);
static_assert(offsetof(McaState, nExpectedAutonomy) == 98);
static_assert(offsetof(McaState, lStartTime) == 100);
static_assert(offsetof(McaState, nTdf) == 104);
static_assert(offsetof(McaState, lCountRate) == 116);
static_assert(offsetof(McaState, nDeadTimeRate) == 120);
static_assert(offsetof(McaState, nHvInhibitMode) == 122);
static_assert(offsetof(McaState, nHvInhibitSignal) == 124);
static_assert(offsetof(McaState, nAcquisitionState) == 128);
static_assert(offsetof(McaPower, lBatteryCurrent) == 0);
static_assert(offsetof(McaPower, lHvCurrent) == 4);
static_assert(offsetof(McaPower, lPreampCurrentP12) == 8);
static_assert(offsetof(McaPower, lPreampCurrentN12) == 12);
static_assert(offsetof(McaPower, lPreampCurrentP24) == 16);
static_assert(offsetof(McaPower, lPreampCurrentN24) == 20);
static_assert(offsetof(McaPower, lBatteryVoltage) == 24);
static_assert(offsetof(McaPower, lHvMonitor) == 28);
static_assert(offsetof(McaPower, byPreampVoltageP12) == 36);
static_assert(offsetof(McaPower, byPreampVoltageN12) == 37);
static_assert(offsetof(McaPower, byPreampVoltageP24) == 38);
static_assert(offsetof(McaPower, byPreampVoltageN24) == 39);
static_assert(offsetof(McaPower, lHighVoltage) == 40);
static_assert(offsetof(McaPower, nPin3Reading) == 44);
static_assert(offsetof(McaPower, nPin5Reading) == 46);
static_assert(offsetof(McaPower, lPreampPower) == 48);
static_assert(offsetof(McaPower, lChargeCurrent) == 52);
static_assert(offsetof(McaPower, nPin5CurrentSource) == 56);
static_assert(offsetof(McaPower, nPin5Mode) == 58);
static_assert(offsetof(McaPower, nPin5InputResistance) == 60);
static_assert(offsetof(McaPower, byPin5Offset) == 62);
static_assert(offsetof(McaPower, byPin5Gain) == 63);
static_assert(offsetof(McaPower, lBatteryCurrentKept) == 64);
static_assert(offsetof(McaPower, lHvCurrentKept) == 68);
static_assert(offsetof(McaPower, lPreampCurrentP12Kept) == 72);
static_assert(offsetof(McaPower, lPreampCurrentN12Kept) == 76);
static_assert(offsetof(McaPower, lPreampCurrentP24Kept) == 80);
static_assert(offsetof(McaPower, lPreampCurrentN24Kept) == 84);
static_assert(offsetof(McaPower, lBatteryVoltageKept) == 88);
static_assert(offsetof(McaPower, lHvMonitorKept) == 92);
static_assert(offsetof(McaPower, byPin3Offset) == 96);
static_assert(offsetof(McaPower, byPin3Gain) == 97);
static_assert(offsetof(McaPower, byPreampVoltageP12Kept) == 100);
static_assert(offsetof(McaPower, byPreampVoltageN12Kept) == 101);
static_assert(offsetof(McaPower, byPreampVoltageP24Kept) == 102);
static_assert(offsetof(McaPower, byPreampVoltageN24Kept) == 103);
static_assert(offsetof(McaPower, nPin3ReadingKept) == 104);
static_assert(offsetof(McaPower, lChargeCurrentKept) == 116);
static_assert(offsetof(McaPower, nPin3Scale) == 120);
static_assert(offsetof(McaPower, nPin5Scale) == 122);
static_assert(offsetof(McaPower, byPowerFlags) == 125);
static_assert(offsetof(McaSystemData, nPdCountsLow) == 2);
static_assert(offsetof(McaSystemData, lPdCountsHigh) == 4);
static_assert(offsetof(McaSystemData, nCountsLow) == 10);
static_assert(offsetof(McaSystemData, lCountsHigh) == 12);
static_assert(offsetof(McaSystemData, lCycleRealTime) == 40);
static_assert(offsetof(McaSystemData, lCycleDeadTime) == 44);
static_assert(offsetof(McaSystemData, lCycleStartTime) == 48);
static_assert(offsetof(McaSystemData, lCycleBt) == 60);
static_assert(offsetof(McaSystemData, nCyclePdCountsLow) == 66);
static_assert(offsetof(McaSystemData, lCyclePdCountsHigh) == 68);
static_assert(offsetof(McaSystemData, nCycleCountsLow) == 74);
static_assert(offsetof(McaSystemData, lCycleCountsHigh) == 76);
static_assert(offsetof(McaSystemData, lStabCounter) == 80);
static_assert(offsetof(McaSystemData, lStabOffset) == 84);
static_assert(offsetof(McaSystemData, lStabOffsetMin) == 88);
static_assert(offsetof(McaSystemData, lStabOffsetMax) == 92);
static_assert(offsetof(McaSystemData, lRecCounter) == 96);
static_assert(offsetof(McaSystemData, lRecErrorCounter) == 100);
static_assert(offsetof(McaSystemData, bySamplingRate) == 105);
static_assert(offsetof(McaSystemData, nCycleStatus) == 114);
static_assert(offsetof(McaSystemData, lStabArea) == 116);
static_assert(offsetof(McaSystemData, nStabTime) == 120);
static_assert(offsetof(McaSystemData, byShapingTimeLow) == 122);
static_assert(offsetof(McaSystemData, byShapingTimeHigh) == 123);
static_assert(offsetof(McaSystemData, byCoreClockMin) == 124);
static_assert(offsetof(McaSystemData, byCoreClockMax) == 125);
static_assert(offsetof(McaSystemData, nSystemState) == 128);
static_assert(offsetof(McaSystemData, nSamplingRate) == 130);
static_assert(offsetof(McaStateZef, nHardwareVersion) == 0);
static_assert(offsetof(McaStateZef, nFirmwareVersion) == 2);
static_assert(offsetof(McaStateZef, nEdition) == 4);
static_assert(offsetof(McaStateZef, lFeatureFlags) == 8);
static_assert(offsetof(McaStateZef, nMcaTemperature) == 24);
static_assert(offsetof(McaStateZef, nBusy) == 26);
static_assert(offsetof(McaStateZef, lDiscardedCycles) == 28);
static_assert(offsetof(McaStateZef, nCoreClock) == 32);
static_assert(offsetof(McaStateZef, byTriggerFilterLow) == 34);
static_assert(offsetof(McaStateZef, byTriggerFilterHigh) == 35);
static_assert(offsetof(McaStateZef, nOffsetDac) == 38);
static_assert(offsetof(McaStateZef, nDetectorTemperature) == 40);
static_assert(offsetof(McaStateZef, nPowerModuleTemperature) == 42);
static_assert(offsetof(McaStateZef, nSerialNumber) == 44);
static_assert(offsetof(McaStateZef, nConnectionFlag) == 46);
static_assert(offsetof(McaStateZef, nConnectionCount) == 54);
static_assert(offsetof(McaStateZef, nMaxAdcChannels) == 56);
static_assert(offsetof(McaStateZef, byPmFirmwareVersion) == 58);
static_assert(offsetof(McaStateZef, byPmHardwareVersion) == 59);
static_assert(offsetof(McaStateZef, nPmSerialNumber) == 60);
static_assert(offsetof(McaStateZef, nPmId) == 62);
static_assert(offsetof(McaStateZef, nPmMaxHv) == 64);
static_assert(offsetof(McaStateZef, nThreshold) == 66);
static_assert(offsetof(McaStateZef, lFastDeadTime) == 68);
static_assert(offsetof(McaStateZef, nEvalFilterType) == 72);
static_assert(offsetof(McaStateZef, nFlatTopTime) == 74);
static_assert(offsetof(McaStateZef, nTriggerThresholdCoefficient) == 78);
static_assert(offsetof(McaStateZef, nMcaTemperatureKept) == 80);
static_assert(offsetof(McaStateZef, nDetectorTemperatureKept) == 82);
static_assert(offsetof(McaStateZef, byIpAddress) == 88);
static_assert(offsetof(McaStateZef, lTimePerChannel) == 92);
static_assert(offsetof(McaStateZef, lChannelTime) == 96);
static_assert(offsetof(McaStateZef, lTriggerThreshold) == 100);
static_assert(offsetof(McaStateZef, byJitterCorrection) == 114);
static_assert(offsetof(McaStateZef, byBaselineRestoring) == 115);
static_assert(offsetof(McaStateZef, lFixedTriggerThreshold) == 116);
static_assert(offsetof(McaStateZef, byMaxShapingTime) == 121);
static_assert(offsetof(McaStateZef, byGatingMode) == 122);
static_assert(offsetof(McaStateZef, byGatingPolarity) == 123);
static_assert(offsetof(McaStateZef, lGatingShift) == 124);
static_assert(offsetof(McaStateZef, nFastDeadTimeRate) == 130);
static_assert(offsetof(McaStateZefEx, lPurCounter) == 20);
static_assert(offsetof(McaStateZefEx, byExtPortFeature) == 24);
static_assert(offsetof(McaStateZefEx, byExtPortCaps) == 30);
static_assert(offsetof(McaStateZefEx, byExtPolarity) == 32);
static_assert(offsetof(McaStateZefEx, lExtPulser2Period) == 36);
static_assert(offsetof(McaStateZefEx, lExtPulser1Period) == 40);
static_assert(offsetof(McaStateZefEx, lExtPulser2Width) == 44);
static_assert(offsetof(McaStateZefEx, lExtPulser1Width) == 48);
static_assert(offsetof(McaStateZefEx, nExtRs232Divisor) == 52);
static_assert(offsetof(McaStateZefEx, nExtRs232Format) == 54);
static_assert(offsetof(McaStateZefEx, lExtCounter1) == 56);
static_assert(offsetof(McaStateZefEx, lExtCounter1Cps) == 60);
static_assert(offsetof(McaStateZefEx, lExtCounter1Kept) == 64);
static_assert(offsetof(McaStateZefEx, lExtCounter2) == 68);
static_assert(offsetof(McaStateZefEx, lExtCounter2Cps) == 72);
static_assert(offsetof(McaStateZefEx, lExtCounter2Kept) == 76);
static_assert(offsetof(McaStateZefEx, lPurCounterKept) == 84);
static_assert(offsetof(McaStateZefEx, lTriggerFilterMask) == 88);
static_assert(offsetof(McaStateZefEx, byMaxFlatTopTime) == 92);
static_assert(offsetof(McaStateZefEx, nTriggerThresholdCoefficientDirect) == 98);
static_assert(offsetof(McaStateZefEx, lAdcOverflows) == 100);
static_assert(offsetof(McaStateZefEx, nAdcOverflowTime) == 104);
static_assert(offsetof(McaStateZefEx, lFreeSdMemory) == 120);
static_assert(offsetof(McaStateZefEx2, lExtPulser3Period) == 76);
static_assert(offsetof(McaStateZefEx2, lExtPulser3Width) == 80);
static_assert(offsetof(McaStateZefEx2, lExtCounter3) == 84);
static_assert(offsetof(McaStateZefEx2, lExtCounter3Cps) == 88);
static_assert(offsetof(McaStateZefEx2, lExtCounter3Kept) == 92);
static_assert(offsetof(McaStateZefEx2, nExternalTemperature1) == 96);
static_assert(offsetof(McaStateZefEx2, nExternalTemperature2) == 100);
static_assert(offsetof(McaStateZefEx2, nFlatTopMax) == 104);
static_assert(offsetof(McaStateZefEx2, lFeatureFlags2) == 120);
static_assert(offsetof(McaStateZefEx2, nMinEventDistance) == 124);
static_assert(offsetof(McaStateZefEx2, byFastTriggerInput) == 130);
static_assert(offsetof(McaStateZefEx2, byFastTriggerPolarity) == 131);
static_assert(offsetof(McaStateZefEx3, nFixedThresholdDirectInput) == 0);
static_assert(offsetof(McaStateZefEx3, nFixedBaselineDirectInput) == 2);
static_assert(offsetof(McaStateZefEx3, nExtPortPartMask) == 8);
static_assert(offsetof(McaVoltageCurrentEx, lDetectorTemperature) == 16);

// Meanings of record fields used throughout the program.
namespace model {
constexpr int16_t Kib = 0;
constexpr int16_t Zef = 1;
} // namespace model

// McaState.nFirmwareVersion of a ZEF.
constexpr uint16_t kZefFirmwareMark = 0xFFFF;

namespace edition {
constexpr int16_t None = 0;
constexpr int16_t TolvOrSorn = 1; // Sorn when the serial number is below 2911, else Tolv
constexpr int16_t Ristel = 2;
constexpr int16_t Dalv = 3;
constexpr int16_t Fesk = 4;
constexpr uint16_t kFirstTolvSerial = 2911;
} // namespace edition

// Editions as the program tells them apart (Tolv and Sorn share one edition code).
enum class Edition { None, Sorn, Tolv, Ristel, Dalv, Fesk };
Edition EditionOf(const McaStateZef& zef, const McaState& state);
const char* EditionName(Edition e);

// Bits of McaStateZef.lFeatureFlags.
namespace feature {
constexpr uint32_t Expander = 1u << 0;
constexpr uint32_t InternalTemperature = 1u << 1;
constexpr uint32_t ExternalTemperature = 1u << 2;
constexpr uint32_t MacAddress = 1u << 3;
constexpr uint32_t PowerModule = 1u << 4;
constexpr uint32_t SdCard = 1u << 5;
constexpr uint32_t PowerModuleTemperature = 1u << 6;
constexpr uint32_t PinVoltageMetering = 1u << 7;
constexpr uint32_t GatingInput = 1u << 8;
constexpr uint32_t ExtensionPort = 1u << 9;
constexpr uint32_t LfRejectionFilter = 1u << 10;
constexpr uint32_t JitterCorrection = 1u << 11;
constexpr uint32_t TriggerFilter = 1u << 12;
constexpr uint32_t BaselineRestoring = 1u << 13;
constexpr uint32_t Bit14 = 1u << 14;
constexpr uint32_t UsbRs232 = 1u << 15;
constexpr uint32_t UsbChargerDefaultOff = 1u << 16;
constexpr uint32_t GatingByTime = 1u << 21;
constexpr uint32_t DetectorInfo = 1u << 24;
constexpr uint32_t Bit26 = 1u << 26;
constexpr uint32_t Bit27 = 1u << 27;
constexpr uint32_t Bit28 = 1u << 28;
constexpr uint32_t DebugText = 1u << 31;
} // namespace feature

// Bits of McaStateZefEx2.lFeatureFlags2.
namespace feature2 {
constexpr uint32_t MinEventDistance = 1u << 0;
constexpr uint32_t SlowRiseFilter = 1u << 1;
constexpr uint32_t FastTriggerInput = 1u << 3;
constexpr uint32_t PinVoltageMetering = 1u << 6;
} // namespace feature2

// McaState.nAcquisitionState.
namespace acqstate {
constexpr int16_t Running = 2;
constexpr int16_t HardwareFailure = 5;
constexpr int16_t PowerFailure = 6;
constexpr int16_t WaitingForTrigger = 7;
} // namespace acqstate

// McaState.nMode.
namespace mode {
constexpr int16_t Mca = 0;
constexpr int16_t Mcs = 1;
} // namespace mode

// McaState.nMcsInputType.
namespace mcsinput {
constexpr int16_t ExternalTtl = 0;
constexpr int16_t InputRate = 1;
constexpr int16_t Window = 2;
} // namespace mcsinput

// McaState.byStatusFlags.
namespace status {
constexpr uint8_t BatteryMark = 0x01;
constexpr uint8_t HighVoltageMark = 0x02;
constexpr uint8_t PowerFail = 0x0C;
constexpr uint8_t OverCurrentP12 = 0x10;
constexpr uint8_t OverCurrentN12 = 0x20;
constexpr uint8_t OverCurrentP24 = 0x40;
constexpr uint8_t OverCurrentN24 = 0x80;
} // namespace status

constexpr int16_t kStabStatusError = 3;
constexpr uint16_t kStabOnRejected = 0x8000;
constexpr int16_t kCycleReady = int16_t(0x8000); // McaSystemData.nCycleStatus bit 15
constexpr int16_t kTemperatureNotMeasured = -32768;
constexpr uint32_t kTriggerThresholdNotAvailable = 0x80000000u;

// A 48-bit count: high part x 65536 + the unsigned low part.
constexpr int64_t Counts48(uint16_t low, int32_t high) { return int64_t(high) * 65536 + low; }
inline int64_t PdCounts(const McaSystemData& s) { return Counts48(s.nPdCountsLow, s.lPdCountsHigh); }
inline int64_t Counts(const McaSystemData& s) { return Counts48(s.nCountsLow, s.lCountsHigh); }
inline int64_t CyclePdCounts(const McaSystemData& s) { return Counts48(s.nCyclePdCountsLow, s.lCyclePdCountsHigh); }
inline int64_t CycleCounts(const McaSystemData& s) { return Counts48(s.nCycleCountsLow, s.lCycleCountsHigh); }

inline bool IsZefState(const McaState& s) { return s.nFirmwareVersion == int16_t(kZefFirmwareMark); }
inline bool TemperatureMeasured(int16_t t) { return t != kTemperatureNotMeasured; }
inline double TemperatureCelsius(int16_t t) { return t / 128.0; }

} // namespace devlink
