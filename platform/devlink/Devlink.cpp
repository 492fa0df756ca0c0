/*
 * Turns each typed device routine into one generic request and hands it to the backend. A wrapper
 * passes a routine code, its scalar inputs in parameter order and, where there is something to
 * fill, a byte view of the caller's own variable to Run, which packs them into a Call for Execute;
 * Status then narrows the result to 16 bits. Nothing is kept between calls here, so link and
 * device state live behind Execute. COMM_INIT_SELECT has to open a link before the device routines
 * can do more than answer NotConnected.
 */
#include "platform/devlink/Devlink.h"

#include "platform/devlink/DeviceBackend.h"

#include <initializer_list>

namespace devlink {
namespace {

// Views the caller's object in place, without a copy, so what the backend writes lands directly in
// it. The length is sizeof(T), 288 bytes for LinkParameters for example. A pointer to an array
// must go to the two-argument overload, since this one would expose the bytes of the pointer
// itself.
template <class T> std::span<std::byte> Bytes(T& value) {
    return std::as_writable_bytes(std::span<T, 1>(&value, 1));
}

// The count is in elements, not bytes: 32 uint32_t values give a span of 128 bytes. A null pointer
// becomes an empty span, so the backend sees length 0 rather than a null address with a length.
template <class T> std::span<std::byte> Bytes(T* values, size_t count) {
    return values ? std::as_writable_bytes(std::span<T>(values, count)) : std::span<std::byte>();
}

// The braced int64_t list accepts the 8, 16 and 32-bit parameters, signed or unsigned, without
// narrowing, so their values and signs survive.
int32_t Run(Routine routine, std::initializer_list<int64_t> args = {}, std::span<std::byte> data = {},
            std::span<std::byte> data2 = {}) {
    Call call;
    call.routine = routine;
    // A value's place in the braces is its index in args, so reordering a wrapper's list changes
    // what the backend reads. args must have room for the longest list, the six values of
    // QORN_SET_EXTENSION_PORT.
    for (int64_t a : args)
        call.args[size_t(call.argCount++)] = a;
    call.data = data;
    call.data2 = data2;
    return Execute(call);
}

// Keeps the low 16 bits: 0 and -1 pass unchanged, but 65536 would come out as 0, which reads as
// Done. Backend results therefore have to fit in an int16_t.
int16_t Status(int32_t result) {
    return static_cast<int16_t>(result);
}

} // namespace

// The record travels both ways: the request goes in and the port code and baud rate come back in
// the same bytes. The window handle needs its explicit cast because an unsigned 64-bit value would
// be a narrowing error inside the braces.
int16_t COMM_INIT_SELECT(LinkParameters& params, int32_t timeoutMs, int16_t mode, uintptr_t ownerWindow) {
    return Status(Run(Routine::CommInitSelect, {timeoutMs, mode, int64_t(ownerWindow)}, Bytes(params)));
}
int16_t COMM_CLOSE() {
    return Status(Run(Routine::CommClose));
}
int16_t SET_TIMEOUT(int32_t timeoutMs) {
    return Status(Run(Routine::SetTimeout, {timeoutMs}));
}
// There is no scalar argument because the request sits in the record: set nParameter first, for
// example to kCommParameterBaudRate, and test nValid before using lValue.
int16_t GET_COMM_PARAM(CommParameter& param) {
    return Status(Run(Routine::GetCommParam, {}, Bytes(param)));
}
// The result is the answer itself, not a reply code, so it must not be compared with reply::Done.
int16_t IS_CURRENT_USB_PORT() {
    return Status(Run(Routine::IsCurrentUsbPort));
}
int16_t GET_USB_CHARGER() {
    return Status(Run(Routine::GetUsbCharger));
}
// The -1 for on is sign-extended and reaches the backend as -1, not 65535.
int16_t SET_USB_CHARGER(int16_t on) {
    return Status(Run(Routine::SetUsbCharger, {on}));
}
int16_t GET_USB_CHARGER_STATE() {
    return Status(Run(Routine::GetUsbChargerState));
}
// Success is -1 here and in the setter below, the reverse of the QORN_ routines, where 0 means
// done.
int16_t GET_CURRENT_LATENCY_TIMER(int32_t& ms) {
    return Status(Run(Routine::GetCurrentLatencyTimer, {}, Bytes(ms)));
}
int16_t SET_CURRENT_LATENCY_TIMER(int32_t ms) {
    return Status(Run(Routine::SetCurrentLatencyTimer, {ms}));
}

// In these record queries only the routine code tells the backend which layout the bytes have, so
// code and record type must be changed together.
int16_t QORN_QUERY_STATE(McaState& record) {
    return Status(Run(Routine::QueryState, {}, Bytes(record)));
}
int16_t QORN_QUERY_POWER(McaPower& record) {
    return Status(Run(Routine::QueryPower, {}, Bytes(record)));
}
int16_t QORN_QUERY_SYSTEM_DATA(McaSystemData& record) {
    return Status(Run(Routine::QuerySystemData, {}, Bytes(record)));
}
int16_t QORN_QUERY_STATEZEF(McaStateZef& record) {
    return Status(Run(Routine::QueryStateZef, {}, Bytes(record)));
}
int16_t QORN_QUERY_STATEZEF_EX(McaStateZefEx& record) {
    return Status(Run(Routine::QueryStateZefEx, {}, Bytes(record)));
}
int16_t QORN_QUERY_STATEZEF_EX2(McaStateZefEx2& record) {
    return Status(Run(Routine::QueryStateZefEx2, {}, Bytes(record)));
}
int16_t QORN_QUERY_STATEZEF_EX3(McaStateZefEx3& record) {
    return Status(Run(Routine::QueryStateZefEx3, {}, Bytes(record)));
}
// size is passed twice: its value on entry as the scalar argument, and its own four bytes as the
// second span so that the backend can write a new size back. The scalar is a copy, so overwriting
// size does not disturb it. The first span covers the whole record whatever size says.
int16_t QORN_QUERY_VOLTAGE_CURRENT_EX(McaVoltageCurrentEx& record, int32_t& size) {
    return Status(Run(Routine::QueryVoltageCurrentEx, {size}, Bytes(record), Bytes(size)));
}
int16_t QORN_QUERY_DETECTOR_INFO(int16_t which, DetectorInfo& info) {
    return Status(Run(Routine::QueryDetectorInfo, {which}, Bytes(info)));
}

// values must have room for kSpectrumBlock entries. With firstChannel 64 and channelsPerValue 4,
// value 3 covers channels 76 to 79 and the block ends at 191, so the next call starts at 192.
// Reading 16384 channels one by one takes 512 calls.
int16_t QORN_QUERY_SPECTRA_EX(int16_t firstChannel, int16_t channelsPerValue, int16_t spectrum,
                              uint32_t* values) {
    return Status(Run(Routine::QuerySpectraEx, {firstChannel, channelsPerValue, spectrum},
                      Bytes(values, kSpectrumBlock)));
}
// bins must hold 256 entries, 1024 bytes. From ADC value 100 with a width of 2, bin 5 counts 110
// and 111, and the call reaches up to 611.
int16_t QORN_QUERY_HISTOGRAM(int16_t firstAdcValue, int16_t binWidth, int32_t* bins) {
    return Status(Run(Routine::QueryHistogram, {firstAdcValue, binWidth}, Bytes(bins, kHistogramBins)));
}
int16_t QORN_QUERY_CENTROID(int16_t firstChannel, int16_t lastChannel, float& centroid) {
    return Status(Run(Routine::QueryCentroid, {firstChannel, lastChannel}, Bytes(centroid)));
}
int16_t QORN_QUERY_EXTENSION_RS232_RX(int16_t which, Rs232Receive& record) {
    return Status(Run(Routine::QueryExtensionRs232Rx, {which}, Bytes(record)));
}

// words must hold 16 entries. All 128 words take eight calls, with firstWord 0, 16 and so on up to
// 112.
int16_t QORN_QUERY_USER_DATA(int16_t firstWord, int32_t* words) {
    return Status(Run(Routine::QueryUserData, {firstWord}, Bytes(words, kUserDataBlock)));
}
int16_t QORN_SET_USER_DATA(int16_t word, int32_t value) {
    return Status(Run(Routine::SetUserData, {word, value}));
}

// A trigger bit can make startCode negative: Single with TriggerE is 0x8001, which arrives as
// -32767. The low 16 bits still hold the code, so mask those before comparing it.
int16_t QORN_START_ACQUIRE(int16_t startCode, int32_t startStamp) {
    return Status(Run(Routine::StartAcquire, {startCode, startStamp}));
}
int16_t QORN_STOP_ACQUIRE() {
    return Status(Run(Routine::StopAcquire));
}
int16_t QORN_CLEAR_MEMORY() {
    return Status(Run(Routine::ClearMemory));
}
int16_t QORN_CLEAR_TIME() {
    return Status(Run(Routine::ClearTime));
}
int16_t QORN_SET_MODE_MCA() {
    return Status(Run(Routine::SetModeMca));
}
int16_t QORN_SET_MODE_MCS() {
    return Status(Run(Routine::SetModeMcs));
}
int16_t QORN_RESET() {
    return Status(Run(Routine::Reset));
}
int16_t QORN_DELETE_MCA_STATE() {
    return Status(Run(Routine::DeleteMcaState));
}

int16_t QORN_SET_ADC_RES_DISCR(int16_t channels, int16_t lowerLevel, int16_t upperLevel) {
    return Status(Run(Routine::SetAdcResDiscr, {channels, lowerLevel, upperLevel}));
}
int16_t QORN_SET_MCS_CHANNEL(int16_t channels) {
    return Status(Run(Routine::SetMcsChannel, {channels}));
}
int16_t QORN_SET_MCS_INPUT_TTL() {
    return Status(Run(Routine::SetMcsInputTtl));
}
int16_t QORN_SET_MCS_INPUT_ICR() {
    return Status(Run(Routine::SetMcsInputIcr));
}
int16_t QORN_SET_MCS_INPUT_DISCR() {
    return Status(Run(Routine::SetMcsInputDiscr));
}
// The unit belongs to the routine and nothing is converted here: 10 ms is 1 in this call but 100
// in the ZEF variant. The unsigned type keeps 40000 from arriving as -25536.
int16_t QORN_SET_TIME_PER_CHANNEL(uint16_t tenMilliseconds) {
    return Status(Run(Routine::SetTimePerChannel, {tenMilliseconds}));
}
int16_t QORN_SET_TIME_PER_CHANNELZEF(uint32_t hundredMicroseconds) {
    return Status(Run(Routine::SetTimePerChannelZef, {hundredMicroseconds}));
}
// value goes in as a scalar, while zeroOffset is output only through its two-byte view.
int16_t QORN_SET_PZC_VALUE(int16_t value, int16_t& zeroOffset) {
    return Status(Run(Routine::SetPzcValue, {value}, Bytes(zeroOffset)));
}
int16_t QORN_SET_PZC_TIME_OFFSET(int16_t value2, int16_t value3) {
    return Status(Run(Routine::SetPzcTimeOffset, {value2, value3}));
}
// Check nOffsetValid in the filled record before using nZeroOffset, as 0 there means that no
// offset is available.
int16_t QORN_SET_PZC_MANUAL(int16_t value, McaPzcResult& result) {
    return Status(Run(Routine::SetPzcManual, {value}, Bytes(result)));
}
int16_t QORN_SET_FAST(int16_t value) {
    return Status(Run(Routine::SetFast, {value}));
}
int16_t QORN_SET_SLOW(int16_t value) {
    return Status(Run(Routine::SetSlow, {value}));
}
// Whole percents only; 2.5 percent needs the tenths routine below, with 25.
int16_t QORN_SET_THRESHOLD(int16_t percent) {
    return Status(Run(Routine::SetThreshold, {percent}));
}
int16_t QORN_SET_THRESHOLD_TENTHS(int16_t tenthsOfPercent) {
    return Status(Run(Routine::SetThresholdTenths, {tenthsOfPercent}));
}
int16_t QORN_SET_GAIN(int16_t coarseGain, uint16_t fineGain) {
    return Status(Run(Routine::SetGain, {coarseGain, fineGain}));
}
int16_t QORN_SET_SHAPING_TIME_LOW() {
    return Status(Run(Routine::SetShapingTimeLow));
}
int16_t QORN_SET_SHAPING_TIME_HIGH() {
    return Status(Run(Routine::SetShapingTimeHigh));
}
int16_t QORN_SET_SHAPING_TIME_PAIR(int16_t low, int16_t high) {
    return Status(Run(Routine::SetShapingTimePair, {low, high}));
}
// The source and polarity choices take no arguments, as each choice is a routine code of its own.
int16_t QORN_SET_MCA_INPUT_AMPLIFIER() {
    return Status(Run(Routine::SetMcaInputAmplifier));
}
int16_t QORN_SET_MCA_INPUT_AMPLIFIER_POS() {
    return Status(Run(Routine::SetMcaInputAmplifierPos));
}
int16_t QORN_SET_MCA_INPUT_AMPLIFIER_NEG() {
    return Status(Run(Routine::SetMcaInputAmplifierNeg));
}
int16_t QORN_SET_MCA_INPUT_DIRECT() {
    return Status(Run(Routine::SetMcaInputDirect));
}
int16_t QORN_SET_MCA_INPUT_DIRECT_POS() {
    return Status(Run(Routine::SetMcaInputDirectPos));
}
int16_t QORN_SET_MCA_INPUT_DIRECT_NEG() {
    return Status(Run(Routine::SetMcaInputDirectNeg));
}
int16_t QORN_SET_MCA_INPUT_DIRECT_PIA() {
    return Status(Run(Routine::SetMcaInputDirectPia));
}
int16_t QORN_SET_INPUT_POLARITY_POS() {
    return Status(Run(Routine::SetInputPolarityPos));
}
int16_t QORN_SET_INPUT_POLARITY_NEG() {
    return Status(Run(Routine::SetInputPolarityNeg));
}
int16_t QORN_SET_PILE_UP_REJECTION(int16_t on) {
    return Status(Run(Routine::SetPileUpRejection, {on}));
}
int16_t QORN_SET_MINIMUM_EVENT_DISTANCE(int16_t tenthsOfMicrosecond) {
    return Status(Run(Routine::SetMinimumEventDistance, {tenthsOfMicrosecond}));
}
int16_t QORN_SET_PREAMPLIFIER_POWER(int16_t supplyBits) {
    return Status(Run(Routine::SetPreamplifierPower, {supplyBits}));
}
// An 8-bit switch cannot carry the -1 used for on elsewhere: it would arrive as 255.
int16_t QORN_SET_PIN5_CURRENT_SOURCE(uint8_t on) {
    return Status(Run(Routine::SetPin5CurrentSource, {on}));
}
// The voltage is forwarded as given, and a refusal comes back as reply::Refused. Both parameters
// are int16_t, so the compiler will not notice them being swapped.
int16_t QORN_SET_HIGH_VOLTAGES(int16_t volts, int16_t inhibitMode) {
    return Status(Run(Routine::SetHighVoltages, {volts, inhibitMode}));
}
int16_t QORN_SET_REPEAT(uint16_t sweeps) {
    return Status(Run(Routine::SetRepeat, {sweeps}));
}
int16_t QORN_SET_TDF(int16_t value) {
    return Status(Run(Routine::SetTdf, {value}));
}
int16_t QORN_SET_FLAT_TOP_TIME(int16_t tenthsOfMicrosecond) {
    return Status(Run(Routine::SetFlatTopTime, {tenthsOfMicrosecond}));
}
int16_t QORN_SET_FLAT_TOP_TIME2(int16_t tenthsOfMicrosecond, int16_t second) {
    return Status(Run(Routine::SetFlatTopTime2, {tenthsOfMicrosecond, second}));
}
int16_t QORN_SET_TRIGGER_FILTER(int16_t lowCode, int16_t highCode) {
    return Status(Run(Routine::SetTriggerFilter, {lowCode, highCode}));
}
int16_t QORN_SET_TRIGGER_PARAM(int16_t number, int32_t value) {
    return Status(Run(Routine::SetTriggerParam, {number, value}));
}
int16_t QORN_SET_BASELINE_RESTORING(uint8_t mode) {
    return Status(Run(Routine::SetBaselineRestoring, {mode}));
}
int16_t QORN_SET_EVAL_FILTER_TYPE(int16_t type) {
    return Status(Run(Routine::SetEvalFilterType, {type}));
}
int16_t QORN_SET_JITTER_CORRECTION(int16_t on) {
    return Status(Run(Routine::SetJitterCorrection, {on}));
}
int16_t QORN_SET_GATING(uint8_t mode, uint8_t polarity, uint8_t shift) {
    return Status(Run(Routine::SetGating, {mode, polarity, shift}));
}
int16_t QORN_SET_CORE_CLOCK(int16_t code) {
    return Status(Run(Routine::SetCoreClock, {code}));
}
int16_t QORN_SET_SAMPLING_RATE(int16_t index) {
    return Status(Run(Routine::SetSamplingRate, {index}));
}
int16_t QORN_SET_OFFSET_DAC(int16_t value) {
    return Status(Run(Routine::SetOffsetDac, {value}));
}
int16_t QORN_SET_EXTENSION_PORT(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f) {
    return Status(Run(Routine::SetExtensionPort, {a, b, c, d, e, f}));
}
int16_t QORN_SET_EXTENSION_POLARITY(int16_t line, int16_t polarity) {
    return Status(Run(Routine::SetExtensionPolarity, {line, polarity}));
}
// Periods above 2147483647 stay positive, since the 32-bit unsigned value is widened to 64 bits.
int16_t QORN_SET_EXTENSION_PULSER_PERIOD(int16_t line, uint32_t period) {
    return Status(Run(Routine::SetExtensionPulserPeriod, {line, period}));
}
int16_t QORN_SET_EXTENSION_PULSER_WIDTH(int16_t line, uint32_t width) {
    return Status(Run(Routine::SetExtensionPulserWidth, {line, width}));
}
int16_t QORN_SET_EXTENSION_RS232(int16_t divisor, uint8_t format) {
    return Status(Run(Routine::SetExtensionRs232, {divisor, format}));
}
int16_t QORN_SET_FAST_TRIGGER_INPUT(uint8_t on, uint8_t polarity) {
    return Status(Run(Routine::SetFastTriggerInput, {on, polarity}));
}
int16_t QORN_SET_STAB_PARAM(int16_t seconds, int32_t area) {
    return Status(Run(Routine::SetStabParam, {seconds, area}));
}
int16_t QORN_SET_STABILISATION(int16_t setting, int16_t roiBegin, int16_t roiEnd) {
    return Status(Run(Routine::SetStabilisation, {setting, roiBegin, roiEnd}));
}
int16_t QORN_SET_ROI(int16_t firstChannel, int16_t lastChannel) {
    return Status(Run(Routine::SetRoi, {firstChannel, lastChannel}));
}
int16_t QORN_SET_PRESET_NONE() {
    return Status(Run(Routine::SetPresetNone));
}
int16_t QORN_SET_PRESET_REAL_TIME(int32_t seconds) {
    return Status(Run(Routine::SetPresetRealTime, {seconds}));
}
int16_t QORN_SET_PRESET_LIVE_TIME(int32_t seconds) {
    return Status(Run(Routine::SetPresetLiveTime, {seconds}));
}
int16_t QORN_SET_PRESET_INTEGRAL(int32_t counts) {
    return Status(Run(Routine::SetPresetIntegral, {counts}));
}
int16_t QORN_SET_PRESET_AREA(int32_t counts) {
    return Status(Run(Routine::SetPresetArea, {counts}));
}
// Same preset as the seconds routine in a finer unit: 90 seconds is 90 there and 90000 here. The
// int32_t limits this form to about 24.8 days.
int16_t QORN_SET_PRESET_REAL_TIME_MILLISECONDS(int32_t milliseconds) {
    return Status(Run(Routine::SetPresetRealTimeMilliseconds, {milliseconds}));
}

} // namespace devlink
