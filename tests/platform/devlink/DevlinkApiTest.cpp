// Every routine of the library reaches the backend as its own routine with its numbers in their order, and
// hands over exactly the caller's record or buffer.
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace devlink;

namespace {

// Checks the library's call layer without a device, by standing a recording backend in for the
// real one. The first test installs a Recorder, runs a table of Case entries one by one, and
// compares the call text and buffer size that reached Execute with what each entry expects. The
// recorder keeps one list entry per call, so the table index and the recorder index must stay in
// step. The second test needs no backend and checks that routine names and routine numbers convert
// into each other.
class Recorder final : public Backend {
public:
    // Keeps only the rendered text and the two buffer sizes, not the Call itself, so nothing
    // recorded depends on the call still existing afterwards. The caller's buffers are neither
    // read nor filled.
    int32_t Execute(Call& call) override {
        texts.push_back(call.Text());
        dataSizes.push_back(call.data.size());
        data2Sizes.push_back(call.data2.size());
        return 0;
    }
    // The three lists grow together, one element per Execute, so the same index in each describes
    // the same call.
    std::vector<std::string> texts;
    std::vector<size_t> dataSizes, data2Sizes;
};

struct Case {
    // The void signature drops whatever the routine returns, which lets routines with different
    // results share one table. The outcome is judged only by what the recorder saw.
    std::function<void()> call;
    const char* text;
    // Expected size in bytes of the first buffer, or 0 when the routine passes none. The second
    // buffer has no column here and is checked separately after the loop.
    size_t dataSize;
};

} // namespace

TEST(DevlinkApi, EveryRoutineReachesTheBackendWithItsNameArgumentsAndBuffer) {
    Recorder recorder;
    // Declared after recorder, so it is destroyed first and the recorder outlives the scope that
    // refers to it.
    ScopedBackend use(recorder);
    LinkParameters link{};
    CommParameter comm{};
    McaState state;
    McaPower power;
    McaSystemData system;
    McaStateZef zef;
    McaStateZefEx ex;
    McaStateZefEx2 ex2;
    McaStateZefEx3 ex3;
    McaVoltageCurrentEx vc;
    DetectorInfo detector;
    McaPzcResult pzc;
    Rs232Receive rs232;
    // The value of size matters: it shows up as the argument in the expected text of
    // QORN_QUERY_VOLTAGE_CURRENT_EX. The variable latency matters only for its width of 4 bytes.
    int32_t size = 132, latency = 0;
    int16_t zeroOffset = 0;
    float centroid = 0;
    // The array lengths set the expected sizes in the table: 32 elements of 4 bytes give 128, and
    // below 256 give 1024 and 16 give 64.
    uint32_t values[32];
    int32_t bins[256], words[16];

    // Each entry pairs a call with its text and first buffer size; records and arrays count in the
    // size but do not appear in the text. Where a call takes several numbers they differ from one
    // another, so swapped arguments change the text. Some values probe width and sign:
    // int16_t(0x8002) must print as 32770 - 65536 = -32766, while 3000000000 would print as
    // -1294967296 if it passed through a signed 32-bit integer. Order matters too, because a check
    // after the loop picks an entry by position.
    const std::vector<Case> cases = {
        {[&] { COMM_INIT_SELECT(link, 1000, 4, 77); }, "COMM_INIT_SELECT(1000, 4, 77)", 288},
        {[&] { COMM_CLOSE(); }, "COMM_CLOSE()", 0},
        {[&] { SET_TIMEOUT(30000); }, "SET_TIMEOUT(30000)", 0},
        {[&] { GET_COMM_PARAM(comm); }, "GET_COMM_PARAM()", 8},
        {[&] { IS_CURRENT_USB_PORT(); }, "IS_CURRENT_USB_PORT()", 0},
        {[&] { GET_USB_CHARGER(); }, "GET_USB_CHARGER()", 0},
        {[&] { SET_USB_CHARGER(-1); }, "SET_USB_CHARGER(-1)", 0},
        {[&] { GET_USB_CHARGER_STATE(); }, "GET_USB_CHARGER_STATE()", 0},
        {[&] { GET_CURRENT_LATENCY_TIMER(latency); }, "GET_CURRENT_LATENCY_TIMER()", 4},
        {[&] { SET_CURRENT_LATENCY_TIMER(64); }, "SET_CURRENT_LATENCY_TIMER(64)", 0},
        {[&] { QORN_QUERY_STATE(state); }, "QORN_QUERY_STATE()", 132},
        {[&] { QORN_QUERY_POWER(power); }, "QORN_QUERY_POWER()", 132},
        {[&] { QORN_QUERY_SYSTEM_DATA(system); }, "QORN_QUERY_SYSTEM_DATA()", 132},
        {[&] { QORN_QUERY_STATEZEF(zef); }, "QORN_QUERY_STATEZEF()", 132},
        {[&] { QORN_QUERY_STATEZEF_EX(ex); }, "QORN_QUERY_STATEZEF_EX()", 132},
        {[&] { QORN_QUERY_STATEZEF_EX2(ex2); }, "QORN_QUERY_STATEZEF_EX2()", 132},
        {[&] { QORN_QUERY_STATEZEF_EX3(ex3); }, "QORN_QUERY_STATEZEF_EX3()", 132},
        {[&] { QORN_QUERY_VOLTAGE_CURRENT_EX(vc, size); }, "QORN_QUERY_VOLTAGE_CURRENT_EX(132)", 132},
        {[&] { QORN_QUERY_DETECTOR_INFO(0, detector); }, "QORN_QUERY_DETECTOR_INFO(0)", 1024},
        {[&] { QORN_QUERY_SPECTRA_EX(992, 4, 9, values); }, "QORN_QUERY_SPECTRA_EX(992, 4, 9)", 128},
        {[&] { QORN_QUERY_HISTOGRAM(1510, 1, bins); }, "QORN_QUERY_HISTOGRAM(1510, 1)", 1024},
        {[&] { QORN_QUERY_CENTROID(100, 140, centroid); }, "QORN_QUERY_CENTROID(100, 140)", 4},
        {[&] { QORN_QUERY_EXTENSION_RS232_RX(2, rs232); }, "QORN_QUERY_EXTENSION_RS232_RX(2)", 1026},
        {[&] { QORN_QUERY_USER_DATA(48, words); }, "QORN_QUERY_USER_DATA(48)", 64},
        {[&] { QORN_SET_USER_DATA(8, -5); }, "QORN_SET_USER_DATA(8, -5)", 0},
        {[&] { QORN_START_ACQUIRE(int16_t(0x8002), 123456); }, "QORN_START_ACQUIRE(-32766, 123456)", 0},
        {[&] { QORN_STOP_ACQUIRE(); }, "QORN_STOP_ACQUIRE()", 0},
        {[&] { QORN_CLEAR_MEMORY(); }, "QORN_CLEAR_MEMORY()", 0},
        {[&] { QORN_CLEAR_TIME(); }, "QORN_CLEAR_TIME()", 0},
        {[&] { QORN_SET_MODE_MCA(); }, "QORN_SET_MODE_MCA()", 0},
        {[&] { QORN_SET_MODE_MCS(); }, "QORN_SET_MODE_MCS()", 0},
        {[&] { QORN_RESET(); }, "QORN_RESET()", 0},
        {[&] { QORN_DELETE_MCA_STATE(); }, "QORN_DELETE_MCA_STATE()", 0},
        {[&] { QORN_SET_ADC_RES_DISCR(4096, 10, 4000); }, "QORN_SET_ADC_RES_DISCR(4096, 10, 4000)", 0},
        {[&] { QORN_SET_MCS_CHANNEL(1000); }, "QORN_SET_MCS_CHANNEL(1000)", 0},
        {[&] { QORN_SET_MCS_INPUT_TTL(); }, "QORN_SET_MCS_INPUT_TTL()", 0},
        {[&] { QORN_SET_MCS_INPUT_ICR(); }, "QORN_SET_MCS_INPUT_ICR()", 0},
        {[&] { QORN_SET_MCS_INPUT_DISCR(); }, "QORN_SET_MCS_INPUT_DISCR()", 0},
        {[&] { QORN_SET_TIME_PER_CHANNEL(60000); }, "QORN_SET_TIME_PER_CHANNEL(60000)", 0},
        {[&] { QORN_SET_TIME_PER_CHANNELZEF(3000000000u); }, "QORN_SET_TIME_PER_CHANNELZEF(3000000000)", 0},
        {[&] { QORN_SET_PZC_VALUE(1200, zeroOffset); }, "QORN_SET_PZC_VALUE(1200)", 2},
        {[&] { QORN_SET_PZC_TIME_OFFSET(3, 4); }, "QORN_SET_PZC_TIME_OFFSET(3, 4)", 0},
        {[&] { QORN_SET_PZC_MANUAL(1200, pzc); }, "QORN_SET_PZC_MANUAL(1200)", 132},
        {[&] { QORN_SET_FAST(400); }, "QORN_SET_FAST(400)", 0},
        {[&] { QORN_SET_SLOW(401); }, "QORN_SET_SLOW(401)", 0},
        {[&] { QORN_SET_THRESHOLD(3); }, "QORN_SET_THRESHOLD(3)", 0},
        {[&] { QORN_SET_THRESHOLD_TENTHS(35); }, "QORN_SET_THRESHOLD_TENTHS(35)", 0},
        {[&] { QORN_SET_GAIN(10, 65000); }, "QORN_SET_GAIN(10, 65000)", 0},
        {[&] { QORN_SET_SHAPING_TIME_LOW(); }, "QORN_SET_SHAPING_TIME_LOW()", 0},
        {[&] { QORN_SET_SHAPING_TIME_HIGH(); }, "QORN_SET_SHAPING_TIME_HIGH()", 0},
        {[&] { QORN_SET_SHAPING_TIME_PAIR(10, 20); }, "QORN_SET_SHAPING_TIME_PAIR(10, 20)", 0},
        {[&] { QORN_SET_MCA_INPUT_AMPLIFIER(); }, "QORN_SET_MCA_INPUT_AMPLIFIER()", 0},
        {[&] { QORN_SET_MCA_INPUT_AMPLIFIER_POS(); }, "QORN_SET_MCA_INPUT_AMPLIFIER_POS()", 0},
        {[&] { QORN_SET_MCA_INPUT_AMPLIFIER_NEG(); }, "QORN_SET_MCA_INPUT_AMPLIFIER_NEG()", 0},
        {[&] { QORN_SET_MCA_INPUT_DIRECT(); }, "QORN_SET_MCA_INPUT_DIRECT()", 0},
        {[&] { QORN_SET_MCA_INPUT_DIRECT_POS(); }, "QORN_SET_MCA_INPUT_DIRECT_POS()", 0},
        {[&] { QORN_SET_MCA_INPUT_DIRECT_NEG(); }, "QORN_SET_MCA_INPUT_DIRECT_NEG()", 0},
        {[&] { QORN_SET_MCA_INPUT_DIRECT_PIA(); }, "QORN_SET_MCA_INPUT_DIRECT_PIA()", 0},
        {[&] { QORN_SET_INPUT_POLARITY_POS(); }, "QORN_SET_INPUT_POLARITY_POS()", 0},
        {[&] { QORN_SET_INPUT_POLARITY_NEG(); }, "QORN_SET_INPUT_POLARITY_NEG()", 0},
        {[&] { QORN_SET_PILE_UP_REJECTION(1); }, "QORN_SET_PILE_UP_REJECTION(1)", 0},
        {[&] { QORN_SET_MINIMUM_EVENT_DISTANCE(50); }, "QORN_SET_MINIMUM_EVENT_DISTANCE(50)", 0},
        {[&] { QORN_SET_PREAMPLIFIER_POWER(240); }, "QORN_SET_PREAMPLIFIER_POWER(240)", 0},
        {[&] { QORN_SET_PIN5_CURRENT_SOURCE(1); }, "QORN_SET_PIN5_CURRENT_SOURCE(1)", 0},
        {[&] { QORN_SET_HIGH_VOLTAGES(850, -1); }, "QORN_SET_HIGH_VOLTAGES(850, -1)", 0},
        {[&] { QORN_SET_REPEAT(65535); }, "QORN_SET_REPEAT(65535)", 0},
        {[&] { QORN_SET_TDF(800); }, "QORN_SET_TDF(800)", 0},
        {[&] { QORN_SET_FLAT_TOP_TIME(8); }, "QORN_SET_FLAT_TOP_TIME(8)", 0},
        {[&] { QORN_SET_FLAT_TOP_TIME2(8, 30); }, "QORN_SET_FLAT_TOP_TIME2(8, 30)", 0},
        {[&] { QORN_SET_TRIGGER_FILTER(2, 3); }, "QORN_SET_TRIGGER_FILTER(2, 3)", 0},
        {[&] { QORN_SET_TRIGGER_PARAM(2, 70000); }, "QORN_SET_TRIGGER_PARAM(2, 70000)", 0},
        {[&] { QORN_SET_BASELINE_RESTORING(4); }, "QORN_SET_BASELINE_RESTORING(4)", 0},
        {[&] { QORN_SET_EVAL_FILTER_TYPE(2); }, "QORN_SET_EVAL_FILTER_TYPE(2)", 0},
        {[&] { QORN_SET_JITTER_CORRECTION(1); }, "QORN_SET_JITTER_CORRECTION(1)", 0},
        {[&] { QORN_SET_GATING(2, 1, 15); }, "QORN_SET_GATING(2, 1, 15)", 0},
        {[&] { QORN_SET_CORE_CLOCK(5); }, "QORN_SET_CORE_CLOCK(5)", 0},
        {[&] { QORN_SET_SAMPLING_RATE(1); }, "QORN_SET_SAMPLING_RATE(1)", 0},
        {[&] { QORN_SET_OFFSET_DAC(1638); }, "QORN_SET_OFFSET_DAC(1638)", 0},
        {[&] { QORN_SET_EXTENSION_PORT(4, 1, 2, 3, 0, 15); }, "QORN_SET_EXTENSION_PORT(4, 1, 2, 3, 0, 15)",
         0},
        {[&] { QORN_SET_EXTENSION_POLARITY(3, 1); }, "QORN_SET_EXTENSION_POLARITY(3, 1)", 0},
        {[&] { QORN_SET_EXTENSION_PULSER_PERIOD(5, 4000000000u); },
         "QORN_SET_EXTENSION_PULSER_PERIOD(5, 4000000000)", 0},
        {[&] { QORN_SET_EXTENSION_PULSER_WIDTH(1, 77); }, "QORN_SET_EXTENSION_PULSER_WIDTH(1, 77)", 0},
        {[&] { QORN_SET_EXTENSION_RS232(651, 3); }, "QORN_SET_EXTENSION_RS232(651, 3)", 0},
        {[&] { QORN_SET_FAST_TRIGGER_INPUT(1, 0); }, "QORN_SET_FAST_TRIGGER_INPUT(1, 0)", 0},
        {[&] { QORN_SET_STAB_PARAM(30, 5000); }, "QORN_SET_STAB_PARAM(30, 5000)", 0},
        {[&] { QORN_SET_STABILISATION(2, 4, 120); }, "QORN_SET_STABILISATION(2, 4, 120)", 0},
        {[&] { QORN_SET_ROI(100, 140); }, "QORN_SET_ROI(100, 140)", 0},
        {[&] { QORN_SET_PRESET_NONE(); }, "QORN_SET_PRESET_NONE()", 0},
        {[&] { QORN_SET_PRESET_REAL_TIME(10); }, "QORN_SET_PRESET_REAL_TIME(10)", 0},
        {[&] { QORN_SET_PRESET_LIVE_TIME(11); }, "QORN_SET_PRESET_LIVE_TIME(11)", 0},
        {[&] { QORN_SET_PRESET_INTEGRAL(12); }, "QORN_SET_PRESET_INTEGRAL(12)", 0},
        {[&] { QORN_SET_PRESET_AREA(50000); }, "QORN_SET_PRESET_AREA(50000)", 0},
        {[&] { QORN_SET_PRESET_REAL_TIME_MILLISECONDS(1500); },
         "QORN_SET_PRESET_REAL_TIME_MILLISECONDS(1500)", 0},
    };
    // A set, so a second case for the same routine would not raise the count and could not hide a
    // routine that has no case.
    std::set<std::string> names;
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].call();
        // Requires exactly one Execute per routine call. It must be an ASSERT: with no call
        // recorded, the lines below would index past the end of the lists, and with two, every
        // later entry would be compared with the wrong case.
        ASSERT_EQ(recorder.texts.size(), i + 1);
        EXPECT_EQ(recorder.texts[i], cases[i].text);
        // The expected text is added to the message because the sizes alone would not tell which
        // routine failed.
        EXPECT_EQ(recorder.dataSizes[i], cases[i].dataSize) << cases[i].text;
        // Cuts the text before the opening parenthesis, so "QORN_SET_GAIN(10, 65000)" counts as
        // "QORN_SET_GAIN".
        names.insert(recorder.texts[i].substr(0, recorder.texts[i].find('(')));
    }
    // The three companion-library routines aside, every routine of the library has its entry point.
    EXPECT_EQ(names.size(), size_t(kRoutineCount - 3));
    // Index 17 is the zero-based position of QORN_QUERY_VOLTAGE_CURRENT_EX in the table, so adding
    // or removing an entry above it means changing this number. The 4 bytes are those of the
    // int32_t size, which travels as the second buffer beside the 132-byte record.
    EXPECT_EQ(recorder.data2Sizes[17], 4u)
        << "the size of the voltage and current record travels by reference";
}

// Walks the numbers from 0 to kRoutineCount - 1, which relies on the routines being numbered
// without gaps. Two routines sharing a name would fail here, since one name cannot lead back to
// both numbers.
TEST(DevlinkApi, RoutineNamesRoundTrip) {
    for (int i = 0; i < kRoutineCount; ++i) {
        const auto r = Routine(i);
        EXPECT_EQ(RoutineByName(RoutineName(r)), r);
    }
    // An unknown name must give a result that tests as false, rather than some routine.
    EXPECT_FALSE(RoutineByName("QORN_MAKE_COFFEE"));
}
