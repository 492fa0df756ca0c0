/*
 * Defines how a device routine is expressed as data and where it goes. One macro list yields both
 * the Routine values and their names; a Call joins a routine with its numbers and views of the
 * caller's buffers. Execute hands the Call to CurrentBackend(), which writes results through the
 * views and returns a 32-bit value. The backend can be exchanged for good or for one scope, and in
 * both cases it is borrowed, not owned. Port selection goes through a separate handler that
 * answers with an index into the offered choices.
 */
#pragma once
// What stands behind the device library's routines. Every routine becomes one Call that the installed backend
// executes: the simulated analysers by default, a fault injector around them in tests, or anything a test
// builds. One dispatch point keeps the routines themselves trivial and lets a wrapper see every call with its
// arguments.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace devlink {

// Every routine of the library, with the name the program knows it by.
#define DEVLINK_ROUTINES(X)                                                                                  \
    X(CommInitSelect, "COMM_INIT_SELECT")                                                                    \
    X(CommClose, "COMM_CLOSE")                                                                               \
    X(SetTimeout, "SET_TIMEOUT")                                                                             \
    X(GetCommParam, "GET_COMM_PARAM")                                                                        \
    X(IsCurrentUsbPort, "IS_CURRENT_USB_PORT")                                                               \
    X(GetUsbCharger, "GET_USB_CHARGER")                                                                      \
    X(SetUsbCharger, "SET_USB_CHARGER")                                                                      \
    X(GetUsbChargerState, "GET_USB_CHARGER_STATE")                                                           \
    X(GetCurrentLatencyTimer, "GET_CURRENT_LATENCY_TIMER")                                                   \
    X(SetCurrentLatencyTimer, "SET_CURRENT_LATENCY_TIMER")                                                   \
    X(QueryState, "QORN_QUERY_STATE")                                                                        \
    X(QueryPower, "QORN_QUERY_POWER")                                                                        \
    X(QuerySystemData, "QORN_QUERY_SYSTEM_DATA")                                                             \
    X(QueryStateZef, "QORN_QUERY_STATEZEF")                                                                  \
    X(QueryStateZefEx, "QORN_QUERY_STATEZEF_EX")                                                             \
    X(QueryStateZefEx2, "QORN_QUERY_STATEZEF_EX2")                                                           \
    X(QueryStateZefEx3, "QORN_QUERY_STATEZEF_EX3")                                                           \
    X(QueryVoltageCurrentEx, "QORN_QUERY_VOLTAGE_CURRENT_EX")                                                \
    X(QueryDetectorInfo, "QORN_QUERY_DETECTOR_INFO")                                                         \
    X(QuerySpectraEx, "QORN_QUERY_SPECTRA_EX")                                                               \
    X(QueryHistogram, "QORN_QUERY_HISTOGRAM")                                                                \
    X(QueryCentroid, "QORN_QUERY_CENTROID")                                                                  \
    X(QueryUserData, "QORN_QUERY_USER_DATA")                                                                 \
    X(QueryExtensionRs232Rx, "QORN_QUERY_EXTENSION_RS232_RX")                                                \
    X(SetUserData, "QORN_SET_USER_DATA")                                                                     \
    X(StartAcquire, "QORN_START_ACQUIRE")                                                                    \
    X(StopAcquire, "QORN_STOP_ACQUIRE")                                                                      \
    X(ClearMemory, "QORN_CLEAR_MEMORY")                                                                      \
    X(ClearTime, "QORN_CLEAR_TIME")                                                                          \
    X(SetModeMca, "QORN_SET_MODE_MCA")                                                                       \
    X(SetModeMcs, "QORN_SET_MODE_MCS")                                                                       \
    X(Reset, "QORN_RESET")                                                                                   \
    X(DeleteMcaState, "QORN_DELETE_MCA_STATE")                                                               \
    X(SetAdcResDiscr, "QORN_SET_ADC_RES_DISCR")                                                              \
    X(SetMcsChannel, "QORN_SET_MCS_CHANNEL")                                                                 \
    X(SetMcsInputTtl, "QORN_SET_MCS_INPUT_TTL")                                                              \
    X(SetMcsInputIcr, "QORN_SET_MCS_INPUT_ICR")                                                              \
    X(SetMcsInputDiscr, "QORN_SET_MCS_INPUT_DISCR")                                                          \
    X(SetTimePerChannel, "QORN_SET_TIME_PER_CHANNEL")                                                        \
    X(SetTimePerChannelZef, "QORN_SET_TIME_PER_CHANNELZEF")                                                  \
    X(SetPzcValue, "QORN_SET_PZC_VALUE")                                                                     \
    X(SetPzcTimeOffset, "QORN_SET_PZC_TIME_OFFSET")                                                          \
    X(SetPzcManual, "QORN_SET_PZC_MANUAL")                                                                   \
    X(SetFast, "QORN_SET_FAST")                                                                              \
    X(SetSlow, "QORN_SET_SLOW")                                                                              \
    X(SetThreshold, "QORN_SET_THRESHOLD")                                                                    \
    X(SetThresholdTenths, "QORN_SET_THRESHOLD_TENTHS")                                                       \
    X(SetGain, "QORN_SET_GAIN")                                                                              \
    X(SetShapingTimeLow, "QORN_SET_SHAPING_TIME_LOW")                                                        \
    X(SetShapingTimeHigh, "QORN_SET_SHAPING_TIME_HIGH")                                                      \
    X(SetShapingTimePair, "QORN_SET_SHAPING_TIME_PAIR")                                                      \
    X(SetMcaInputAmplifier, "QORN_SET_MCA_INPUT_AMPLIFIER")                                                  \
    X(SetMcaInputAmplifierPos, "QORN_SET_MCA_INPUT_AMPLIFIER_POS")                                           \
    X(SetMcaInputAmplifierNeg, "QORN_SET_MCA_INPUT_AMPLIFIER_NEG")                                           \
    X(SetMcaInputDirect, "QORN_SET_MCA_INPUT_DIRECT")                                                        \
    X(SetMcaInputDirectPos, "QORN_SET_MCA_INPUT_DIRECT_POS")                                                 \
    X(SetMcaInputDirectNeg, "QORN_SET_MCA_INPUT_DIRECT_NEG")                                                 \
    X(SetMcaInputDirectPia, "QORN_SET_MCA_INPUT_DIRECT_PIA")                                                 \
    X(SetInputPolarityPos, "QORN_SET_INPUT_POLARITY_POS")                                                    \
    X(SetInputPolarityNeg, "QORN_SET_INPUT_POLARITY_NEG")                                                    \
    X(SetPileUpRejection, "QORN_SET_PILE_UP_REJECTION")                                                      \
    X(SetMinimumEventDistance, "QORN_SET_MINIMUM_EVENT_DISTANCE")                                            \
    X(SetPreamplifierPower, "QORN_SET_PREAMPLIFIER_POWER")                                                   \
    X(SetPin5CurrentSource, "QORN_SET_PIN5_CURRENT_SOURCE")                                                  \
    X(SetHighVoltages, "QORN_SET_HIGH_VOLTAGES")                                                             \
    X(SetRepeat, "QORN_SET_REPEAT")                                                                          \
    X(SetTdf, "QORN_SET_TDF")                                                                                \
    X(SetFlatTopTime, "QORN_SET_FLAT_TOP_TIME")                                                              \
    X(SetFlatTopTime2, "QORN_SET_FLAT_TOP_TIME2")                                                            \
    X(SetTriggerFilter, "QORN_SET_TRIGGER_FILTER")                                                           \
    X(SetTriggerParam, "QORN_SET_TRIGGER_PARAM")                                                             \
    X(SetBaselineRestoring, "QORN_SET_BASELINE_RESTORING")                                                   \
    X(SetEvalFilterType, "QORN_SET_EVAL_FILTER_TYPE")                                                        \
    X(SetJitterCorrection, "QORN_SET_JITTER_CORRECTION")                                                     \
    X(SetGating, "QORN_SET_GATING")                                                                          \
    X(SetCoreClock, "QORN_SET_CORE_CLOCK")                                                                   \
    X(SetSamplingRate, "QORN_SET_SAMPLING_RATE")                                                             \
    X(SetOffsetDac, "QORN_SET_OFFSET_DAC")                                                                   \
    X(SetExtensionPort, "QORN_SET_EXTENSION_PORT")                                                           \
    X(SetExtensionPolarity, "QORN_SET_EXTENSION_POLARITY")                                                   \
    X(SetExtensionPulserPeriod, "QORN_SET_EXTENSION_PULSER_PERIOD")                                          \
    X(SetExtensionPulserWidth, "QORN_SET_EXTENSION_PULSER_WIDTH")                                            \
    X(SetExtensionRs232, "QORN_SET_EXTENSION_RS232")                                                         \
    X(SetFastTriggerInput, "QORN_SET_FAST_TRIGGER_INPUT")                                                    \
    X(SetStabParam, "QORN_SET_STAB_PARAM")                                                                   \
    X(SetStabilisation, "QORN_SET_STABILISATION")                                                            \
    X(SetRoi, "QORN_SET_ROI")                                                                                \
    X(SetPresetNone, "QORN_SET_PRESET_NONE")                                                                 \
    X(SetPresetRealTime, "QORN_SET_PRESET_REAL_TIME")                                                        \
    X(SetPresetLiveTime, "QORN_SET_PRESET_LIVE_TIME")                                                        \
    X(SetPresetIntegral, "QORN_SET_PRESET_INTEGRAL")                                                         \
    X(SetPresetArea, "QORN_SET_PRESET_AREA")                                                                 \
    X(SetPresetRealTimeMilliseconds, "QORN_SET_PRESET_REAL_TIME_MILLISECONDS")                               \
    X(OscilloscopeReset, "ResetMcaZefOscilloscope")                                                          \
    X(DebugInfo, "GetMcaZefDebugInfo")                                                                       \
    X(OscilloscopeTrace, "QueryMcaZefOscilloscopeTrace")

// The values follow the order of the list: CommInitSelect is 0, CommClose is 1. The name table is
// expanded from the same list, so a new entry gets its value and its name together. An entry put
// in the middle moves the values of those after it, so a stored routine is better kept by name
// than by number. The underlying byte has room for 256 routines.
enum class Routine : uint8_t {
#define DEVLINK_ENUM(name, text) name,
    DEVLINK_ROUTINES(DEVLINK_ENUM)
#undef DEVLINK_ENUM
};
// Counted from the last enumerator, so OscilloscopeTrace has to stay at the end of the list: its
// value 95 plus 1 gives 96. An entry added after it would leave the count too small, and the
// assertion beside the name table would then stop the build.
constexpr int kRoutineCount = int(Routine::OscilloscopeTrace) + 1;

// Uses the value directly as an index into the name table, so it must be one of the listed
// routines. The result points to a string literal that lasts as long as the program and must not
// be freed.
const char* RoutineName(Routine routine);
// Searches the name table from the start and compares whole names, case included. "QORN_SET_GAIN"
// gives SetGain, while "SetGain", the enumerator's own spelling, gives nothing.
std::optional<Routine> RoutineByName(std::string_view name);

// One routine call: its numbers by value, and up to two things passed by reference (a record or buffer, a
// result variable). The spans cover exactly the caller's storage, so a backend fills it whole or not at all.
struct Call {
    // A Call whose routine was never set is a CommClose, so set this before executing it.
    Routine routine = Routine::CommClose;
    // Six numbers at most; unused places stay 0. The signed 64-bit elements hold the whole range
    // of both int32_t and uint32_t, so neither loses its sign or its upper half on the way to the
    // backend.
    std::array<int64_t, 6> args{};
    // Must lie between 0 and 6, because Text() reads that many elements without a check of its
    // own. Numbers placed beyond it are ignored by both Arg() and Text().
    int argCount = 0;
    // A view, not a copy: the caller's storage must stay alive until Execute returns, and a Call
    // kept for a log must not be read through it later. It is empty unless the caller sets it.
    std::span<std::byte> data;
    // The second item passed by reference, under the same lifetime rule as the first.
    std::span<std::byte> data2;

    // Gives 0 for an index at or past argCount: with two numbers, Arg(2) is 0. A backend can thus
    // read a number that was left out, but can't tell it from a zero that was passed; argCount
    // makes that difference. The index must not be negative.
    [[nodiscard]] int64_t Arg(int i) const { return i < argCount ? args[size_t(i)] : 0; }
    // "QORN_SET_GAIN(10, 5000)": the routine and its numbers, as call logs show them.
    [[nodiscard]] std::string Text() const;
};

// The interface behind the dispatch point. Execute takes the Call by non-const reference, so a
// wrapper can inspect or alter it before passing it on to another backend, and look at the filled
// buffers afterwards. An implementation must respect the size of each span, since that is the only
// measure of the caller's storage it receives.
class Backend {
public:
    // Lets an owner that holds a Backend pointer destroy the derived object correctly.
    virtual ~Backend() = default;
    // Runs the call; the result is the routine's return value (a status for most routines).
    virtual int32_t Execute(Call& call) = 0;
};

// The backend the routines reach. Without an installed one, the simulated analysers chosen by VELTRA_SIM.
Backend& CurrentBackend();
// Stores only the pointer, so the caller keeps ownership and the backend must live until another
// one is installed. The change takes effect with the next Execute, because CurrentBackend() reads
// the pointer on each call.
void InstallBackend(Backend* backend); // nullptr: back to the default

// Exchanges the backend for one scope and then puts the earlier one back. Scopes must end in the
// reverse of the order they began: with A installed and then B, ending B brings back A, and ending
// A brings back whatever came before. In another order a pointer to a backend already gone could
// be restored.
class ScopedBackend {
public:
    // Being a reference, the argument can't be null, so a scope can't ask for the default. The
    // backend must outlive this object.
    explicit ScopedBackend(Backend& backend);
    // Restores the remembered pointer whatever is installed by then, so an InstallBackend call
    // made inside the scope loses its effect here.
    ~ScopedBackend();
    // A copy would restore the same pointer a second time, perhaps while another backend is meant
    // to be in force.
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    // Null when the default was in use; restoring null brings the default back.
    Backend* previous_;
};

// Used by routines of companion libraries (oscilloscope, debug information) that talk over the same link.
int32_t Execute(Call& call);

// One analyser that the port selection offers.
struct PortChoice {
    // This is not what the selection returns: SelectPort answers with the entry's place in the
    // list, and the code is then read from that entry.
    int16_t portCode = 0;
    int32_t baudRate = 0;
    QString port;        // "USB", "COM3", "Ethernet"
    QString description; // "MCA-ZEF Tolv, serial number 3120"
    uint16_t serialNumber = 0;
};

// Shows the port selection for COMM_INIT_SELECT with an owner window and returns the chosen entry, or nothing
// when the person cancelled. The window layer installs its dialog; without one the first entry is taken.
using PortSelectionHandler =
    std::function<std::optional<int>(const std::vector<PortChoice>& choices, uintptr_t ownerWindow)>;
// Replaces the earlier handler. An empty function removes it, and SelectPort then takes the first
// entry again.
void InstallPortSelectionHandler(PortSelectionHandler handler);
// The result is an index into choices. Without a handler it is 0 for a filled list and nothing for
// an empty one. An installed handler is also called with an empty list, and its answer is passed
// on as it is, so the handler must keep its index inside the list.
std::optional<int> SelectPort(const std::vector<PortChoice>& choices, uintptr_t ownerWindow);

} // namespace devlink
