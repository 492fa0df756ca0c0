#pragma once
// The device communication library: the routines through which the program reaches an analyser. Every QORN_
// routine returns a 16-bit status, 0 when done; records are filled whole, reserved bytes included. The
// routines forward to the installed backend (DeviceBackend.h), by default the simulated analysers.
#include "platform/devlink/McaRecords.h"

#include <cstddef>
#include <cstdint>

namespace devlink {

// Status codes the routines answer with (McaRecords.h's `status` are the state record's flag bits).
namespace reply {
constexpr int16_t Done = 0;
constexpr int16_t NotConnected = 1; // no link is open
constexpr int16_t TimedOut = 2;     // the analyser did not answer within the link's time-out
constexpr int16_t BadArgument = 3;  // a value the analyser cannot take
constexpr int16_t Refused = 4;      // the firmware refuses the value (a high voltage above 3000 V)
constexpr int16_t NotSupported = 5; // this analyser, or its firmware, lacks the function
constexpr int16_t LinkError = 6;    // the transfer broke down
} // namespace reply

// Port codes that COMM_INIT_SELECT reports in LinkParameters.nPortCode.
namespace port {
constexpr int16_t Ethernet = 0;
constexpr int16_t FirstSerial = 1; // COMn: n = code, up to 256
constexpr int16_t UsbPlain = 257;
constexpr int16_t Usb = 258;
constexpr int16_t FirstRs485 = 259; // COMn over RS485: n = code - 258, up to 514
constexpr int16_t UsbRs485 = 515;
constexpr int16_t UsbMcaArray = 516;
} // namespace port

// The record handed to the port selection: what the program asks for and what the library reports back.
struct LinkParameters {
    int16_t nSize; // 288
    int16_t
        nDeviceNumber; // analyser (serial) number of a silent opening; 0 when the selection dialog is shown
    int16_t nFixedValue4;   // -1
    int16_t nFixedValue6;   // 0x9718
    int16_t nFixedValue8;   // -1
    int16_t nFixedValue10;  // 0x1002
    int16_t nNoDialog;      // -1: open silently, 0: show the library's port selection
    int16_t nFixedValue14;  // -1
    int16_t nPortCode;      // sent -1; returns the port code of the opened link
    uint8_t reserved18[2];  // 0
    int32_t lBaudRate;      // returns the baud rate of the opened link
    char sHelpFile[260];    // the program's help file, NUL-ended and padded with blanks
    int32_t lFixedValue284; // 1050
};
static_assert(sizeof(LinkParameters) == 288);
static_assert(offsetof(LinkParameters, nDeviceNumber) == 2);
static_assert(offsetof(LinkParameters, nNoDialog) == 12);
static_assert(offsetof(LinkParameters, nFixedValue14) == 14);
static_assert(offsetof(LinkParameters, nPortCode) == 16);
static_assert(offsetof(LinkParameters, lBaudRate) == 20);
static_assert(offsetof(LinkParameters, sHelpFile) == 24);
static_assert(offsetof(LinkParameters, lFixedValue284) == 284);

// The answer of GET_COMM_PARAM.
struct CommParameter {
    int16_t nParameter; // the parameter asked for
    int16_t nValid;     // non-zero when the library delivered a value
    int32_t lValue;
};
static_assert(sizeof(CommParameter) == 8);
static_assert(offsetof(CommParameter, lValue) == 4);
using CommParam = CommParameter;
constexpr int16_t kCommParameterBaudRate = 10;

// The detector information block of a ZEF (1024 bytes, filled by QORN_QUERY_DETECTOR_INFO).
struct DetectorInfo {
    uint8_t reserved0[4];
    char byTypeName[32]; // detector type, ended by a NUL or by the field's end
    int16_t nSerialNumber;
    int16_t nPolarity; // high-voltage polarity the detector needs, coded as McaState.nHvPolarity
    uint8_t reserved40[18];
    int16_t nMaterial; // 1 HPGe, 2 CdZnTe, 3 NaI, 4 CsI, 5 LaBr3
    uint8_t reserved60[964];
};
static_assert(sizeof(DetectorInfo) == 1024);
static_assert(offsetof(DetectorInfo, byTypeName) == 4);
static_assert(offsetof(DetectorInfo, nSerialNumber) == 36);
static_assert(offsetof(DetectorInfo, nPolarity) == 38);
static_assert(offsetof(DetectorInfo, nMaterial) == 58);

namespace material {
constexpr int16_t HPGe = 1;
constexpr int16_t CdZnTe = 2;
constexpr int16_t NaI = 3;
constexpr int16_t CsI = 4;
constexpr int16_t LaBr3 = 5;
} // namespace material

// What QORN_SET_PZC_MANUAL reports about the pole-zero setting it has just taken.
struct McaPzcResult {
    uint8_t reserved0[124];
    int16_t nFineOffset; // finer residual of the zero offset
    uint8_t reserved126[2];
    int16_t nOffsetValid; // 0: no zero offset available
    int16_t nZeroOffset;  // the zero offset (the dialog shows its negation)
};
static_assert(sizeof(McaPzcResult) == 132);
static_assert(offsetof(McaPzcResult, nFineOffset) == 124);
static_assert(offsetof(McaPzcResult, nOffsetValid) == 128);
static_assert(offsetof(McaPzcResult, nZeroOffset) == 130);

// The receive record of QORN_QUERY_EXTENSION_RS232_RX: a leading word (the number of bytes received), then
// the received bytes.
struct Rs232Receive {
    int16_t nReceived;
    uint8_t byData[1024];
};
static_assert(sizeof(Rs232Receive) == 1026);
static_assert(offsetof(Rs232Receive, byData) == 2);

constexpr int kUserDataWords = 128;
constexpr int kAppTagWord = 4;      // the user-data word that holds the application tag
constexpr int kUserDataBlock = 16;  // words per QORN_QUERY_USER_DATA
constexpr int kSpectrumBlock = 32;  // values per QORN_QUERY_SPECTRA_EX
constexpr int kHistogramBins = 256; // bins per QORN_QUERY_HISTOGRAM
constexpr int kMaxChannels = 16384;

// Selectors of QORN_QUERY_SPECTRA_EX. Adding kRejected gives the rejected counterpart.
namespace selector {
constexpr int16_t Mcs = 0; // in MCA mode: the amplitude spectrum
constexpr int16_t Amplitude = 1;
constexpr int16_t CycleMcsLast = 2;   // the finished cycle's MCS spectrum; reading it hands the cycle back
constexpr int16_t CycleMcs = 3;       // the finished cycle's MCS spectrum
constexpr int16_t CycleAmplitude = 7; // the finished cycle's amplitude spectrum (repeat mode 1)
constexpr int16_t Rejected = 8;
} // namespace selector

// Start codes of QORN_START_ACQUIRE: (repeat mode % 100) + 1, with trigger bits from the extension port.
namespace startcode {
constexpr int16_t Single = 1;
constexpr int16_t RepeatMode1 = 2;
constexpr int16_t RepeatMode4 = 5;
constexpr uint16_t TriggerE = 0x8000;
constexpr uint16_t TriggerC = 0x4000;
constexpr uint16_t TriggerF = 0x2000;
constexpr uint16_t TriggerMask = 0xE000;
} // namespace startcode

// Link. COMM_INIT_SELECT returns non-zero when a link was opened; ownerWindow 0 opens silently.
int16_t COMM_INIT_SELECT(LinkParameters& params, int32_t timeoutMs, int16_t mode, uintptr_t ownerWindow);
int16_t COMM_CLOSE();
int16_t SET_TIMEOUT(int32_t timeoutMs);
int16_t GET_COMM_PARAM(CommParameter& param);
int16_t IS_CURRENT_USB_PORT();                  // -1 over USB
int16_t GET_USB_CHARGER();                      // non-zero: charging over USB is switched on
int16_t SET_USB_CHARGER(int16_t on);            // -1 on, 0 off
int16_t GET_USB_CHARGER_STATE();                // non-zero: the battery charges from USB now
int16_t GET_CURRENT_LATENCY_TIMER(int32_t& ms); // -1 when the value was read
int16_t SET_CURRENT_LATENCY_TIMER(int32_t ms);  // -1 when the value was set

// State.
int16_t QORN_QUERY_STATE(McaState& record);
int16_t QORN_QUERY_POWER(McaPower& record);
int16_t QORN_QUERY_SYSTEM_DATA(McaSystemData& record);
int16_t QORN_QUERY_STATEZEF(McaStateZef& record);
int16_t QORN_QUERY_STATEZEF_EX(McaStateZefEx& record);
int16_t QORN_QUERY_STATEZEF_EX2(McaStateZefEx2& record);
int16_t QORN_QUERY_STATEZEF_EX3(McaStateZefEx3& record);
int16_t QORN_QUERY_VOLTAGE_CURRENT_EX(McaVoltageCurrentEx& record, int32_t& size);
int16_t QORN_QUERY_DETECTOR_INFO(int16_t which, DetectorInfo& info);

// Spectra: 32 values, value k the largest count of the channelsPerValue channels from
// firstChannel + k x channelsPerValue.
int16_t QORN_QUERY_SPECTRA_EX(int16_t firstChannel, int16_t channelsPerValue, int16_t spectrum,
                              uint32_t* values);
// 256 bins of the raw ADC values, bin k counting binWidth values from firstAdcValue + k x binWidth.
int16_t QORN_QUERY_HISTOGRAM(int16_t firstAdcValue, int16_t binWidth, int32_t* bins);
// Centroid of the amplitude spectrum's peak between two channels, 0 when there is none.
int16_t QORN_QUERY_CENTROID(int16_t firstChannel, int16_t lastChannel, float& centroid);
int16_t QORN_QUERY_EXTENSION_RS232_RX(int16_t which, Rs232Receive& record);

// User data: 16 words from firstWord, and one word.
int16_t QORN_QUERY_USER_DATA(int16_t firstWord, int32_t* words);
int16_t QORN_SET_USER_DATA(int16_t word, int32_t value);

// Acquisition.
int16_t QORN_START_ACQUIRE(int16_t startCode, int32_t startStamp);
int16_t QORN_STOP_ACQUIRE();
int16_t QORN_CLEAR_MEMORY();
int16_t QORN_CLEAR_TIME();
int16_t QORN_SET_MODE_MCA();
int16_t QORN_SET_MODE_MCS();
int16_t QORN_RESET();
int16_t QORN_DELETE_MCA_STATE();

// Settings, each taking its values as the device records hold them.
int16_t QORN_SET_ADC_RES_DISCR(int16_t channels, int16_t lowerLevel, int16_t upperLevel);
int16_t QORN_SET_MCS_CHANNEL(int16_t channels);
int16_t QORN_SET_MCS_INPUT_TTL();
int16_t QORN_SET_MCS_INPUT_ICR();
int16_t QORN_SET_MCS_INPUT_DISCR();
int16_t QORN_SET_TIME_PER_CHANNEL(uint16_t tenMilliseconds);
int16_t QORN_SET_TIME_PER_CHANNELZEF(uint32_t hundredMicroseconds);
int16_t QORN_SET_PZC_VALUE(int16_t value, int16_t& zeroOffset);
int16_t QORN_SET_PZC_TIME_OFFSET(int16_t value2, int16_t value3);
int16_t QORN_SET_PZC_MANUAL(int16_t value, McaPzcResult& result);
int16_t QORN_SET_FAST(int16_t value);
int16_t QORN_SET_SLOW(int16_t value);
int16_t QORN_SET_THRESHOLD(int16_t percent);
int16_t QORN_SET_THRESHOLD_TENTHS(int16_t tenthsOfPercent);
int16_t QORN_SET_GAIN(int16_t coarseGain, uint16_t fineGain);
int16_t QORN_SET_SHAPING_TIME_LOW();
int16_t QORN_SET_SHAPING_TIME_HIGH();
int16_t QORN_SET_SHAPING_TIME_PAIR(int16_t low, int16_t high);
int16_t QORN_SET_MCA_INPUT_AMPLIFIER();
int16_t QORN_SET_MCA_INPUT_AMPLIFIER_POS();
int16_t QORN_SET_MCA_INPUT_AMPLIFIER_NEG();
int16_t QORN_SET_MCA_INPUT_DIRECT();
int16_t QORN_SET_MCA_INPUT_DIRECT_POS();
int16_t QORN_SET_MCA_INPUT_DIRECT_NEG();
int16_t QORN_SET_MCA_INPUT_DIRECT_PIA();
int16_t QORN_SET_INPUT_POLARITY_POS();
int16_t QORN_SET_INPUT_POLARITY_NEG();
int16_t QORN_SET_PILE_UP_REJECTION(int16_t on);
int16_t QORN_SET_MINIMUM_EVENT_DISTANCE(int16_t tenthsOfMicrosecond);
int16_t QORN_SET_PREAMPLIFIER_POWER(int16_t supplyBits);
int16_t QORN_SET_PIN5_CURRENT_SOURCE(uint8_t on);
int16_t QORN_SET_HIGH_VOLTAGES(int16_t volts, int16_t inhibitMode);
int16_t QORN_SET_REPEAT(uint16_t sweeps);
int16_t QORN_SET_TDF(int16_t value);
int16_t QORN_SET_FLAT_TOP_TIME(int16_t tenthsOfMicrosecond);
int16_t QORN_SET_FLAT_TOP_TIME2(int16_t tenthsOfMicrosecond, int16_t second);
int16_t QORN_SET_TRIGGER_FILTER(int16_t lowCode, int16_t highCode);
int16_t QORN_SET_TRIGGER_PARAM(int16_t number, int32_t value);
int16_t QORN_SET_BASELINE_RESTORING(uint8_t mode);
int16_t QORN_SET_EVAL_FILTER_TYPE(int16_t type);
int16_t QORN_SET_JITTER_CORRECTION(int16_t on);
int16_t QORN_SET_GATING(uint8_t mode, uint8_t polarity, uint8_t shift);
int16_t QORN_SET_CORE_CLOCK(int16_t code);
int16_t QORN_SET_SAMPLING_RATE(int16_t index);
int16_t QORN_SET_OFFSET_DAC(int16_t value);
int16_t QORN_SET_EXTENSION_PORT(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f);
int16_t QORN_SET_EXTENSION_POLARITY(int16_t line, int16_t polarity);
int16_t QORN_SET_EXTENSION_PULSER_PERIOD(int16_t line, uint32_t period);
int16_t QORN_SET_EXTENSION_PULSER_WIDTH(int16_t line, uint32_t width);
int16_t QORN_SET_EXTENSION_RS232(int16_t divisor, uint8_t format);
int16_t QORN_SET_FAST_TRIGGER_INPUT(uint8_t on, uint8_t polarity);
int16_t QORN_SET_STAB_PARAM(int16_t seconds, int32_t area);
int16_t QORN_SET_STABILISATION(int16_t setting, int16_t roiBegin, int16_t roiEnd);
int16_t QORN_SET_ROI(int16_t firstChannel, int16_t lastChannel);
int16_t QORN_SET_PRESET_NONE();
int16_t QORN_SET_PRESET_REAL_TIME(int32_t seconds);
int16_t QORN_SET_PRESET_LIVE_TIME(int32_t seconds);
int16_t QORN_SET_PRESET_INTEGRAL(int32_t counts);
int16_t QORN_SET_PRESET_AREA(int32_t counts);
int16_t QORN_SET_PRESET_REAL_TIME_MILLISECONDS(int32_t milliseconds);

} // namespace devlink
