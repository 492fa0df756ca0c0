// The link, the status queries, the shared writers and the reset routines against the simulated analyser.
#include "core/EnergyCalibration.h"
#include "core/SetupTakeOver.h"
#include "core/SpectrumReset.h"
#include "tests/core/CoreDeviceFixture.h"
#include "tests/support/ParamNames.h"

#include <cstring>

namespace core_device_test {
namespace {

using Strings = std::vector<std::string>;

// Compares the raw bytes, so a change in any field shows without a list of fields. Padding, if
// there is any, counts too, which suits copies of one record better than records filled
// separately.
bool SameRecord(const devlink::McaState& a, const devlink::McaState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Codes 1 to 256 are COM ports as they stand. From 259 on, 258 is taken off for the RS485
// variants: 300 gives COM42, and 515 gives 257, which is USB again. 516 is a case of its own, and
// codes outside the known ranges, negative ones included, give a question mark.
TEST(PortNames, AsTheStatusBarShowsThem) {
    EXPECT_EQ(core::PortNameOf(0), "Ethernet");
    EXPECT_EQ(core::PortNameOf(3), "COM3");
    EXPECT_EQ(core::PortNameOf(256), "COM256");
    EXPECT_EQ(core::PortNameOf(257), "USB");
    EXPECT_EQ(core::PortNameOf(258), "USB");
    EXPECT_EQ(core::PortNameOf(259), "COM1 (RS485)");
    EXPECT_EQ(core::PortNameOf(300), "COM42 (RS485)");
    EXPECT_EQ(core::PortNameOf(515), "USB (RS485)");
    EXPECT_EQ(core::PortNameOf(516), "USB (MCA array)");
    EXPECT_EQ(core::PortNameOf(600), "?");
    EXPECT_EQ(core::PortNameOf(-1), "?");
}

using DeviceLink = CoreDeviceTest;

// Opening stores what the analyser reports in the connection's own records. The spectrum's live
// record changes only when AdoptConnectionRecords is called, so a loaded spectrum keeps its state
// until then.
TEST_F(DeviceLink, SilentOpeningKeepsTheLiveRecordsAndRemembersTheAnalyser) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    const devlink::McaState live = S().main.tSpectrum.tMcaState;
    core::OpenDeviceConnection(0, 0);
    EXPECT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(S().core.sPortName, "USB");
    EXPECT_TRUE(S().core.bUsbLink);
    EXPECT_EQ(S().core.lBaudRate, 3000000);
    EXPECT_EQ(S().core.nMcaNumber, 3120);
    EXPECT_EQ(S().core.tConnectMcaState.nSerialNumber, 3120);
    EXPECT_EQ(S().core.tCommParameter.nParameter, 10);
    EXPECT_TRUE(SameRecord(S().main.tSpectrum.tMcaState, live));
    EXPECT_EQ(Names(), (Strings{"COMM_INIT_SELECT", "QORN_QUERY_STATE", "QORN_QUERY_POWER",
                                "QORN_QUERY_STATEZEF", "GET_COMM_PARAM"}));
}

TEST_F(DeviceLink, KibHasNoZefStateAndAPlainUsbPortNoCharger) {
    Profile kib = devlink::sim::KibProfile();
    // Port code 257 is shown as USB but leaves bUsbLink false, so the port name alone doesn't tell
    // whether the charger can be asked.
    kib.portCode = 257;
    Plug(kib);
    core::OpenDeviceConnection(0, 0);
    ASSERT_TRUE(S().core.bMcaOnline);
    EXPECT_EQ(S().core.sPortName, "USB");
    EXPECT_FALSE(S().core.bUsbLink);
    EXPECT_EQ(Names(),
              (Strings{"COMM_INIT_SELECT", "QORN_QUERY_STATE", "QORN_QUERY_POWER", "GET_COMM_PARAM"}));
    // The model and the dwell factor come into force here, not at opening, so tests that depend on
    // the kind of analyser adopt the records first.
    core::AdoptConnectionRecords();
    EXPECT_EQ(S().main.tSpectrum.nMcaModel, devlink::model::Kib);
    EXPECT_EQ(S().core.lDwellTimeFactor, 100);
    faults->ClearLog();
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    EXPECT_EQ(faults->Count(Routine::GetUsbChargerState), 0);
}

TEST_F(DeviceLink, FailedQueryWhileOpeningLeavesTheLinkClosed) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    // The power query comes after the port was selected and the state was read. Port name and baud
    // rate are therefore already stored and stay, while the online flag stays off and the link is
    // closed again.
    faults->FailNext(Routine::QueryPower);
    core::OpenDeviceConnection(0, 0);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(S().core.sPortName, "USB");
    EXPECT_EQ(S().core.lBaudRate, 3000000);
    EXPECT_TRUE(LinkClosed());
}

TEST_F(DeviceLink, NoAnalyserFoundLeavesTheProgramOffline) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    // For the select routine a reply of 0 means that nothing was found, whereas for the queries 0
    // is success. No query may follow it.
    faults->FailNext(Routine::CommInitSelect, 0);
    core::OpenDeviceConnection(0, 0);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(Names(), Strings{"COMM_INIT_SELECT"});
}

TEST_F(DeviceLink, StatusQueryOfAZefOverUsb) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    S().main.bDiagnosticsWindowShown = true; // a ZEF's hardware word is no KIB 0x04xx
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    EXPECT_EQ(Names(), (Strings{"QORN_QUERY_POWER", "QORN_QUERY_SYSTEM_DATA", "QORN_QUERY_STATE",
                                "GET_USB_CHARGER_STATE", "QORN_QUERY_STATEZEF", "QORN_QUERY_STATEZEF_EX"}));
}

// A KIB is asked for its voltages only while someone can see them. The log isn't cleared between
// the two status queries, so the counts add up: 0 after the first, 1 after the second.
TEST_F(DeviceLink, VoltagesOfAKibOnlyWhileTheDiagnosticsWindowIsShown) {
    Connect(devlink::sim::KibProfile()); // hardware 0x0402
    core::AdoptConnectionRecords();
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    EXPECT_EQ(faults->Count(Routine::QueryVoltageCurrentEx), 0);
    S().main.bDiagnosticsWindowShown = true;
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    EXPECT_EQ(faults->Count(Routine::QueryVoltageCurrentEx), 1);
}

TEST_F(DeviceLink, FailedStatusQueryTellsTheWindowOnceAndStops) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    faults->FailNext(Routine::QueryPower);
    // This handler only clears the online flag and counts its calls. One count and one logged call
    // show that the first failure ends the whole sequence, with no retry and no second report.
    RecordingDialog dialog;
    EXPECT_FALSE(core::QueryDeviceStatus(dialog));
    EXPECT_EQ(dialog.offline, 1);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_EQ(Names(), Strings{"QORN_QUERY_POWER"});
}

// One firmware version and the extended queries expected for it, in call order.
struct ExtendedCase {
    uint16_t firmware;
    Strings queries;
};

// GoogleTest finds this by the argument's type and prints, for example, "firmware 0x13FF" instead
// of the raw bytes of the struct.
void PrintTo(const ExtendedCase& c, std::ostream* os) {
    *os << "firmware 0x" << std::hex << std::uppercase << c.firmware;
}

class ExtendedState : public CoreDeviceTest, public ::testing::WithParamInterface<ExtendedCase> {};

TEST_P(ExtendedState, FirmwareDecidesWhichRecordsExist) {
    Profile zef = devlink::sim::ZefProfile(Edition::Tolv);
    // The version has to be set before Connect, which takes its own copy of the profile and builds
    // the analyser from it.
    zef.firmwareVersion = GetParam().firmware;
    Connect(zef);
    core::AdoptConnectionRecords();
    ASSERT_TRUE(core::QueryExtendedState());
    EXPECT_EQ(Names(), GetParam().queries);
}

// Each step adds a record and keeps the earlier ones: 0x13FF has only the first, 0x2000 adds the
// second and 0x2001 the third. The last two versions are neighbours, so they pin the exact limit
// for the third record.
INSTANTIATE_TEST_SUITE_P(Firmware, ExtendedState,
                         ::testing::Values(ExtendedCase{0x13FF, {"QORN_QUERY_STATEZEF_EX"}},
                                           ExtendedCase{
                                               0x2000, {"QORN_QUERY_STATEZEF_EX", "QORN_QUERY_STATEZEF_EX2"}},
                                           ExtendedCase{0x2001,
                                                        {"QORN_QUERY_STATEZEF_EX", "QORN_QUERY_STATEZEF_EX2",
                                                         "QORN_QUERY_STATEZEF_EX3"}}),
                         testing_support::PrintedName());

// Having nothing to ask counts as success; a false here would look like a lost link to the caller.
TEST_F(DeviceLink, ExtendedStateOfAKibNeedsNoCall) {
    Connect(devlink::sim::KibProfile());
    core::AdoptConnectionRecords();
    EXPECT_TRUE(core::QueryExtendedState());
    EXPECT_TRUE(faults->Log().empty());
}

// QueryExtendedState is given no window to report to, so on failure it must take the program
// offline and close the link itself.
TEST_F(DeviceLink, FailedExtendedStateClosesTheLink) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    faults->FailNext(Routine::QueryStateZefEx2);
    EXPECT_FALSE(core::QueryExtendedState());
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(LinkClosed());
}

// An analyser that reports more channels than a spectrum can have.
class OversizedChannels final : public devlink::Backend {
public:
    // Holds only a reference, so the inner backend must outlive this object.
    explicit OversizedChannels(devlink::Backend& inner) : inner_(inner) {}
    int32_t Execute(devlink::Call& call) override {
        // The inner backend has to run first, because it fills the reply that is altered below. A
        // failed call passes through untouched, since its data need not hold a state record.
        const int32_t result = inner_.Execute(call);
        if (call.routine == Routine::QueryState && result == 0 && enabled) {
            auto* state = reinterpret_cast<devlink::McaState*>(call.data.data());
            state->nAdcChannels = int16_t(0x8000); // 32768 as the unsigned word reads
        }
        return result;
    }
    // On from the start, so that the very first opening already meets the bad record.
    bool enabled = true;

private:
    devlink::Backend& inner_;
};

TEST_F(DeviceLink, ChannelCountsBeyondTheSpectrumAreADeviceFailure) {
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    OversizedChannels broken(*faults);
    // Declared after the wrapper and therefore destroyed before it, so the device routines are
    // never left pointing at a dead backend.
    devlink::ScopedBackend scope(broken);
    core::OpenDeviceConnection(0, 0);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(LinkClosed());

    // A good connection is needed first, so that there is a valid live record which the next bad
    // reply could damage.
    broken.enabled = false;
    core::OpenDeviceConnection(0, 0);
    ASSERT_TRUE(S().core.bMcaOnline);
    core::AdoptConnectionRecords();
    const devlink::McaState before = S().main.tSpectrum.tMcaState;
    broken.enabled = true;
    EXPECT_FALSE(core::QueryDeviceStatus(main));
    // The count covers both failures: the failed opening didn't call the window, only the status
    // query did.
    EXPECT_EQ(main.offline, 1);
    // The channel counts must be checked before the record is stored, otherwise code that indexes
    // the spectrum by them would run past its end.
    EXPECT_TRUE(SameRecord(S().main.tSpectrum.tMcaState, before));
}

using Writers = CoreDeviceTest;

// The region tables lie in user words 16 to 31 (MCS) and 32 to 47 (amplitude), one word per
// region. A table with fewer than 16 regions is closed by a 0 word; a full one has no room for it,
// and a 17th word would land in the next table.
TEST_F(Writers, FullMcsTableHasNoEndWordButAShortAmplitudeTableDoes) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    auto& sp = S().main.tSpectrum;
    sp.nRoiCount = {16, 3};
    for (int i = 0; i < 16; ++i) {
        sp.Roi[0][size_t(i)] = {int16_t(i * 10), int16_t(i * 10 + 4)};
    }
    // A region from 0 to 0 is a real entry. The decoding below still has to find three regions, so
    // it must not be taken for the end of the table.
    sp.Roi[1][0] = {0, 0};
    sp.Roi[1][1] = {100, 120};
    sp.Roi[1][2] = {600, 700};
    ASSERT_TRUE(core::WriteRoisToDevice(main));
    const Strings calls = Calls();
    // 16 MCS words, 3 amplitude words and 1 end word.
    ASSERT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls[0], "QORN_SET_USER_DATA(16, " + std::to_string(qornfncs::IntegersToUserData(4, 0)) + ")");
    // Region 15 runs from 150 to 154 and goes to word 16 + 15 = 31, with the upper limit passed
    // first.
    EXPECT_EQ(calls[15],
              "QORN_SET_USER_DATA(31, " + std::to_string(qornfncs::IntegersToUserData(154, 150)) + ")");
    EXPECT_EQ(calls[16],
              "QORN_SET_USER_DATA(32, " + std::to_string(qornfncs::IntegersToUserData(0, 0)) + ")");
    EXPECT_EQ(calls[19], "QORN_SET_USER_DATA(35, 0)");
    // The words read back as the same tables.
    std::array<core::RoiLimits, core::kMaxRois> table{};
    std::array<int32_t, 16> words{};
    ASSERT_EQ(devlink::QORN_QUERY_USER_DATA(32, words.data()), 0);
    ASSERT_EQ(core::DecodeRoiTable(words, 4096, table), 3);
    EXPECT_EQ(table[2], (core::RoiLimits{600, 700}));
}

TEST_F(Writers, ClearingTheRoisWritesBothEndWords) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    S().main.tSpectrum.nRoiCount = {2, 5};
    ASSERT_TRUE(core::ClearAllRois(main));
    EXPECT_EQ(Calls(), (Strings{"QORN_SET_USER_DATA(16, 0)", "QORN_SET_USER_DATA(32, 0)"}));
    EXPECT_EQ(S().main.tSpectrum.nRoiCount, (std::array<int16_t, 2>{0, 0}));
    faults->ClearLog();
    // Clearing only the MCS regions still rewrites both tables. The MCS table shrinks to its end
    // word, while the amplitude region 10 to 20 is sent again with an end word behind it.
    S().main.tSpectrum.nRoiCount = {2, 1};
    S().main.tSpectrum.Roi[1][0] = {10, 20};
    ASSERT_TRUE(core::ClearMcsRois(main));
    EXPECT_EQ(Calls(),
              (Strings{"QORN_SET_USER_DATA(16, 0)",
                       "QORN_SET_USER_DATA(32, " + std::to_string(qornfncs::IntegersToUserData(20, 10)) + ")",
                       "QORN_SET_USER_DATA(33, 0)"}));
}

TEST_F(Writers, CalibrationWordsByMethodAndPoints) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    auto& sp = S().main.tSpectrum;
    using qornfncs::FloatToUserData;
    // Builds the text the fault injector logs for one user word, so the expected calls can be
    // compared in order.
    const auto set = [](int word, int32_t value) {
        return "QORN_SET_USER_DATA(" + std::to_string(word) + ", " + std::to_string(value) + ")";
    };
    // Method 2 sends slope and offset in words 14 and 15. Words 12 and 13, which hold channels
    // under method 1, are set to 0 so that no old point remains there.
    sp.nECalMethod = 2;
    sp.fECalActSlope = 0.5f;
    sp.fECalActOffset = 3;
    ASSERT_TRUE(core::WriteEnergyCalibrationToDevice(main));
    EXPECT_EQ(Calls(),
              (Strings{set(12, 0), set(13, 0), set(14, FloatToUserData(0.5f)), set(15, FloatToUserData(3))}));

    faults->ClearLog();
    // Method 1 sends the points themselves: two channels in words 12 and 13, their energies in 14
    // and 15, and the third point packed into words 10 and 11, which are written last.
    sp.nECalMethod = 1;
    sp.nECalPoints = 3;
    sp.fECalManCh = {100, 200, 400};
    sp.fECalManKev = {210, 440, 960};
    ASSERT_TRUE(core::WriteEnergyCalibrationToDevice(main));
    const auto third = qornfncs::ECalToUserData({400, 960});
    EXPECT_EQ(Calls(), (Strings{set(12, FloatToUserData(100)), set(13, FloatToUserData(200)),
                                set(14, FloatToUserData(210)), set(15, FloatToUserData(440)),
                                set(10, third[0]), set(11, third[1])}));

    faults->ClearLog();
    // The arrays still hold the third point, but only two count now. Words 10 and 11 must be
    // zeroed, or the analyser would keep the old point.
    sp.nECalPoints = 2;
    ASSERT_TRUE(core::WriteEnergyCalibrationToDevice(main));
    EXPECT_EQ(Calls().back(), set(11, 0));
    EXPECT_EQ(Calls()[4], set(10, 0));
}

TEST_F(Writers, FailedWriteEndsInTheWindowsOfflineMember) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    // Two writes pass and the third fails. The count of 3 below is those two plus the failed one,
    // so nothing is sent after a failure.
    faults->FailAfter(2, devlink::reply::LinkError, Routine::SetUserData);
    RecordingDialog dialog;
    S().main.tSpectrum.nECalMethod = 1;
    EXPECT_FALSE(core::WriteEnergyCalibrationToDevice(dialog));
    EXPECT_EQ(dialog.offline, 1);
    EXPECT_EQ(faults->Count(Routine::SetUserData), 3);
}

TEST_F(Writers, OptionBitOnAZefOnly) {
    Connect(devlink::sim::KibProfile());
    core::AdoptConnectionRecords();
    // A KIB has no such option; the request is reported as done without touching the link.
    EXPECT_TRUE(core::SetDeviceOptionBit(main, core::kOptionRejectedSpectrum, true));
    EXPECT_TRUE(faults->Log().empty());

    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    Word(core::UserDataOptionFlags, 0x10);
    // Word itself goes through the link and is logged, so its call has to be dropped before the
    // sequence is compared.
    faults->ClearLog();
    EXPECT_TRUE(core::SetDeviceOptionBit(main, core::kOptionRejectedSpectrum, true));
    // The word is read, changed and written back, so bits set by others survive: 0x10 becomes
    // 0x13, which is 19. Taking the option away again clears only 0x02 and leaves 0x11.
    EXPECT_EQ(Calls(), (Strings{"QORN_QUERY_USER_DATA(64)", "QORN_SET_USER_DATA(64, 19)"}));
    EXPECT_TRUE(core::SetDeviceOptionBit(main, core::kOptionRejectedSpectrum, false));
    EXPECT_EQ(AnalyserWord(64), 0x11);
}

// A failed read is handled inside the routine: it goes offline and closes the link, and the
// handler hears nothing. Callers can't count on QORNOffline being called for every false result.
TEST_F(Writers, FailedOptionReadClosesTheLinkWithoutTheWindow) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    faults->FailNext(Routine::QueryUserData);
    RecordingDialog dialog;
    EXPECT_FALSE(core::SetDeviceOptionBit(dialog, core::kOptionRejectedSpectrum, true));
    EXPECT_EQ(dialog.offline, 0);
    EXPECT_FALSE(S().core.bMcaOnline);
    EXPECT_TRUE(LinkClosed());
}

using Resets = CoreDeviceTest;

// Gives every field that ExpectCleared looks at a value other than the cleared one, so a forgotten
// field shows. Channel 100 stands for the whole row.
void FillSpectrum() {
    auto& sp = core::State().main.tSpectrum;
    for (int row = 0; row < core::kSpectrumRows; ++row) {
        sp.lData[row][100] = 7;
    }
    sp.lStartTime = 12345;
    sp.dRealTime = 10;
    sp.lDeadTime = 5;
    sp.cyCounts = 99;
    sp.lPurCounter = 3;
    sp.sRemark1 = "one";
    sp.sRemark2 = "two";
    core::State().main.bSpectrumSmoothed = true;
}

// The smoothed flag is left out on purpose, because it differs between a complete and a failed
// clear; the tests check it themselves. The cleared value of lPurCounter is -1, not 0.
void ExpectCleared() {
    const auto& sp = core::State().main.tSpectrum;
    for (int row = 0; row < core::kSpectrumRows; ++row) {
        EXPECT_EQ(sp.lData[row][100], 0u) << "row " << row;
    }
    EXPECT_EQ(sp.lStartTime, 0);
    EXPECT_EQ(sp.dRealTime, 0);
    EXPECT_EQ(sp.lDeadTime, 0);
    EXPECT_EQ(sp.cyCounts, 0);
    EXPECT_EQ(sp.lPurCounter, -1);
    EXPECT_TRUE(sp.sRemark1.isEmpty());
    EXPECT_TRUE(sp.sRemark2.isEmpty());
    EXPECT_EQ(sp.sTitle, " [Unstarted measurement]");
}

TEST_F(Resets, ClearingOfflineTouchesOnlyMemory) {
    // Plugged in but not opened: the program is offline, yet the injector is there to show that no
    // call was made.
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    FillSpectrum();
    ASSERT_TRUE(core::ClearSpectra(main));
    ExpectCleared();
    EXPECT_FALSE(S().main.bSpectrumSmoothed);
    EXPECT_TRUE(faults->Log().empty());
}

TEST_F(Resets, ClearingOnlineAlsoClearsTheAnalyser) {
    Connect(devlink::sim::KibProfile());
    core::AdoptConnectionRecords();
    FillSpectrum();
    ASSERT_TRUE(core::ClearSpectra(main));
    ExpectCleared();
    // A KIB gets one more call ahead of the two clears; the ZEF below goes straight to them.
    EXPECT_EQ(Calls(), (Strings{"QORN_START_ACQUIRE(1, 0)", "QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()"}));

    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    ASSERT_TRUE(core::ClearSpectra(main));
    EXPECT_EQ(Calls(), (Strings{"QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()"}));
}

TEST_F(Resets, FailedClearHasClearedMemoryAlready) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    FillSpectrum();
    // The clear of the time is the second of the ZEF's two calls, so the analyser's memory is
    // already empty when it fails.
    faults->FailNext(Routine::ClearTime);
    RecordingDialog dialog;
    EXPECT_FALSE(core::ClearSpectra(dialog));
    EXPECT_EQ(dialog.offline, 1);
    ExpectCleared();
    // Memory is cleared before the analyser, but the smoothed flag is reset only once the analyser
    // has followed. After a failure the data are gone and the flag still stands.
    EXPECT_TRUE(S().main.bSpectrumSmoothed);
}

// Index 0 is the MCS spectrum and index 1 the amplitude spectrum. Both are fitted to 512 pixels:
// 1024 channels share them two to a column, so the last column is 511, while 128 channels get 4
// pixels each and the last column is the last channel, 127.
TEST_F(Resets, DisplayRangesShowTheWholeSpectra) {
    auto& d = S().display;
    d.nScaleMode = {2, 3, 1};
    S().main.tSpectrum.tMcaState.nAdcChannels = 128;
    S().main.tSpectrum.tMcaState.nMcsChannels = 1024;
    core::ResetDisplayRanges();
    EXPECT_EQ(d.nScaleMode, (std::array<int16_t, 3>{0, 0, 1})); // the neutron trace keeps its own
    EXPECT_EQ(d.nChannels, (std::array<int16_t, 2>{1024, 128}));
    EXPECT_EQ(d.nLastChannel, (std::array<int16_t, 2>{1023, 127}));
    EXPECT_EQ(d.nPixelsPerChannel, (std::array<int16_t, 2>{1, 4}));
    EXPECT_EQ(d.nHalfPixelsPerChannel, (std::array<int16_t, 2>{0, 2}));
    EXPECT_EQ(d.nLastColumn, (std::array<int16_t, 2>{511, 127}));
    EXPECT_FLOAT_EQ(d.fChannelsPerColumn[0], 2.0f);
}

TEST_F(Resets, SameChannelCountClearsNothing) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    // Brings the displayed channel counts in line with the adopted record, so that the counts
    // passed below are no change.
    core::ResetDisplayRanges();
    FillSpectrum();
    S().main.tSpectrum.fECalActSlope = 2;
    ASSERT_TRUE(core::SetMcaChannelCount(main, S().main.tSpectrum.tMcaState.nAdcChannels));
    ASSERT_TRUE(core::SetMcsChannelCount(main, S().main.tSpectrum.tMcaState.nMcsChannels));
    EXPECT_EQ(S().main.tSpectrum.lData[1][100], 7u);
    EXPECT_EQ(S().main.tSpectrum.fECalActSlope, 2);
    EXPECT_TRUE(faults->Log().empty());
}

// Old counts and an old calibration mean nothing on a new channel scale, so both go. The fitted
// slope and the chosen scale mode are kept, unlike in ResetDisplayRanges, which sets the scale
// mode back to 0.
TEST_F(Resets, NewAmplitudeChannelCountClearsDataAndCalibration) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    core::ResetDisplayRanges();
    FillSpectrum();
    auto& sp = S().main.tSpectrum;
    auto& d = S().display;
    d.nScaleMode[1] = 2;
    sp.nECalMethod = 2;
    sp.nECalPoints = 3;
    sp.fECalActSlope = 2;
    sp.fECalFitSlope = 1.5f;
    sp.bEnergyAxis = true;
    ASSERT_TRUE(core::SetMcaChannelCount(main, 1024));
    EXPECT_EQ(d.nChannels[1], 1024);
    EXPECT_EQ(d.nLastChannel[1], 1023);
    EXPECT_EQ(d.nScaleMode[1], 2);
    ExpectCleared();
    EXPECT_EQ(sp.fECalActSlope, 0);
    EXPECT_EQ(sp.fECalFitSlope, 1.5f);
    EXPECT_EQ(sp.nECalPoints, 2);
    EXPECT_EQ(sp.nECalMethod, 1);
    EXPECT_FALSE(sp.bEnergyAxis);
    // Two clears, then the six calibration words, since the reset calibration is sent to the
    // analyser as well.
    EXPECT_EQ(Names(), (Strings{"QORN_CLEAR_MEMORY", "QORN_CLEAR_TIME", "QORN_SET_USER_DATA",
                                "QORN_SET_USER_DATA", "QORN_SET_USER_DATA", "QORN_SET_USER_DATA",
                                "QORN_SET_USER_DATA", "QORN_SET_USER_DATA"}));
}

TEST_F(Resets, NewMcsChannelCountClearsDataAndMcsRois) {
    Connect(devlink::sim::ZefProfile(Edition::Tolv));
    core::AdoptConnectionRecords();
    core::ResetDisplayRanges();
    auto& sp = S().main.tSpectrum;
    sp.nRoiCount = {4, 0};
    ASSERT_TRUE(core::SetMcsChannelCount(main, 512));
    EXPECT_EQ(S().display.nChannels[0], 512);
    EXPECT_EQ(sp.nRoiCount[0], 0);
    // The amplitude table is empty here, so rewriting both tables takes just their two end words.
    // No calibration word is sent, as the energy scale belongs to the amplitude spectrum.
    EXPECT_EQ(Calls(), (Strings{"QORN_CLEAR_MEMORY()", "QORN_CLEAR_TIME()", "QORN_SET_USER_DATA(16, 0)",
                                "QORN_SET_USER_DATA(32, 0)"}));
}

// The active and the entered calibration are reset, the points fall back to two and the method to
// 1. The fitted values stay, as the offset of 9 shows, and the memory is reset even though no
// analyser is connected.
TEST_F(Resets, CalibrationResetOfflineWritesNothing) {
    auto& sp = S().main.tSpectrum;
    sp.nECalPoints = 3;
    sp.fECalManCh = {1, 2, 3};
    sp.fECalActSquare = 0.1f;
    sp.fECalInpSlope = 4;
    sp.fECalFitOffset = 9;
    sp.nECalMethod = 0;
    Plug(devlink::sim::ZefProfile(Edition::Tolv));
    ASSERT_TRUE(core::ResetEnergyCalibration(main));
    EXPECT_EQ(sp.nECalPoints, 2);
    EXPECT_EQ(sp.fECalManCh, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(sp.fECalActSquare, 0);
    EXPECT_EQ(sp.fECalInpSlope, 0);
    EXPECT_EQ(sp.fECalFitOffset, 9);
    EXPECT_EQ(sp.nECalMethod, 1);
    EXPECT_TRUE(faults->Log().empty());
}

TEST_F(Resets, DwellOverASlowSerialLinkWithoutBlockTimeOfItsOwn) {
    Profile kib = devlink::sim::KibProfile();
    kib.baudRate = 57600;
    Connect(kib);
    core::AdoptConnectionRecords();
    S().core.nInterfaceId = 1;
    // 165 blocks x 0.0015 s + 0.15 s = 0.3975 s
    EXPECT_TRUE(core::IsDwellTimeSufficient(4, 4096, 1024, 2, false));
    // With the KIB's dwell factor of 100, a dwell of 4 is 0.4 s and just exceeds the 0.3975 s
    // needed; 3 is 0.3 s and falls short.
    EXPECT_FALSE(core::IsDwellTimeSufficient(3, 4096, 1024, 2, false));
}

TEST_F(Resets, ConversionsUseTheCalibrationInForce) {
    auto& sp = S().main.tSpectrum;
    sp.fECalActSlope = 2;
    sp.fECalActOffset = 0;
    sp.fECalActSquare = 0.001f;
    // 0.001 x 400 x 400 + 2 x 400 = 160 + 800 = 960, and the inverse must lead back to 400.
    EXPECT_NEAR(core::ChannelToEnergy(400), 960, 1e-3);
    EXPECT_NEAR(core::EnergyToChannel(960), 400, 1e-3);
    // The arguments are two channels, not a centre and a width. The square term gives 0.001 x
    // (40000 - 10000) = 30 and the slope 2 x 100 = 200.
    EXPECT_NEAR(core::ChannelSpanToEnergy(100, 200), 30 + 200, 1e-3);
    // Without a square term the quadratic formula would divide by zero, so the straight line needs
    // its own way: 661.5 / 3 = 220.5, with the fraction kept. An energy below the scale gives
    // channel 0, not a negative one.
    sp.fECalActSquare = 0;
    sp.fECalActSlope = 3;
    EXPECT_NEAR(core::EnergyToChannel(661.5f), 220.5f, 1e-3);
    EXPECT_EQ(core::EnergyToChannel(-1), 0.0f);
}

} // namespace
} // namespace core_device_test
