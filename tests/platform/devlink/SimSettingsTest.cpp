// The contract of every setting routine: it changes exactly the record fields it stands for (and what the
// analyser derives from them), nothing else, and the change is still there at later status queries.
#include "tests/support/SimFixture.h"

#include <cstddef>
#include <functional>
#include <set>

using namespace devlink;
using namespace devlink::testing;

namespace {

// One snapshot of the status records. The members stand in the order of their record numbers, 0 to
// 6, and that order is repeated in kRecordNames, RecordIndex and Bytes; a record added or moved
// here must be added or moved in all of them, or a field would be looked up in the wrong record.
struct Records {
    McaState state;
    McaPower power;
    McaSystemData system;
    McaStateZef zef;
    McaStateZefEx ex;
    McaStateZefEx2 ex2;
    McaStateZefEx3 ex3;
};
// Indexed by record number and used only to word the failure message about an unexpected byte.
constexpr const char* kRecordNames[] = {"McaState",      "McaPower",       "McaSystemData", "McaStateZef",
                                        "McaStateZefEx", "McaStateZefEx2", "McaStateZefEx3"};

// Turns a record type into its number at compile time, so that FIELD can be given the type alone.
// The general template has no body: a FIELD on a record without a specialisation does not build
// instead of landing on some default number. Numbers 0 to 2 are the records queried on every
// profile, 3 to 6 those queried only on a ZEF, and the loop in Check counts on this split.
template <class R> constexpr int RecordIndex();
template <> constexpr int RecordIndex<McaState>() {
    return 0;
}
template <> constexpr int RecordIndex<McaPower>() {
    return 1;
}
template <> constexpr int RecordIndex<McaSystemData>() {
    return 2;
}
template <> constexpr int RecordIndex<McaStateZef>() {
    return 3;
}
template <> constexpr int RecordIndex<McaStateZefEx>() {
    return 4;
}
template <> constexpr int RecordIndex<McaStateZefEx2>() {
    return 5;
}
template <> constexpr int RecordIndex<McaStateZefEx3>() {
    return 6;
}

// A byte range within one record, which lets Check compare members of any type without knowing
// them. An array member such as byExtPortFeature is a single field: a change in one of its
// elements is enough to count as changed, and a change in any of its elements is allowed.
struct Field {
    int record;
    size_t offset;
    size_t size;
    const char* name;
    bool steady = true; // false: moves on with time (the battery's autonomy), checked only when set
};
// Builds a Field from the member itself, so offset and size follow the record's declaration when
// it changes. The adjacent string literals join into one name, for example "McaState.nMode". The
// last member is left out and takes its default, steady.
#define FIELD(Record, member)                                                                                \
    Field {                                                                                                  \
        RecordIndex<Record>(), offsetof(Record, member), sizeof(Record::member), #Record "." #member         \
    }
// The same range with steady set to false. The setting must still change the field at once, but
// its value may be different again at the later query.
#define MOVING_FIELD(Record, member)                                                                         \
    Field {                                                                                                  \
        RecordIndex<Record>(), offsetof(Record, member), sizeof(Record::member), #Record "." #member, false  \
    }

// Gives the start of a record as raw bytes, valid as long as r lives. The pointer carries no
// length, so the caller must stay inside the record. Any number outside 0 to 5 yields ex3, so a
// wrong number is not noticed here.
const std::byte* Bytes(const Records& r, int record) {
    switch (record) {
    case 0:
        return reinterpret_cast<const std::byte*>(&r.state);
    case 1:
        return reinterpret_cast<const std::byte*>(&r.power);
    case 2:
        return reinterpret_cast<const std::byte*>(&r.system);
    case 3:
        return reinterpret_cast<const std::byte*>(&r.zef);
    case 4:
        return reinterpret_cast<const std::byte*>(&r.ex);
    case 5:
        return reinterpret_cast<const std::byte*>(&r.ex2);
    default:
        return reinterpret_cast<const std::byte*>(&r.ex3);
    }
}

// Reads the status records through the public query routines, so a setting is judged by what a
// caller of the library gets to see. The checks are EXPECT and not ASSERT because an ASSERT
// returns without a value, which only a void function can do; after a failed query the remaining
// ones still run.
Records Query(bool zef) {
    // Zeroed first, so that records which are not queried hold equal bytes in every snapshot.
    Records r{};
    EXPECT_EQ(QORN_QUERY_POWER(r.power), reply::Done);
    EXPECT_EQ(QORN_QUERY_SYSTEM_DATA(r.system), reply::Done);
    EXPECT_EQ(QORN_QUERY_STATE(r.state), reply::Done);
    // For other profiles these four records stay zero. A case for such a profile must not list a
    // field from them, since it would be reported as not changed.
    if (zef) {
        EXPECT_EQ(QORN_QUERY_STATEZEF(r.zef), reply::Done);
        EXPECT_EQ(QORN_QUERY_STATEZEF_EX(r.ex), reply::Done);
        EXPECT_EQ(QORN_QUERY_STATEZEF_EX2(r.ex2), reply::Done);
        EXPECT_EQ(QORN_QUERY_STATEZEF_EX3(r.ex3), reply::Done);
    }
    return r;
}

// One row of a contract table. The list in fields is exact in both directions: each field in it
// must change, and no byte outside it may. An empty list therefore says that the call succeeds and
// has no visible effect.
struct Case {
    const char* call;
    std::function<int16_t()> set;
    std::vector<Field> fields;
    // Optional step for a setting whose value the fresh analyser already has: it moves the
    // analyser to another value first, so that the call under test has something to change. Left
    // out, the function is empty and Check skips it.
    std::function<void()> before = {};
};

class SettingContract : public SimTest {
protected:
    // Runs each case on its own fresh analyser, so rows do not depend on each other or on their
    // order. A case takes three snapshots: before the setting, right after it, and once time has
    // passed. The first two show what the setting changed, the last two whether it lasted.
    void Check(sim::Profile profile, const std::vector<Case>& cases) {
        const bool zef = profile.IsZef();
        for (const Case& c : cases) {
            // Adds the name of the call to each failure in this round, including those raised
            // inside Query, which does not know the case.
            SCOPED_TRACE(c.call);
            UseFresh(profile);
            backend->SetChargeLinkTime(
                false); // the clock stands still, so only the setting can change a field
            Open();
            // Has to run before the first snapshot, or its own changes would be counted as changes
            // made by the setting.
            if (c.before)
                c.before();
            const Records old = Query(zef);
            // A setting that is refused ends the whole Check here, as the comparisons below would
            // mean nothing; the cases after it are then not run.
            ASSERT_EQ(c.set(), reply::Done);
            const Records now = Query(zef);
            // Without a ZEF only records 0 to 2 were filled, so the others are left out.
            for (int rec = 0; rec < (zef ? 7 : 3); ++rec) {
                // Goes through the raw bytes rather than the listed fields, so that a change in a
                // member nobody thought of is found too. Each record must be at least 132 bytes
                // long for these reads to stay inside it.
                for (size_t i = 0; i < 132; ++i) {
                    if (Bytes(old, rec)[i] == Bytes(now, rec)[i])
                        continue;
                    // The range is half open: a field at offset 10 with size 2 covers bytes 10 and
                    // 11 but not 12. With an empty field list nothing matches, and every changed
                    // byte is a failure.
                    const bool expected = std::any_of(c.fields.begin(), c.fields.end(), [&](const Field& f) {
                        return f.record == rec && i >= f.offset && i < f.offset + f.size;
                    });
                    EXPECT_TRUE(expected) << kRecordNames[rec] << " byte " << i << " changed";
                }
            }
            // The other direction: each listed field must differ in at least one byte. The value
            // passed in a case must therefore not be the one the analyser had before, or the case
            // fails although the routine works.
            for (const Field& f : c.fields)
                EXPECT_NE(
                    std::memcmp(Bytes(old, f.record) + f.offset, Bytes(now, f.record) + f.offset, f.size), 0)
                    << f.name << " did not change";
            // Later status queries, after time has passed, report the same setting.
            clock.Advance(10000);
            // The clock counts milliseconds, so this snapshot is taken 10 seconds after the
            // setting, with no further setting in between.
            const Records later = Query(zef);
            // Only the listed fields are compared this time, against the values just after the
            // setting; other members may move as time passes.
            for (const Field& f : c.fields) {
                const bool same = std::memcmp(Bytes(now, f.record) + f.offset,
                                              Bytes(later, f.record) + f.offset, f.size) == 0;
                // For a moving field the comparison is ignored, for a steady one any difference
                // means that the setting was lost.
                EXPECT_TRUE(same || !f.steady) << f.name << " did not survive";
            }
        }
    }
};

} // namespace

// The values in this table are chosen to differ from those of a freshly opened analyser. The input
// routines show how much the starting state matters: AMPLIFIER_NEG changes only the polarity,
// because the amplifier input is already selected, while AMPLIFIER_POS comes after DIRECT_NEG and
// so has to change input mode and polarity back.
TEST_F(SettingContract, ZefSettingRoutinesChangeExactlyTheirFields) {
    // This and pzc are captured by reference in the two PZC cases, so they must live until Check
    // has run those lambdas. What they hold afterwards is not tested.
    int16_t zero = 0;
    McaPzcResult pzc;
    // Some rows list more than the value passed in, because the analyser reports one setting in
    // several places: the ZEF time per channel also shows in McaState, and the sampling rate in
    // two members of McaSystemData. The numbered rows, such as the trigger parameters and the
    // pulser periods, call one routine with different selectors, and each selector has its own
    // field, for pulser 3 even in another record than for pulsers 1 and 2.
    const std::vector<Case> cases = {
        {"QORN_SET_ADC_RES_DISCR",
         [] { return QORN_SET_ADC_RES_DISCR(2048, 30, 2000); },
         {FIELD(McaState, nAdcChannels), FIELD(McaState, nAdcLowerLevel), FIELD(McaState, nAdcUpperLevel)}},
        {"QORN_SET_MCS_CHANNEL", [] { return QORN_SET_MCS_CHANNEL(512); }, {FIELD(McaState, nMcsChannels)}},
        {"QORN_SET_MCS_INPUT_TTL", [] { return QORN_SET_MCS_INPUT_TTL(); }, {FIELD(McaState, nMcsInputType)}},
        {"QORN_SET_MCS_INPUT_ICR", [] { return QORN_SET_MCS_INPUT_ICR(); }, {FIELD(McaState, nMcsInputType)}},
        {"QORN_SET_MCS_INPUT_DISCR",
         [] { return QORN_SET_MCS_INPUT_DISCR(); },
         {FIELD(McaState, nMcsInputType)},
         [] { QORN_SET_MCS_INPUT_ICR(); }},
        {"QORN_SET_TIME_PER_CHANNELZEF",
         [] { return QORN_SET_TIME_PER_CHANNELZEF(25000); },
         {FIELD(McaStateZef, lTimePerChannel), FIELD(McaState, nTimePerChannel)}},
        {"QORN_SET_PZC_VALUE", [&] { return QORN_SET_PZC_VALUE(1300, zero); }, {FIELD(McaState, nPzcValue)}},
        {"QORN_SET_PZC_TIME_OFFSET",
         [] { return QORN_SET_PZC_TIME_OFFSET(5, 7); },
         {FIELD(McaState, nPzcValue2), FIELD(McaState, nPzcValue3)}},
        {"QORN_SET_PZC_MANUAL", [&] { return QORN_SET_PZC_MANUAL(1400, pzc); }, {FIELD(McaState, nPzcValue)}},
        {"QORN_SET_FAST", [] { return QORN_SET_FAST(300); }, {FIELD(McaState, nFastDiscriminator)}},
        {"QORN_SET_SLOW", [] { return QORN_SET_SLOW(350); }, {FIELD(McaState, nSlowDiscriminator)}},
        {"QORN_SET_THRESHOLD_TENTHS",
         [] { return QORN_SET_THRESHOLD_TENTHS(45); },
         {FIELD(McaStateZef, nThreshold)}},
        {"QORN_SET_GAIN",
         [] { return QORN_SET_GAIN(20, 12000); },
         {FIELD(McaState, nCoarseGain), FIELD(McaState, nFineGain)}},
        {"QORN_SET_SHAPING_TIME_HIGH",
         [] { return QORN_SET_SHAPING_TIME_HIGH(); },
         {FIELD(McaState, nShapingTimeSelect)}},
        {"QORN_SET_SHAPING_TIME_LOW",
         [] { return QORN_SET_SHAPING_TIME_LOW(); },
         {FIELD(McaState, nShapingTimeSelect)},
         [] { QORN_SET_SHAPING_TIME_HIGH(); }},
        {"QORN_SET_SHAPING_TIME_PAIR",
         [] { return QORN_SET_SHAPING_TIME_PAIR(8, 30); },
         {FIELD(McaSystemData, byShapingTimeLow), FIELD(McaSystemData, byShapingTimeHigh)}},
        {"QORN_SET_MCA_INPUT_AMPLIFIER_NEG",
         [] { return QORN_SET_MCA_INPUT_AMPLIFIER_NEG(); },
         {FIELD(McaState, nInputPolarity)}},
        {"QORN_SET_MCA_INPUT_AMPLIFIER_POS",
         [] { return QORN_SET_MCA_INPUT_AMPLIFIER_POS(); },
         {FIELD(McaState, nAdcInputMode), FIELD(McaState, nInputPolarity)},
         [] { QORN_SET_MCA_INPUT_DIRECT_NEG(); }},
        {"QORN_SET_MCA_INPUT_AMPLIFIER",
         [] { return QORN_SET_MCA_INPUT_AMPLIFIER(); },
         {FIELD(McaState, nAdcInputMode)},
         [] { QORN_SET_MCA_INPUT_DIRECT_PIA(); }},
        {"QORN_SET_MCA_INPUT_DIRECT",
         [] { return QORN_SET_MCA_INPUT_DIRECT(); },
         {FIELD(McaState, nAdcInputMode)}},
        {"QORN_SET_MCA_INPUT_DIRECT_POS",
         [] { return QORN_SET_MCA_INPUT_DIRECT_POS(); },
         {FIELD(McaState, nAdcInputMode)}},
        {"QORN_SET_MCA_INPUT_DIRECT_NEG",
         [] { return QORN_SET_MCA_INPUT_DIRECT_NEG(); },
         {FIELD(McaState, nAdcInputMode), FIELD(McaState, nInputPolarity)}},
        {"QORN_SET_MCA_INPUT_DIRECT_PIA",
         [] { return QORN_SET_MCA_INPUT_DIRECT_PIA(); },
         {FIELD(McaState, nAdcInputMode)}},
        {"QORN_SET_INPUT_POLARITY_NEG",
         [] { return QORN_SET_INPUT_POLARITY_NEG(); },
         {FIELD(McaState, nInputPolarity)}},
        {"QORN_SET_INPUT_POLARITY_POS",
         [] { return QORN_SET_INPUT_POLARITY_POS(); },
         {FIELD(McaState, nInputPolarity)},
         [] { QORN_SET_INPUT_POLARITY_NEG(); }},
        {"QORN_SET_PILE_UP_REJECTION",
         [] { return QORN_SET_PILE_UP_REJECTION(1); },
         {FIELD(McaState, nPileUpRejection)}},
        {"QORN_SET_MINIMUM_EVENT_DISTANCE",
         [] { return QORN_SET_MINIMUM_EVENT_DISTANCE(40); },
         {FIELD(McaStateZefEx2, nMinEventDistance)}},
        // A Fesk has no preamplifier supplies: it takes the call and nothing changes.
        {"QORN_SET_PREAMPLIFIER_POWER", [] { return QORN_SET_PREAMPLIFIER_POWER(0xF0); }, {}},
        {"QORN_SET_PIN5_CURRENT_SOURCE",
         [] { return QORN_SET_PIN5_CURRENT_SOURCE(1); },
         {FIELD(McaPower, nPin5Mode), MOVING_FIELD(McaPower, nPin5Reading)}},
        {"QORN_SET_HIGH_VOLTAGES",
         [] { return QORN_SET_HIGH_VOLTAGES(800, 2); },
         {FIELD(McaState, nHighVoltage), FIELD(McaState, nHvInhibitMode)}},
        {"QORN_SET_REPEAT", [] { return QORN_SET_REPEAT(10); }, {FIELD(McaState, nSweeps)}},
        {"QORN_SET_FLAT_TOP_TIME",
         [] { return QORN_SET_FLAT_TOP_TIME(12); },
         {FIELD(McaStateZef, nFlatTopTime)}},
        {"QORN_SET_FLAT_TOP_TIME2",
         [] { return QORN_SET_FLAT_TOP_TIME2(14, 30); },
         {FIELD(McaStateZef, nFlatTopTime)}},
        {"QORN_SET_TRIGGER_FILTER",
         [] { return QORN_SET_TRIGGER_FILTER(2, 3); },
         {FIELD(McaStateZef, byTriggerFilterLow), FIELD(McaStateZef, byTriggerFilterHigh)}},
        // Parameters 0 and 2 set the threshold the trigger now works with.
        {"QORN_SET_TRIGGER_PARAM 0",
         [] { return QORN_SET_TRIGGER_PARAM(0, 64); },
         {FIELD(McaStateZef, nTriggerThresholdCoefficient), FIELD(McaStateZef, lTriggerThreshold)}},
        {"QORN_SET_TRIGGER_PARAM 1",
         [] { return QORN_SET_TRIGGER_PARAM(1, 40); },
         {FIELD(McaStateZefEx, nTriggerThresholdCoefficientDirect)}},
        {"QORN_SET_TRIGGER_PARAM 2",
         [] { return QORN_SET_TRIGGER_PARAM(2, 70000); },
         {FIELD(McaStateZef, lFixedTriggerThreshold), FIELD(McaStateZef, lTriggerThreshold)}},
        {"QORN_SET_TRIGGER_PARAM 3",
         [] { return QORN_SET_TRIGGER_PARAM(3, 11); },
         {FIELD(McaStateZefEx3, nFixedThresholdDirectInput)}},
        {"QORN_SET_TRIGGER_PARAM 4",
         [] { return QORN_SET_TRIGGER_PARAM(4, 12); },
         {FIELD(McaStateZefEx3, nFixedBaselineDirectInput)}},
        {"QORN_SET_BASELINE_RESTORING",
         [] { return QORN_SET_BASELINE_RESTORING(5); },
         {FIELD(McaStateZef, byBaselineRestoring)}},
        {"QORN_SET_EVAL_FILTER_TYPE",
         [] { return QORN_SET_EVAL_FILTER_TYPE(2); },
         {FIELD(McaStateZef, nEvalFilterType)}},
        {"QORN_SET_JITTER_CORRECTION",
         [] { return QORN_SET_JITTER_CORRECTION(1); },
         {FIELD(McaStateZef, byJitterCorrection)}},
        {"QORN_SET_GATING",
         [] { return QORN_SET_GATING(2, 1, 15); },
         {FIELD(McaStateZef, byGatingMode), FIELD(McaStateZef, byGatingPolarity),
          FIELD(McaStateZef, lGatingShift)}},
        {"QORN_SET_CORE_CLOCK", [] { return QORN_SET_CORE_CLOCK(5); }, {FIELD(McaStateZef, nCoreClock)}},
        {"QORN_SET_SAMPLING_RATE",
         [] { return QORN_SET_SAMPLING_RATE(1); },
         {FIELD(McaSystemData, bySamplingRate), FIELD(McaSystemData, nSamplingRate)}},
        {"QORN_SET_OFFSET_DAC", [] { return QORN_SET_OFFSET_DAC(6000); }, {FIELD(McaStateZef, nOffsetDac)}},
        {"QORN_SET_EXTENSION_PORT",
         [] { return QORN_SET_EXTENSION_PORT(4, 1, 2, 1, 1, 15); },
         {FIELD(McaStateZefEx, byExtPortFeature)}},
        {"QORN_SET_EXTENSION_POLARITY",
         [] { return QORN_SET_EXTENSION_POLARITY(3, 1); },
         {FIELD(McaStateZefEx, byExtPolarity)}},
        {"QORN_SET_EXTENSION_PULSER_PERIOD 1",
         [] { return QORN_SET_EXTENSION_PULSER_PERIOD(1, 5000); },
         {FIELD(McaStateZefEx, lExtPulser1Period)}},
        {"QORN_SET_EXTENSION_PULSER_PERIOD 3",
         [] { return QORN_SET_EXTENSION_PULSER_PERIOD(3, 5000); },
         {FIELD(McaStateZefEx, lExtPulser2Period)}},
        {"QORN_SET_EXTENSION_PULSER_PERIOD 5",
         [] { return QORN_SET_EXTENSION_PULSER_PERIOD(5, 4000000000u); },
         {FIELD(McaStateZefEx2, lExtPulser3Period)}},
        {"QORN_SET_EXTENSION_PULSER_WIDTH 1",
         [] { return QORN_SET_EXTENSION_PULSER_WIDTH(1, 99); },
         {FIELD(McaStateZefEx, lExtPulser1Width)}},
        {"QORN_SET_EXTENSION_PULSER_WIDTH 3",
         [] { return QORN_SET_EXTENSION_PULSER_WIDTH(3, 99); },
         {FIELD(McaStateZefEx, lExtPulser2Width)}},
        {"QORN_SET_EXTENSION_PULSER_WIDTH 5",
         [] { return QORN_SET_EXTENSION_PULSER_WIDTH(5, 99); },
         {FIELD(McaStateZefEx2, lExtPulser3Width)}},
        {"QORN_SET_EXTENSION_RS232",
         [] { return QORN_SET_EXTENSION_RS232(326, 0x1B); },
         {FIELD(McaStateZefEx, nExtRs232Divisor), FIELD(McaStateZefEx, nExtRs232Format)}},
        {"QORN_SET_FAST_TRIGGER_INPUT",
         [] { return QORN_SET_FAST_TRIGGER_INPUT(1, 1); },
         {FIELD(McaStateZefEx2, byFastTriggerInput), FIELD(McaStateZefEx2, byFastTriggerPolarity)}},
        {"QORN_SET_STAB_PARAM",
         [] { return QORN_SET_STAB_PARAM(60, 8000); },
         {FIELD(McaSystemData, nStabTime), FIELD(McaSystemData, lStabArea)}},
        {"QORN_SET_STABILISATION",
         [] { return QORN_SET_STABILISATION(900, 850, 950); },
         {FIELD(McaState, nStabCentroid), FIELD(McaState, nStabRoiBegin), FIELD(McaState, nStabRoiEnd)}},
        {"QORN_SET_ROI",
         [] { return QORN_SET_ROI(100, 140); },
         {FIELD(McaState, nPresetRoiBegin), FIELD(McaState, nPresetRoiEnd)}},
        {"QORN_SET_PRESET_REAL_TIME",
         [] { return QORN_SET_PRESET_REAL_TIME(10); },
         {FIELD(McaState, nPresetMode), FIELD(McaState, lPresetValue)}},
        {"QORN_SET_PRESET_LIVE_TIME",
         [] { return QORN_SET_PRESET_LIVE_TIME(11); },
         {FIELD(McaState, nPresetMode), FIELD(McaState, lPresetValue)}},
        {"QORN_SET_PRESET_INTEGRAL",
         [] { return QORN_SET_PRESET_INTEGRAL(100000); },
         {FIELD(McaState, nPresetMode), FIELD(McaState, lPresetValue)}},
        {"QORN_SET_PRESET_AREA",
         [] { return QORN_SET_PRESET_AREA(50000); },
         {FIELD(McaState, nPresetMode), FIELD(McaState, lPresetValue)}},
        {"QORN_SET_PRESET_REAL_TIME_MILLISECONDS",
         [] { return QORN_SET_PRESET_REAL_TIME_MILLISECONDS(1500); },
         {FIELD(McaState, nPresetMode), FIELD(McaState, lPresetValue)}},
        // The stored preset value stays for the next preset, as the analyser keeps it.
        {"QORN_SET_PRESET_NONE",
         [] { return QORN_SET_PRESET_NONE(); },
         {FIELD(McaState, nPresetMode)},
         [] { QORN_SET_PRESET_AREA(50000); }},
        {"QORN_SET_MODE_MCA", [] { return QORN_SET_MODE_MCA(); }, {FIELD(McaState, nMode)}},
        {"QORN_SET_MODE_MCS",
         [] { return QORN_SET_MODE_MCS(); },
         {FIELD(McaState, nMode)},
         [] { QORN_SET_MODE_MCA(); }},
    };
    // The Fesk is needed for the fast trigger row: a Tolv answers that call with NotSupported,
    // which would end Check at that row.
    Check(sim::ZefProfile(Edition::Fesk), cases);
}

// Covers settings that a ZEF refuses, such as QORN_SET_THRESHOLD and QORN_SET_TDF, and those that
// act differently here: the preamplifier call, without effect on the Fesk, changes eight fields.
TEST_F(SettingContract, KibSettingRoutinesChangeExactlyTheirFields) {
    // All fields here come from McaState and McaPower, which are queried on every profile. The
    // battery's current, voltage and expected autonomy are moving fields: the switch must change
    // them at once, but they need not hold still over the following 10 seconds.
    const std::vector<Case> cases = {
        {"QORN_SET_THRESHOLD", [] { return QORN_SET_THRESHOLD(5); }, {FIELD(McaState, nThreshold)}},
        {"QORN_SET_TDF", [] { return QORN_SET_TDF(900); }, {FIELD(McaState, nTdf)}},
        {"QORN_SET_TIME_PER_CHANNEL",
         [] { return QORN_SET_TIME_PER_CHANNEL(250); },
         {FIELD(McaState, nTimePerChannel)}},
        {"QORN_SET_GAIN",
         [] { return QORN_SET_GAIN(100, 65000); },
         {FIELD(McaState, nCoarseGain), FIELD(McaState, nFineGain)}},
        // Switching the +24 V and -24 V supplies off also takes their voltages and currents away, and the
        // battery lasts longer.
        {"QORN_SET_PREAMPLIFIER_POWER",
         [] { return QORN_SET_PREAMPLIFIER_POWER(0x30); },
         {FIELD(McaPower, lPreampPower), FIELD(McaPower, byPreampVoltageP24),
          FIELD(McaPower, byPreampVoltageN24), FIELD(McaPower, lPreampCurrentP24),
          FIELD(McaPower, lPreampCurrentN24), MOVING_FIELD(McaPower, lBatteryCurrent),
          MOVING_FIELD(McaPower, lBatteryVoltage), MOVING_FIELD(McaState, nExpectedAutonomy)}},
    };
    Check(sim::KibProfile(), cases);
}

// Tells two kinds of refusal apart: BadArgument for a value out of range in a routine the analyser
// has, NotSupported for a routine this analyser does not offer, whatever the value. In either case
// the state read afterwards must be the state read before.
TEST_F(SimTest, ValuesTheAnalyserCannotTakeAreRefusedAndChangeNothing) {
    Use(sim::ZefProfile(Edition::Tolv));
    Open();
    McaState before{}, after{};
    McaStateZef zefBefore{}, zefAfter{};
    ASSERT_EQ(QORN_QUERY_STATE(before), reply::Done);
    ASSERT_EQ(QORN_QUERY_STATEZEF(zefBefore), reply::Done);
    int16_t zero = 0;
    // The limits 0 and 2999 would fit 3000 channels, so the channel count alone is the reason for
    // the refusal.
    EXPECT_EQ(QORN_SET_ADC_RES_DISCR(3000, 0, 2999), reply::BadArgument) << "not a power of two";
    // The largest int16_t, 2 to the power of 15 less 1, is not a power of two either.
    EXPECT_EQ(QORN_SET_ADC_RES_DISCR(32767, 0, 4095), reply::BadArgument);
    // The coarse gain is what is wrong here; other tests set fine gains on both sides of 10000 on
    // a ZEF.
    EXPECT_EQ(QORN_SET_GAIN(1, 10000), reply::BadArgument);
    EXPECT_EQ(QORN_SET_PZC_VALUE(2500, zero), reply::BadArgument);
    EXPECT_EQ(QORN_SET_OFFSET_DAC(-1), reply::BadArgument);
    // Gating mode 3 is one above the highest mode used in the contract table, 2.
    EXPECT_EQ(QORN_SET_GATING(3, 0, 0), reply::BadArgument);
    EXPECT_EQ(QORN_SET_TRIGGER_FILTER(6, 1), reply::BadArgument);
    // The refusal is about the inhibit mode: 2 is accepted in the contract table, 3 is not.
    EXPECT_EQ(QORN_SET_HIGH_VOLTAGES(500, 3), reply::BadArgument);
    EXPECT_EQ(QORN_SET_CORE_CLOCK(9), reply::BadArgument);
    EXPECT_EQ(QORN_SET_MCS_CHANNEL(0), reply::BadArgument);
    EXPECT_EQ(QORN_SET_USER_DATA(128, 1), reply::BadArgument);
    // The shaping times are reported in tenths of a microsecond, and 300 less 256 leaves 44.
    // Beside a low time of 10 that would look like an ordinary high time of 4.4 µs.
    EXPECT_EQ(QORN_SET_SHAPING_TIME_PAIR(10, 300), reply::BadArgument) << "300 would read back as 4.4 µs";
    // The same high time is accepted with a low time of 100, which 44 could not exceed. This call
    // does take effect, but on McaSystemData, so it does not disturb the comparisons of the other
    // two records below.
    EXPECT_EQ(QORN_SET_SHAPING_TIME_PAIR(100, 300), reply::Done);
    EXPECT_EQ(QORN_SET_THRESHOLD(3), reply::NotSupported) << "a ZEF has its threshold in tenths";
    EXPECT_EQ(QORN_SET_TDF(800), reply::NotSupported);
    EXPECT_EQ(QORN_SET_FAST_TRIGGER_INPUT(1, 0), reply::NotSupported) << "only the Fesk has the fast trigger";
    ASSERT_EQ(QORN_QUERY_STATE(after), reply::Done);
    ASSERT_EQ(QORN_QUERY_STATEZEF(zefAfter), reply::Done);
    // The whole record is compared, so a refused call that altered any other member of McaState
    // would show up as well.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // From the ZEF record three members are compared one by one: the threshold, the offset and the
    // gating mode, each the target of a call refused above.
    EXPECT_EQ(std::memcmp(&zefBefore.nThreshold, &zefAfter.nThreshold, 2), 0);
    EXPECT_EQ(zefBefore.nOffsetDac, zefAfter.nOffsetDac);
    EXPECT_EQ(zefBefore.byGatingMode, zefAfter.byGatingMode);
}

// Unlike the refusals above, one code that a part cannot take does not fail the call: the other
// parts get their codes and the call returns Done, so a caller has to read the record back to
// learn what was set.
TEST_F(SimTest, ExtensionPortCodesAPartCannotTakeLeaveItOff) {
    Use(sim::ZefProfile(Edition::Tolv)); // no fast trigger on part F
    Open();
    // The six codes go to the parts in order, so 15 is the one for part F.
    ASSERT_EQ(QORN_SET_EXTENSION_PORT(4, 6, 5, 4, 3, 15), reply::Done);
    McaStateZefEx ex{};
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX(ex), reply::Done);
    // Copied into ints so that the codes compare and print as numbers.
    const std::vector<int> codes(ex.byExtPortFeature, ex.byExtPortFeature + 6);
    // The first five codes come back as sent, and the sixth reads 0, which is off.
    EXPECT_EQ(codes, (std::vector<int>{4, 6, 5, 4, 3, 0}));
    McaStateZefEx3 ex3{};
    ASSERT_EQ(QORN_QUERY_STATEZEF_EX3(ex3), reply::Done);
    // Index 5 is the sixth part, F, and 0x8000 is bit 15, the same number as the code that was not
    // taken. The mask thus agrees with what the port call did.
    EXPECT_EQ(ex3.nExtPortPartMask[5] & 0x8000, 0);
}
