/*
 * Answers the device link's calls as an analyser would, from state records kept in memory. Handle
 * first brings simulated time up to now, replies to queries itself, and passes acquisition calls
 * to HandleAcquisitionCall and the rest to HandleSetting, which hands ZEF-only settings to
 * HandleZefSetting. A setting accepted there goes through SetupChanged, which marks the derived
 * model stale and saves. Except for SetBusy, the methods that inject faults or change the
 * surroundings also advance time first, so what has passed counts under the old conditions. The
 * Profile decides which hardware, firmware and features are reported and which calls are refused.
 */
#include "platform/devlink/SimAnalyser.h"

#include "platform/Clock.h"
#include "platform/qornfncs/QornFncs.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace devlink::sim {
namespace {

// Where this program keeps the set high voltage and the last one that was not 0.
constexpr int kHighVoltageWord = 5;
constexpr int kLastHighVoltageWord = 9;

// Copies a whole record into the caller's buffer. The size must match exactly: a larger buffer is
// refused just as a smaller one is, so nothing is ever written in part.
template <class T> int32_t Put(Call& call, const T& record) {
    if (call.data.size() != sizeof(T))
        return reply::BadArgument;
    std::memcpy(call.data.data(), &record, sizeof(T));
    return reply::Done;
}

// Two editions share one code, so the code alone cannot tell Sorn from Tolv.
int16_t EditionCode(Edition edition) {
    switch (edition) {
    case Edition::Sorn:
    case Edition::Tolv:
        return edition::TolvOrSorn;
    case Edition::Ristel:
        return edition::Ristel;
    case Edition::Dalv:
        return edition::Dalv;
    case Edition::Fesk:
        return edition::Fesk;
    case Edition::None:
        break;
    }
    return edition::None;
}

// v & (v - 1) clears the lowest set bit, which leaves 0 when there was just one: 8 & 7 is 0, 12 &
// 11 is 8. The v > 0 test keeps out 0, which would otherwise pass.
bool IsPowerOfTwo(int64_t v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// value / 100, halves to the even neighbour, as the program rounds the same division.
int64_t RoundedHundredths(int64_t value) {
    // 150 gives whole 1 and rest 50; 1 is odd, so the result is 2. 250 gives whole 2 and rest 50;
    // 2 is even, so it stays 2. 251 has rest 51 and becomes 3.
    const int64_t whole = value / 100, rest = value % 100;
    return rest > 50 || (rest == 50 && whole % 2 == 1) ? whole + 1 : whole;
}

// A ZEF's McaState word of the time per channel (10 ms), held at its top for longer times.
int16_t ZefTenMsWord(int64_t hundredMicroseconds) {
    // The 16 bits are an unsigned count in a signed field, so a reader has to go through uint16_t:
    // the top value 65535 is stored as -1. 10000 units of 100 µs give 100, which is one second.
    return int16_t(uint16_t(std::min<int64_t>(65535, RoundedHundredths(hundredMicroseconds))));
}

// Part masks of the extension port: the codes each part can take (bit n = code n).
constexpr std::array<int16_t, 6> kPartMasks = {0x0031, 0x00FF, 0x003F, 0x007F, 0x000F, 0x0E47};
constexpr int16_t kFastTriggerCode = 15;
// Must agree with NowTicks, which makes 10 ticks of each millisecond: one tick is 100 µs.
constexpr int64_t kTicksPerSecondHere = 10000;

} // namespace

// The end-to-end trials time the program's waits against the simulated analyser's own events on the wall
// clock: VELTRA_SIM_TRACE names a file that gets a line "<ms since the epoch> <event>" for each: a high
// voltage set ("high-voltage-set V"), each high-voltage reading reported ("high-voltage-read V ROUTINE") and
// each end of a sweep of the analyser's repeat ("sweep-end N", at the moment it ended, which the analyser
// works out when it is next asked).
void SimAnalyser::TraceEvent(const QString& event, int64_t atMs) {
    // The variable is read anew for each event, so tracing can start or end while the program
    // runs. The file is opened for appending and closed again each time, and a file that cannot be
    // opened drops the event without disturbing the simulation. A negative atMs stands for the
    // present moment.
    const QString path = qEnvironmentVariable("VELTRA_SIM_TRACE");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(QStringLiteral("%1 %2\n")
                       .arg(atMs >= 0 ? atMs : QDateTime::currentMSecsSinceEpoch())
                       .arg(event)
                       .toUtf8());
}

// Goes through the platform clock rather than the system's own, so simulated time follows whatever
// clock the program has installed. The resolution is that of the clock's milliseconds: values step
// by 10 ticks.
int64_t SimAnalyser::NowTicks() {
    return platform::GetClock().NowMs() * 10;
}

// The seeds are read from profile_, not from the parameter, which has been moved from by then. A
// seed of 0 means none given and one is derived from the serial number, so the same analyser
// repeats its random sequence from run to run. pdRng_ starts from the complement, which gives it a
// sequence of its own.
SimAnalyser::SimAnalyser(Profile profile, QString storeDirectory)
    : profile_(std::move(profile)), storeDirectory_(std::move(storeDirectory)),
      rng_(profile_.seed ? profile_.seed : 0x5EED0000ull + profile_.serialNumber),
      pdRng_(~(profile_.seed ? profile_.seed : 0x5EED0000ull + profile_.serialNumber)) {
    // The rows get their full length once, whatever number of channels is set, so changing the
    // channel count later needs no resizing.
    for (auto* rows : {&mcs_, &amplitude_, &cycleMcs_, &cycleAmplitude_})
        for (auto& row : *rows)
            row.assign(size_t(kMaxChannels), 0);
    sources_ = profile_.sources;
    // The time origins set further down are all derived from this one reading, so it has to be
    // taken first.
    lastTicks_ = NowTicks();
    poweredOnTicks_ = lastTicks_ - 10LL * 3600 * 10000; // switched on in the morning, already warm
    driftOriginTicks_ = lastTicks_;
    battery_ = profile_.mainsPowered ? 100 : profile_.batteryPercent;
    busy_ = profile_.busy;
    chargerOn_ = !profile_.Has(feature::UsbChargerDefaultOff);
    // FactorySetup does not touch the preamplifier supplies, so this is where they get their start
    // value, and a later Reset call leaves them as they are.
    power_.lPreampPower = profile_.FittedSupplies();
    FactorySetup();
    state_.nMode = mode::Mcs; // as delivered
    ApplyIdentity();
    // Left so by its previous user, the supply long since at it; whatever the store holds replaces this.
    if (profile_.hvStallVolts >= 0)
        supplyStall_ = profile_.hvStallVolts;
    // A profile may name a voltage outside what can be set; it is held between 0 and the top
    // settable one rather than refused.
    state_.nHighVoltage = std::clamp(profile_.initialHighVoltage, int16_t(0), profile_.MaxSetVolts());
    hvMeasured_ = HighVoltageTarget();
    if (profile_.initialMcsChannels > 0)
        state_.nMcsChannels = profile_.initialMcsChannels;
    if (profile_.initialTimePerChannel > 0) {
        // The profile gives the time in units of 100 µs. A ZEF keeps it exactly and also as a
        // rounded 10 ms word, while a KIB has just the 10 ms word and drops the rest: 150 becomes
        // 2 on a ZEF and 1 on a KIB.
        if (profile_.IsZef()) {
            zef_.lTimePerChannel = profile_.initialTimePerChannel;
            state_.nTimePerChannel = ZefTenMsWord(profile_.initialTimePerChannel);
        } else
            state_.nTimePerChannel = int16_t(uint16_t(profile_.initialTimePerChannel / 100));
    }
    if (!profile_.initialAppTag.isEmpty())
        userData_[kAppTagWord] = qornfncs::AppNameToUserData(profile_.initialAppTag);
    // A voltage left by some other program, or none at all, leaves these two words untouched.
    if (profile_.initialAppTag == QLatin1String("VLTR") && state_.nHighVoltage != 0) {
        // The program that left it set wrote the voltage into its words as well, the set and the last one.
        const int32_t word = qornfncs::IntegersToUserData(state_.nHvInhibitMode, state_.nHighVoltage);
        userData_[kHighVoltageWord] = word;
        userData_[kLastHighVoltageWord] = word;
    }
    // Loading comes after the profile's start values so that stored ones win over them. The two
    // fault states below are set after it for the opposite reason: there the profile wins.
    Load();
    overCurrent_ = profile_.overCurrent;
    hardwareFailure_ = profile_.hardwareFailure;
    // Backdated by an hour, 36,000,000 ticks, so data is taken to have been arriving long before
    // the first query.
    if (Rs232Receiving())
        rs232SinceTicks_ = lastTicks_ - 3600LL * kTicksPerSecondHere; // listening since the analyser came on
    // The test of oscilloscopeMode_ matters when the store already left the analyser in this mode:
    // displacing the tag a second time would put the oscilloscope tool's own tag into word 3 and
    // lose the real one.
    if (profile_.oscilloscopeMode && !oscilloscopeMode_ && profile_.IsZef()) {
        // The oscilloscope tool keeps the tag it displaced in word 3.
        oscilloscopeMode_ = true;
        userData_[3] = userData_[kAppTagWord];
        // The first letter sits in the lowest byte, so on a little-endian machine the word reads
        // OSCI in memory. The value is 0x4943534F.
        userData_[kAppTagWord] = int32_t('O' | 'S' << 8 | 'C' << 16 | 'I' << 24);
        state_.nMode = mode::Mca;
    }
}

// Saves the settings and the measurement as LinkClosed does, so an analyser destroyed with its
// link still open keeps both.
SimAnalyser::~SimAnalyser() {
    SaveSettings();
    SaveRun();
}

// Sets the adjustable setup and nothing else: the user data words, the high voltage, the
// preamplifier supplies and the identity fields are not written here. ApplyIdentity has to follow,
// as it does in the constructor and in Reset, because it also derives nSamplingRate from the
// sampling rate choice that is put back to 0 here.
void SimAnalyser::FactorySetup() {
    const bool zef = profile_.IsZef();
    state_.nMode = mode::Mcs;
    state_.nPresetMode = 0;
    state_.lPresetValue = 0;
    state_.nSweeps = 0;
    // In units of 10 ms, so one second. The ZEF's own field below holds the same second as 10000
    // units of 100 µs, and the two have to agree.
    state_.nTimePerChannel = 100;
    state_.nAdcChannels = 4096;
    state_.nThreshold = zef ? 0 : 3;
    state_.nAdcLowerLevel = 20;
    // A 32nd of 4096 channels is 128, and 4095 - 128 is 3967.
    state_.nAdcUpperLevel = zef ? 4095 : 3967; // a KIB keeps its top 32nd free of the ULD
    state_.nPresetRoiBegin = 0;
    state_.nPresetRoiEnd = 0;
    state_.nCoarseGain = 10;
    state_.nFineGain = 10000;
    state_.nSlowDiscriminator = 400;
    state_.nFastDiscriminator = 400;
    state_.nPzcValue = 1000;
    state_.nPzcValue2 = 0;
    state_.nPzcValue3 = 0;
    state_.nStabCentroid = 0;
    // Factory values are ones the program's own dialogs and setup files can hold.
    state_.nStabRoiBegin = 4;
    state_.nStabRoiEnd = 120;
    state_.nAdcInputMode = 0;
    // Has to be set before nOffsetDac below, which picks its value by this polarity.
    state_.nInputPolarity = profile_.positiveSignals ? 0 : 1;
    state_.nShapingTimeSelect = 1;
    state_.nPileUpRejection = 0;
    state_.nMcsInputType = mcsinput::Window;
    state_.nMcsChannels = 1024;
    state_.nTdf = zef ? 0 : 800;

    system_.byShapingTimeLow = profile_.shapingTimeLow;
    // A high shaping time of 0 in the profile means none was given, and the default then depends
    // on the type of analyser.
    system_.byShapingTimeHigh = profile_.shapingTimeHigh != 0 ? profile_.shapingTimeHigh : zef ? 20 : 40;
    system_.nStabTime = 30;
    system_.lStabArea = 5000;
    system_.bySamplingRate = 0;

    power_.nPin5Mode = 0;

    zef_.lTimePerChannel = 10000;
    zef_.nThreshold = 30;
    zef_.byTriggerFilterLow = 1;
    zef_.byTriggerFilterHigh = 1;
    zef_.nEvalFilterType = 0;
    zef_.nFlatTopTime = 8;
    zef_.nTriggerThresholdCoefficient = 112; // 7.0
    zef_.lFixedTriggerThreshold = 0;
    zef_.byJitterCorrection = 0;
    zef_.byBaselineRestoring = profile_.Has(feature::BaselineRestoring) ? 3 : 0;
    zef_.byGatingMode = 0;
    zef_.byGatingPolarity = 0;
    zef_.lGatingShift = 0;
    zef_.nCoreClock = int16_t(std::min<int>(6, profile_.coreClockMax));
    // The serial number spreads the value so that units differ but each one repeats its own.
    // Serial number 200 gives 5230 + 6 = 5236 with positive polarity and 11410 - 22 = 11388 with
    // negative.
    zef_.nOffsetDac = int16_t(state_.nInputPolarity == 0 ? 5230 + profile_.serialNumber % 97
                                                         : 11410 - profile_.serialNumber % 89);

    std::fill(std::begin(zefEx_.byExtPortFeature), std::end(zefEx_.byExtPortFeature), uint8_t(0));
    std::fill(std::begin(zefEx_.byExtPolarity), std::end(zefEx_.byExtPolarity), uint8_t(0));
    zefEx_.lExtPulser1Period = 100000;
    zefEx_.lExtPulser1Width = 1000;
    zefEx_.lExtPulser2Period = 100000;
    zefEx_.lExtPulser2Width = 1000;
    zefEx_.nExtRs232Divisor = 651;                   // 9600 Bd
    zefEx_.nExtRs232Format = 3;                      // 8 data bits
    // Both threshold coefficients count sixteenths: 320 / 16 is 20 here, and 112 / 16 is 7 for the
    // one above.
    zefEx_.nTriggerThresholdCoefficientDirect = 320; // 20.0
    zefEx2_.lExtPulser3Period = 100000;
    zefEx2_.lExtPulser3Width = 1000;
    zefEx2_.nMinEventDistance = 0;
    zefEx2_.byFastTriggerInput = 0;
    zefEx2_.byFastTriggerPolarity = 0;
    zefEx3_.nFixedThresholdDirectInput = 0;
    zefEx3_.nFixedBaselineDirectInput = 0;
    modelDirty_ = true;
}

// What the hardware and firmware are, whatever a persisted or reset setup holds.
void SimAnalyser::ApplyIdentity() {
    // Run again after each FactorySetup and free to be repeated, since it sets fields from the
    // profile and the chosen sampling rate without adding to what is there.
    const Profile& p = profile_;
    state_.nSerialNumber = p.serialNumber;
    state_.nHvPolarity = p.hvPolarity;
    // A KIB is finished here, so beyond the ZEF records the system and power fields further down
    // are also left as they were.
    if (!p.IsZef()) {
        state_.nHardwareVersion = int16_t(p.hardwareVersion);
        state_.nFirmwareVersion = int16_t(p.firmwareVersion);
        return;
    }
    // A ZEF reports hardware version 0 and a fixed mark in the common record; its real versions go
    // into the ZEF record below. Code that compares versions from the common record therefore has
    // to tell the two types apart first.
    state_.nHardwareVersion = 0;
    state_.nFirmwareVersion = int16_t(kZefFirmwareMark);
    zef_.nHardwareVersion = int16_t(p.hardwareVersion);
    zef_.nFirmwareVersion = int16_t(p.firmwareVersion);
    zef_.nEdition = EditionCode(p.edition);
    zef_.lFeatureFlags = int32_t(p.featureFlags);
    zef_.nSerialNumber = int16_t(p.serialNumber);
    zef_.nMaxAdcChannels = p.maxAdcChannels;
    // Without a power module all five of its fields read 0, whatever the profile holds for them.
    zef_.byPmFirmwareVersion = p.powerModule ? p.pmFirmwareVersion : 0;
    zef_.byPmHardwareVersion = p.powerModule ? p.pmHardwareVersion : 0;
    zef_.nPmSerialNumber = p.powerModule ? p.pmSerialNumber : int16_t(0);
    zef_.nPmId = p.powerModule ? p.pmId : int16_t(0);
    zef_.nPmMaxHv = p.powerModule ? p.supplyMaxVolts : int16_t(0);
    std::copy(std::begin(p.ipAddress), std::end(p.ipAddress), std::begin(zef_.byIpAddress));
    zef_.byMaxShapingTime = 240;
    zefEx_.byExtPortCaps = p.Has(feature::ExtensionPort) ? p.extPortCaps : uint8_t(0);
    // Bit n stands for filter n, and SetTriggerFilter checks against this mask: 0x03 allows 0 and
    // 1, 0x0F allows 0 to 3, 0x3F allows 0 to 5.
    zefEx_.lTriggerFilterMask = !p.Has(feature::TriggerFilter) ? 0x03
                                : p.FirmwareAtLeast(0x1400)    ? 0x3F
                                                               : 0x0F;
    zefEx2_.lFeatureFlags2 = int32_t(p.featureFlags2);
    zefEx2_.nFlatTopMax = p.flatTopMax;
    for (size_t part = 0; part < 6; ++part) {
        // The shift binds before the &, so this tests the capability bit of this part. A part that
        // is not there gets mask 1, which leaves code 0, off, as its one choice.
        int16_t mask = (zefEx_.byExtPortCaps >> part & 1) ? kPartMasks[part] : int16_t(1);
        // Code 15 is bit 15, the sign bit of the 16-bit mask, so the mask turns negative. A test
        // such as mask >> code & 1 still finds the bit, since the sign is carried down by the
        // shift.
        if (part == 5 && p.Has2(feature2::FastTriggerInput))
            mask = int16_t(mask | 1 << kFastTriggerCode);
        // Firmware before 0x2003 reports 0 for all parts, so here 0 means not reported rather than
        // no codes. SetExtensionPort works the mask out again from the capabilities in that case.
        zefEx3_.nExtPortPartMask[part] = p.FirmwareAtLeast(0x2003) ? mask : int16_t(0);
    }
    system_.byCoreClockMin = p.coreClockMin;
    system_.byCoreClockMax = p.coreClockMax;
    // The rate in numbers follows the choice byte. SetSamplingRate writes the same pair, so a new
    // rate has to be added in both places.
    system_.nSamplingRate = system_.bySamplingRate ? 20000 : 10000;
    const bool pinMetering = p.Has(feature::PinVoltageMetering) || p.Has2(feature2::PinVoltageMetering);
    power_.nPin5CurrentSource = pinMetering ? 1000 : 0;
    power_.nPin5InputResistance = pinMetering ? 100 : 0;
    power_.byPin5Offset = pinMetering ? 3 : 0;
    power_.byPin5Gain = pinMetering ? -2 : 0;
    power_.byPin3Offset = pinMetering ? -1 : 0;
    power_.byPin3Gain = pinMetering ? 4 : 0;
    power_.nPin3Scale = p.FirmwareAtLeast(0x2003) ? 3200 : 0;
    power_.nPin5Scale = p.FirmwareAtLeast(0x2003) ? 3200 : 0;
    power_.byPowerFlags = p.powerModule ? 0x03 : 0x01;
}

QString SimAnalyser::SettingsPath() const {
    // For a ZEF with serial number 1234 the file is ZEF-1234.json in the store directory. Two
    // simulated analysers of the same type and number with the same directory would share it.
    return QStringLiteral("%1/%2-%3.json")
        .arg(storeDirectory_, profile_.IsZef() ? QStringLiteral("ZEF") : QStringLiteral("KIB"))
        .arg(profile_.serialNumber);
}

QString SimAnalyser::RunPath() const {
    QString path = SettingsPath();
    // Takes off the five characters of ".json", so the extension in SettingsPath cannot change
    // length without this number changing too.
    path.chop(5);
    return path + QStringLiteral(".run");
}

// Time is advanced before the link flags change, so the span up to now is worked out as still
// unconnected.
void SimAnalyser::LinkOpened(bool usb) {
    AdvanceTo(NowTicks());
    linkOpen_ = true;
    usbLink_ = usb;
    ++connections_;
}

// Advancing first puts the counts up to this moment into what is saved. Clearing usbLink_ also
// makes GetUsbCharger answer 0 until a USB link is opened again.
void SimAnalyser::LinkClosed() {
    AdvanceTo(NowTicks());
    linkOpen_ = false;
    usbLink_ = false;
    SaveSettings();
    SaveRun();
}

// Gives how long a real device would take over the call and changes nothing itself. It has to be
// asked before Handle runs the call, because handling a mode switch clears slowModeSwitch_: after
// a reset on a unit with an SD card the answer would drop from 4500 to 2.
int64_t SimAnalyser::ProcessingMs(const Call& call) const {
    switch (call.routine) {
    case Routine::Reset:
        return 400;
    case Routine::DeleteMcaState:
        // The same firmware limit as in HandleAcquisitionCall, so a refused call does not cost the
        // time of a real deletion.
        if (!profile_.FirmwareAtLeast(0x1507))
            return 1; // refused at once
        return profile_.Has(feature::SdCard) ? 9000 : 1500;
    case Routine::SetModeMca:
    case Routine::SetModeMcs:
        return slowModeSwitch_ && profile_.Has(feature::SdCard) ? 4500 : 2;
    case Routine::StartAcquire:
    case Routine::StopAcquire:
        return 3;
    case Routine::QueryHistogram:
        return 30;
    case Routine::OscilloscopeReset:
        return 700;
    case Routine::DebugInfo:
        return 20;
    default:
        return 1;
    }
}

bool SimAnalyser::IsSetting(Routine routine) const {
    // Rests on the order of the Routine enumeration: what stands between these two counts as a
    // setting and makes Handle flush the pending counts. A new setting placed outside the range
    // would let old counts be worked out under the new setup.
    return routine >= Routine::SetModeMca && routine <= Routine::SetPresetRealTimeMilliseconds;
}

// Leaves the model to be rebuilt when it is next needed, so several settings in a row cost one
// rebuild, but writes the settings at once.
void SimAnalyser::SetupChanged() {
    modelDirty_ = true;
    SaveSettings();
}

int32_t SimAnalyser::Handle(Call& call) {
    // Comes before anything else so that the reply describes the analyser as it is now, with any
    // event that fell due since the last call already dealt with.
    AdvanceTo(NowTicks());
    ++requests_;
    const bool zef = profile_.IsZef();
    // Done before the arguments are checked, so a setting that is then refused also flushes. That
    // moves pending counts into the memory early but changes no setup.
    if (IsSetting(call.routine))
        FlushPending(true); // what was counted so far belongs to the old setup
    switch (call.routine) {
    case Routine::QueryState:
        FillState();
        return Put(call, state_);
    case Routine::QueryPower:
        FillPower();
        // The trials judge a wait for the supply by the voltage the program read, not by when it ends.
        TraceEvent(QStringLiteral("high-voltage-read %1 %2")
                       .arg(power_.lHighVoltage)
                       .arg(QLatin1String(RoutineName(call.routine))));
        return Put(call, power_);
    case Routine::QuerySystemData:
        FillSystemData();
        return Put(call, system_);
    case Routine::QueryStateZef:
        if (!zef)
            return reply::NotSupported;
        FillZef();
        return Put(call, zef_);
    case Routine::QueryStateZefEx:
        if (!zef)
            return reply::NotSupported;
        FillZefEx();
        return Put(call, zefEx_);
    case Routine::QueryStateZefEx2:
        if (!profile_.FirmwareAtLeast(0x1400))
            return reply::NotSupported;
        FillZefEx2();
        return Put(call, zefEx2_);
    case Routine::QueryStateZefEx3:
        if (!profile_.FirmwareAtLeast(0x2001))
            return reply::NotSupported;
        return Put(call, zefEx3_);
    case Routine::QueryVoltageCurrentEx: {
        // Looks at the high byte of the version: 0x0400 to 0x04FF pass. ApplyIdentity gives a ZEF
        // version 0 here, so it is refused.
        if ((uint16_t(state_.nHardwareVersion) >> 8) != 4)
            return reply::NotSupported;
        // The first argument is the size the caller has room for and may be larger than the
        // record, while data itself has to fit exactly, which Put checks. The size really filled
        // goes back through data2.
        if (call.Arg(0) < int64_t(sizeof(McaVoltageCurrentEx)) || call.data2.size() != sizeof(int32_t))
            return reply::BadArgument;
        McaVoltageCurrentEx record{};
        // Kept in tenths and rounded to the nearest: 21.37 becomes 214.
        record.lDetectorTemperature = int32_t(std::lround(DetectorTemperature() * 10));
        const int32_t size = sizeof record;
        std::memcpy(call.data2.data(), &size, sizeof size);
        return Put(call, record);
    }
    case Routine::QueryDetectorInfo: {
        if (!profile_.Has(feature::DetectorInfo))
            return reply::NotSupported;
        DetectorInfo info{};
        FillDetectorInfo(info);
        return Put(call, info);
    }
    case Routine::QuerySpectraEx:
        return QuerySpectra(call);
    case Routine::QueryHistogram: {
        const int64_t first = call.Arg(0), width = call.Arg(1);
        if (!zef)
            return reply::NotSupported;
        // The bin width has to be a power of two from 1 to 64, and the buffer has to hold exactly
        // kHistogramBins counts.
        if (first < 0 || first > 16383 || width < 1 || width > 64 || !IsPowerOfTwo(width) ||
            call.data.size() != sizeof(int32_t) * kHistogramBins)
            return reply::BadArgument;
        std::array<int32_t, kHistogramBins> bins{};
        FillHistogram(int(first), int(width), bins);
        std::memcpy(call.data.data(), bins.data(), sizeof bins);
        return reply::Done;
    }
    case Routine::QueryCentroid: {
        const int64_t first = call.Arg(0), last = call.Arg(1);
        // Both ends belong to the range, so first may equal last, and last must stay below the
        // present number of channels.
        if (first < 0 || last < first || last >= AdcChannels() || call.data.size() != sizeof(float))
            return reply::BadArgument;
        const float c = Centroid(int(first), int(last));
        std::memcpy(call.data.data(), &c, sizeof c);
        return reply::Done;
    }
    case Routine::QueryUserData: {
        const int64_t first = call.Arg(0);
        // Reads a fixed block from any start word, as long as the whole block lies inside: the
        // last valid start is kUserDataWords - kUserDataBlock.
        if (first < 0 || first + kUserDataBlock > kUserDataWords ||
            call.data.size() != sizeof(int32_t) * kUserDataBlock)
            return reply::BadArgument;
        std::memcpy(call.data.data(), &userData_[size_t(first)], sizeof(int32_t) * kUserDataBlock);
        return reply::Done;
    }
    case Routine::SetUserData: {
        const int64_t word = call.Arg(0);
        if (word < 0 || word >= kUserDataWords)
            return reply::BadArgument;
        // Returns from here rather than through SetupChanged: the words belong to the programs and
        // do not affect the counting model, so saving is enough.
        userData_[size_t(word)] = int32_t(call.Arg(1));
        SaveSettings();
        return reply::Done;
    }
    case Routine::QueryExtensionRs232Rx: {
        if (!profile_.Has(feature::ExtensionPort))
            return reply::NotSupported;
        if (call.data.size() != sizeof(Rs232Receive) || call.Arg(0) < 0 || call.Arg(0) > 2)
            return reply::BadArgument;
        Rs232Receive record{};
        FillRs232(int(call.Arg(0)), record);
        return Put(call, record);
    }
    case Routine::GetUsbCharger:
        // Answers -1 for on and 0 for off, not a reply code. Without a USB link the answer is 0
        // even though chargerOn_ keeps its setting for the next USB link.
        return usbLink_ && chargerOn_ ? -1 : 0;
    case Routine::SetUsbCharger:
        // Over another kind of link the call changes nothing and still answers Done.
        if (usbLink_) {
            chargerOn_ = call.Arg(0) != 0;
            SaveSettings();
        }
        return reply::Done;
    case Routine::GetUsbChargerState:
        return Charging() ? -1 : 0;
    case Routine::OscilloscopeReset:
        // The answers are 0 and 1 instead of reply codes: 0 for an analyser that is not a ZEF, 1
        // for a ZEF, whether or not it was in oscilloscope mode.
        if (!zef)
            return 0;
        if (oscilloscopeMode_) {
            oscilloscopeMode_ = false;
            // Undoes the displacement: the tag kept in word 3 goes back to word 4 and word 3 is
            // freed.
            userData_[4] = userData_[3];
            userData_[3] = 0;
            state_.nMode = mode::Mcs;
            SaveSettings();
        }
        return 1;
    case Routine::OscilloscopeTrace:
        return zef ? FillTrace(call) : reply::NotSupported;
    case Routine::DebugInfo: {
        if (call.data.empty())
            return reply::BadArgument;
        const QByteArray text = DebugText();
        // Text too long for the buffer is cut, with one byte kept for the closing 0: a buffer of
        // 10 gets at most 9 characters. The check for an empty buffer above is needed because
        // size() - 1 would wrap round to a huge number.
        const size_t n = std::min(size_t(text.size()), call.data.size() - 1);
        std::memcpy(call.data.data(), text.constData(), n);
        call.data[n] = std::byte{0};
        return reply::Done;
    }
    case Routine::StartAcquire:
    case Routine::StopAcquire:
    case Routine::ClearMemory:
    case Routine::ClearTime:
    case Routine::SetModeMca:
    case Routine::SetModeMcs:
    case Routine::Reset:
    case Routine::DeleteMcaState:
        return HandleAcquisitionCall(call);
    default:
        break;
    }
    // What the cases above did not take is tried as a setting, and an unknown routine ends there
    // as NotSupported. SetupChanged runs just for Done, so a refused call does not trigger a save.
    const int32_t result = HandleSetting(call);
    if (result == reply::Done)
        SetupChanged();
    return result;
}

// Starts, stops and clears the measurement and switches its mode. These calls do not pass through
// the SetupChanged at the end of Handle, so a branch that alters the settings has to save them
// itself, as the mode switch and Reset do.
int32_t SimAnalyser::HandleAcquisitionCall(Call& call) {
    const bool kib = !profile_.IsZef();
    switch (call.routine) {
    case Routine::StartAcquire:
        // In MCS mode a sweep needs at least one channel and one tick per channel; otherwise it
        // would have no length to count through.
        if (McsMode() && (McsChannels() < 1 || TicksPerChannel() < 1))
            return reply::BadArgument;
        return StartAcquisition(int16_t(call.Arg(0)), int32_t(call.Arg(1)));
    case Routine::StopAcquire:
        Stop();
        return reply::Done;
    case Routine::ClearMemory:
        if (kib)
            Stop(); // the KIB cannot clear a memory it is counting into
        ClearMemory();
        return reply::Done;
    case Routine::ClearTime:
        if (kib)
            Stop();
        ClearTime();
        return reply::Done;
    case Routine::SetModeMca:
    case Routine::SetModeMcs: {
        // The measurement is stopped even when the mode asked for is already set. The memory is
        // not cleared here, and the model goes stale just when the mode really changes.
        Stop();
        const int16_t wanted = call.routine == Routine::SetModeMcs ? mode::Mcs : mode::Mca;
        if (state_.nMode != wanted)
            modelDirty_ = true;
        state_.nMode = wanted;
        slowModeSwitch_ = false;
        SaveSettings();
        return reply::Done;
    }
    case Routine::Reset: {
        // Stopping comes first, so the run ends under the setup it was counted with. The high
        // voltage and its inhibit mode are carried across the reset, and the user data words also
        // stay. FactorySetup chooses MCS, so MCA has to be set after it.
        Stop();
        const int16_t volts = state_.nHighVoltage, inhibit = state_.nHvInhibitMode;
        FactorySetup();
        state_.nMode = mode::Mca;
        state_.nHighVoltage = volts;
        state_.nHvInhibitMode = inhibit;
        ApplyIdentity();
        ClearMemory();
        ClearTime();
        acq_.powerFailStop = false;
        busy_ = false;
        oscilloscopeMode_ = false;
        // The first mode switch after a reset is the slow one: ProcessingMs reads this flag and
        // the switch then clears it.
        slowModeSwitch_ = true;
        SetupChanged();
        return reply::Done;
    }
    case Routine::DeleteMcaState:
        if (!profile_.FirmwareAtLeast(0x1507))
            return reply::NotSupported;
        Stop();
        ClearMemory();
        ClearTime();
        busy_ = false;
        // Removes the stored measurement as well, so the deleted data cannot come back from the
        // file. The settings file is kept.
        QFile::remove(RunPath());
        return reply::Done;
    default:
        return reply::NotSupported;
    }
}

int32_t SimAnalyser::HandleSetting(Call& call) {
    const int64_t a = call.Arg(0), b = call.Arg(1), c = call.Arg(2);
    auto inRange = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    // Shared by the five preset kinds, numbered 1 to 5. The kind and its value are replaced
    // together, and a negative value is refused with both left as they were.
    auto setPreset = [&](int16_t kind) {
        if (a < 0)
            return reply::BadArgument;
        state_.nPresetMode = kind;
        state_.lPresetValue = int32_t(a);
        return reply::Done;
    };
    // A negative polarity means leave it as it is, for the calls that choose an input without
    // saying which sign the signals have.
    auto setInput = [&](int16_t mode, int16_t polarity) {
        state_.nAdcInputMode = mode;
        if (polarity >= 0)
            state_.nInputPolarity = polarity;
        return reply::Done;
    };
    switch (call.routine) {
    case Routine::SetAdcResDiscr: {
        if (!IsPowerOfTwo(a) || a < 128 || a > profile_.maxAdcChannels || !inRange(b, 0, 32767) ||
            !inRange(c, 0, 32767))
            return reply::BadArgument;
        // Counts taken with another number of channels would not line up with the new ones, so
        // they are discarded. With an unchanged number the levels can be moved without losing the
        // measurement.
        if (a != state_.nAdcChannels) {
            Stop();
            ClearMemory();
        }
        state_.nAdcChannels = int16_t(a);
        // The levels are fitted to the channels instead of refused, the lower one first because it
        // is the floor for the upper. With 1024 channels, a lower level of 2000 becomes 1023, and
        // an upper level of 500 is then raised to 1023.
        state_.nAdcLowerLevel = int16_t(std::min<int64_t>(b, a - 1));
        state_.nAdcUpperLevel = int16_t(std::clamp<int64_t>(c, state_.nAdcLowerLevel, a - 1));
        return reply::Done;
    }
    case Routine::SetMcsChannel:
        if (!inRange(a, 1, kMaxChannels))
            return reply::BadArgument;
        if (a != state_.nMcsChannels) {
            Stop();
            ClearMemory();
        }
        state_.nMcsChannels = int16_t(a);
        return reply::Done;
    case Routine::SetMcsInputTtl:
        state_.nMcsInputType = mcsinput::ExternalTtl;
        return reply::Done;
    case Routine::SetMcsInputIcr:
        state_.nMcsInputType = mcsinput::InputRate;
        return reply::Done;
    case Routine::SetMcsInputDiscr:
        state_.nMcsInputType = mcsinput::Window;
        return reply::Done;
    case Routine::SetTimePerChannel:
        if (!inRange(a, 1, 65535))
            return reply::BadArgument;
        // In MCA mode the time per channel plays no part in a running measurement, so that one
        // goes on.
        if (McsMode())
            Stop();
        state_.nTimePerChannel = uint16_t(a);
        // From units of 10 ms to units of 100 µs: 100 becomes 10000. Both fields are written so
        // that the two records report the same time.
        if (profile_.IsZef())
            zef_.lTimePerChannel = uint32_t(a * 100);
        return reply::Done;
    case Routine::SetPzcValue:
    case Routine::SetPzcManual: {
        if (!inRange(a, 0, 2499))
            return reply::BadArgument;
        state_.nPzcValue = int16_t(a);
        // This form returns just the zero offset, and a buffer of another size is simply left
        // unfilled. The manual form returns the whole record and goes through Put, which insists
        // on the exact size.
        if (call.routine == Routine::SetPzcValue) {
            const int16_t zero = PzcResultFor(int(a)).nZeroOffset;
            if (call.data.size() == sizeof zero)
                std::memcpy(call.data.data(), &zero, sizeof zero);
            return reply::Done;
        }
        return Put(call, PzcResultFor(int(a)));
    }
    case Routine::SetPzcTimeOffset:
        state_.nPzcValue2 = int16_t(a);
        state_.nPzcValue3 = int16_t(b);
        return reply::Done;
    case Routine::SetFast:
        state_.nFastDiscriminator = int16_t(a);
        return reply::Done;
    case Routine::SetSlow:
        state_.nSlowDiscriminator = int16_t(a);
        return reply::Done;
    case Routine::SetThreshold:
        // A KIB takes whole steps from 0 to 100; a ZEF is set through SetThresholdTenths, from 0
        // to 1000.
        if (profile_.IsZef())
            return reply::NotSupported;
        if (!inRange(a, 0, 100))
            return reply::BadArgument;
        state_.nThreshold = int16_t(a);
        return reply::Done;
    case Routine::SetGain:
        if (!inRange(a, 2, 1000) || !inRange(b, 1000, 65535))
            return reply::BadArgument;
        state_.nCoarseGain = int16_t(a);
        // Values up to 65535 are taken, so above 32767 the signed field turns negative and has to
        // be read as unsigned.
        state_.nFineGain = uint16_t(b);
        return reply::Done;
    case Routine::SetShapingTimeLow:
        state_.nShapingTimeSelect = 1;
        return reply::Done;
    case Routine::SetShapingTimeHigh:
        state_.nShapingTimeSelect = 2;
        return reply::Done;
    case Routine::SetMcaInputAmplifier:
        return setInput(0, -1);
    case Routine::SetMcaInputAmplifierPos:
        return setInput(0, 0);
    case Routine::SetMcaInputAmplifierNeg:
        return setInput(0, 1);
    case Routine::SetMcaInputDirect:
        // No sign is given with this call, so the present polarity picks the mode: 3 for positive,
        // 4 for negative.
        return setInput(state_.nInputPolarity != 0 ? 4 : 3, -1);
    case Routine::SetMcaInputDirectPos:
        return setInput(3, 0);
    case Routine::SetMcaInputDirectNeg:
        return setInput(4, 1);
    case Routine::SetMcaInputDirectPia:
        if (!profile_.FirmwareAtLeast(0x2100))
            return reply::NotSupported;
        return setInput(6, -1);
    case Routine::SetInputPolarityPos:
    case Routine::SetInputPolarityNeg: {
        const int16_t polarity = call.routine == Routine::SetInputPolarityNeg ? 1 : 0;
        state_.nInputPolarity = polarity;
        // The two direct modes carry the polarity in the mode number as well, so both have to
        // change together. The other modes have no such pair and keep their number.
        if (state_.nAdcInputMode == 3 || state_.nAdcInputMode == 4)
            state_.nAdcInputMode = polarity ? 4 : 3;
        return reply::Done;
    }
    case Routine::SetPileUpRejection:
        if (!inRange(a, 0, 1))
            return reply::BadArgument;
        state_.nPileUpRejection = int16_t(a);
        return reply::Done;
    case Routine::SetPreamplifierPower:
        // Taken from any program (a reset asks for all four); only the fitted ones come on.
        power_.lPreampPower = int32_t(a & profile_.FittedSupplies());
        return reply::Done;
    case Routine::SetPin5CurrentSource:
        if (!profile_.Has(feature::PinVoltageMetering) && !profile_.Has2(feature2::PinVoltageMetering))
            return reply::NotSupported;
        // Firmware 21.xx adds a pulsed mode (2), the source on only while pin 5 is read; older firmware
        // takes any value but 0 as on.
        power_.nPin5Mode = int16_t(a == 0 ? 0 : a >= 2 && profile_.FirmwareAtLeast(0x2100) ? 2 : 1);
        return reply::Done;
    case Routine::SetHighVoltages: {
        if (a < 0 || !inRange(b, -1, 2))
            return reply::BadArgument;
        // There are two limits. Above the firmware's limit the call is refused; above the supply's
        // own it is accepted and held there. With limits of 3000 and 1500 volts, asking for 2000
        // sets 1500 and answers Done.
        if (a > profile_.firmwareMaxVolts)
            return reply::Refused;
        const auto volts = int16_t(std::min<int64_t>(a, profile_.supplyMaxVolts));
        if (volts != state_.nHighVoltage)
            TraceEvent(QStringLiteral("high-voltage-set %1").arg(volts));
        state_.nHighVoltage = volts;
        state_.nHvInhibitMode = int16_t(b);
        // Setting the voltage is what releases a trip: once the inhibit signal has gone the flag
        // clears, but with the signal still active and an inhibit mode other than 0 it trips again
        // at once. The power cut is judged afresh in the same way.
        inhibitTripped_ = inhibitActive_ && b != 0 && profile_.HasHighVoltage();
        powerCut_ = PowerFailed();
        return reply::Done;
    }
    case Routine::SetRepeat:
        if (!inRange(a, 0, 65535))
            return reply::BadArgument;
        state_.nSweeps = uint16_t(a);
        return reply::Done;
    case Routine::SetTdf:
        if (profile_.IsZef())
            return reply::NotSupported;
        state_.nTdf = int16_t(a);
        return reply::Done;
    case Routine::SetStabilisation:
        if (!inRange(b, 0, 16383) || !inRange(c, 0, 16383))
            return reply::BadArgument;
        state_.nStabCentroid = int16_t(a);
        state_.nStabRoiBegin = int16_t(b);
        state_.nStabRoiEnd = int16_t(c);
        return reply::Done;
    case Routine::SetRoi:
        // The end may equal the beginning, which makes a region of one channel, but may not lie
        // below it.
        if (!inRange(a, 0, 16383) || !inRange(b, a, 16383))
            return reply::BadArgument;
        state_.nPresetRoiBegin = int16_t(a);
        state_.nPresetRoiEnd = int16_t(b);
        return reply::Done;
    case Routine::SetPresetNone:
        // The analyser keeps the stored value for the next preset of a kind.
        state_.nPresetMode = 0;
        return reply::Done;
    case Routine::SetPresetRealTime:
        return setPreset(1);
    case Routine::SetPresetLiveTime:
        return setPreset(2);
    case Routine::SetPresetIntegral:
        return setPreset(3);
    case Routine::SetPresetArea:
        return setPreset(4);
    case Routine::SetPresetRealTimeMilliseconds:
        return setPreset(5);
    default:
        // What is left can be a setting just a ZEF knows; for a KIB it ends here.
        return profile_.IsZef() ? HandleZefSetting(call) : reply::NotSupported;
    }
}

// Where a setting needs a feature or firmware, that is checked before the arguments, so a unit
// without it answers NotSupported even to values out of range.
int32_t SimAnalyser::HandleZefSetting(Call& call) {
    const Profile& p = profile_;
    const int64_t a = call.Arg(0), b = call.Arg(1), c = call.Arg(2);
    auto inRange = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    switch (call.routine) {
    case Routine::SetThresholdTenths:
        if (!inRange(a, 0, 1000))
            return reply::BadArgument;
        zef_.nThreshold = int16_t(a);
        return reply::Done;
    case Routine::SetTimePerChannelZef:
        if (!inRange(a, 1, 0xFFFFFFFFLL))
            return reply::BadArgument;
        if (McsMode())
            Stop();
        zef_.lTimePerChannel = uint32_t(a);
        // The exact time stays in the ZEF record and the common record gets it rounded to 10 ms:
        // 12345 becomes 123, and a time below half a step becomes 0.
        state_.nTimePerChannel = ZefTenMsWord(a);
        return reply::Done;
    case Routine::SetMinimumEventDistance:
        if (!p.Has2(feature2::MinEventDistance))
            return reply::NotSupported;
        if (!inRange(a, 0, 5000))
            return reply::BadArgument;
        zefEx2_.nMinEventDistance = int16_t(a);
        return reply::Done;
    case Routine::SetFlatTopTime:
        if (!inRange(a, 0, 255))
            return reply::BadArgument;
        zef_.nFlatTopTime = int16_t(a);
        return reply::Done;
    case Routine::SetFlatTopTime2:
        if (!p.FirmwareAtLeast(0x1600) || !p.Has(feature::Bit28))
            return reply::NotSupported;
        if (!inRange(a, 0, 255) || !inRange(b, 0, std::max<int64_t>(a, p.flatTopMax)))
            return reply::BadArgument;
        zef_.nFlatTopTime = int16_t(a);
        return reply::Done;
    case Routine::SetShapingTimePair:
        // The high time is kept in a byte and read as byte + 256 when the byte is not above the low time.
        if (!inRange(a, 1, 255) || !inRange(b, a + 1, 511) || (b > 255 && b - 256 > a))
            return reply::BadArgument;
        system_.byShapingTimeLow = uint8_t(a);
        system_.byShapingTimeHigh = uint8_t(b & 0xFF);
        return reply::Done;
    case Routine::SetTriggerFilter:
        if (!p.Has(feature::TriggerFilter))
            return reply::NotSupported;
        if (!inRange(a, 0, 5) || !inRange(b, 0, 5) || !(zefEx_.lTriggerFilterMask >> a & 1) ||
            !(zefEx_.lTriggerFilterMask >> b & 1))
            return reply::BadArgument;
        zef_.byTriggerFilterLow = uint8_t(a);
        zef_.byTriggerFilterHigh = uint8_t(b);
        return reply::Done;
    case Routine::SetTriggerParam:
        // Parameters 0 to 2 need firmware 0x1300 and the later ones 0x2001. An unknown number such
        // as 7 therefore gets NotSupported on older firmware and BadArgument on newer.
        if (!p.FirmwareAtLeast(0x1300) || (a >= 3 && !p.FirmwareAtLeast(0x2001)))
            return reply::NotSupported;
        switch (a) {
        case 0:
            zef_.nTriggerThresholdCoefficient = int16_t(b);
            return reply::Done;
        case 1:
            zefEx_.nTriggerThresholdCoefficientDirect = int16_t(b);
            return reply::Done;
        case 2:
            zef_.lFixedTriggerThreshold = int32_t(b);
            return reply::Done;
        case 3:
            zefEx3_.nFixedThresholdDirectInput = int16_t(b);
            return reply::Done;
        case 4:
            zefEx3_.nFixedBaselineDirectInput = int16_t(b);
            return reply::Done;
        default:
            return reply::BadArgument;
        }
    case Routine::SetBaselineRestoring:
        if (!p.Has(feature::BaselineRestoring))
            return reply::NotSupported;
        if (!inRange(a, 0, 6))
            return reply::BadArgument;
        zef_.byBaselineRestoring = uint8_t(a);
        return reply::Done;
    case Routine::SetEvalFilterType: {
        const bool lf = p.Has(feature::LfRejectionFilter), slow = p.Has2(feature2::SlowRiseFilter);
        if (!lf && !slow)
            return reply::NotSupported;
        // Type 0, no special filter, is accepted as soon as either filter is fitted; types 1 and 2
        // each need their own.
        if (!(a == 0 || (a == 1 && lf) || (a == 2 && slow)))
            return reply::BadArgument;
        zef_.nEvalFilterType = int16_t(a);
        return reply::Done;
    }
    case Routine::SetJitterCorrection:
        if (!p.Has(feature::JitterCorrection))
            return reply::NotSupported;
        if (!inRange(a, 0, 1))
            return reply::BadArgument;
        zef_.byJitterCorrection = uint8_t(a);
        return reply::Done;
    case Routine::SetGating:
        if (!p.Has(feature::GatingInput))
            return reply::NotSupported;
        if (!inRange(a, 0, 2) || !inRange(b, 0, 1))
            return reply::BadArgument;
        zef_.byGatingMode = uint8_t(a);
        zef_.byGatingPolarity = uint8_t(b);
        // Just the low 8 bits are kept, so the shift wraps instead of being refused: 300 becomes
        // 44.
        zef_.lGatingShift = int32_t(c & 0xFF);
        return reply::Done;
    case Routine::SetCoreClock:
        if (!p.FirmwareAtLeast(0x1304))
            return reply::NotSupported;
        if (!inRange(a, p.coreClockMin, p.coreClockMax))
            return reply::BadArgument;
        zef_.nCoreClock = int16_t(a);
        return reply::Done;
    case Routine::SetSamplingRate:
        if (!p.Has2(1u << 4))
            return reply::NotSupported;
        if (!inRange(a, 0, 1))
            return reply::BadArgument;
        system_.bySamplingRate = uint8_t(a);
        system_.nSamplingRate = a ? 20000 : 10000;
        return reply::Done;
    case Routine::SetOffsetDac:
        if (!inRange(a, 0, 16383))
            return reply::BadArgument;
        zef_.nOffsetDac = int16_t(a);
        return reply::Done;
    case Routine::SetExtensionPort:
        if (!p.Has(feature::ExtensionPort))
            return reply::NotSupported;
        // All six codes are checked before any is stored, so a bad one leaves the whole port as it
        // was.
        for (int part = 0; part < 6; ++part) {
            const int64_t code = call.Arg(part);
            if (!inRange(code, 0, 15))
                return reply::BadArgument;
        }
        // A code the part cannot take leaves the part off; the program sees it in what the analyser reports.
        for (int part = 0; part < 6; ++part) {
            const int64_t code = call.Arg(part);
            int16_t mask = zefEx3_.nExtPortPartMask[part];
            // On this firmware the reported masks are 0, which would turn off all parts, so the
            // mask is worked out from the capabilities instead.
            if (!p.FirmwareAtLeast(0x2003))
                mask = (zefEx_.byExtPortCaps >> part & 1) ? kPartMasks[size_t(part)] : int16_t(1);
            // Part 0 with mask 0x0031 keeps code 4, but code 2 becomes 0.
            zefEx_.byExtPortFeature[part] = (mask >> code & 1) ? uint8_t(code) : uint8_t(0);
        }
        // -1 marks that nothing is being received. The start time is set just when reception
        // begins, so setting the port again while it is receiving does not restart the stream.
        if (!Rs232Receiving())
            rs232SinceTicks_ = -1;
        else if (rs232SinceTicks_ < 0)
            rs232SinceTicks_ = lastTicks_;
        return reply::Done;
    case Routine::SetExtensionPolarity:
        if (!p.Has(feature::ExtensionPort))
            return reply::NotSupported;
        if (!inRange(a, 0, 5) || !inRange(b, 0, 1))
            return reply::BadArgument;
        // All six parts share the first byte, one bit each: part 2 sets or clears 0x04 and leaves
        // the others alone.
        zefEx_.byExtPolarity[0] =
            uint8_t(b ? zefEx_.byExtPolarity[0] | 1 << a : zefEx_.byExtPolarity[0] & ~(1 << a));
        return reply::Done;
    case Routine::SetExtensionPulserPeriod:
    case Routine::SetExtensionPulserWidth: {
        if (!p.Has(feature::ExtensionPort))
            return reply::NotSupported;
        const bool period = call.routine == Routine::SetExtensionPulserPeriod;
        const auto value = uint32_t(b);
        // Parts 1, 3 and 5 carry pulsers 1, 2 and 3; any other part leaves the pointer null and is
        // refused below. The full unsigned 32-bit range is accepted and kept as bits in a signed
        // field.
        int32_t* target = nullptr;
        if (a == 1)
            target = period ? &zefEx_.lExtPulser1Period : &zefEx_.lExtPulser1Width;
        else if (a == 3)
            target = period ? &zefEx_.lExtPulser2Period : &zefEx_.lExtPulser2Width;
        else if (a == 5)
            target = period ? &zefEx2_.lExtPulser3Period : &zefEx2_.lExtPulser3Width;
        if (!target || b < 0 || b > 0xFFFFFFFFLL)
            return reply::BadArgument;
        *target = int32_t(value);
        return reply::Done;
    }
    case Routine::SetExtensionRs232:
        if (!p.Has(feature::ExtensionPort))
            return reply::NotSupported;
        // A divisor of 0 would give no baud rate, so it is refused.
        if (a == 0 || !inRange(b, 0, 255))
            return reply::BadArgument;
        zefEx_.nExtRs232Divisor = int16_t(a);
        zefEx_.nExtRs232Format = int16_t(b);
        return reply::Done;
    case Routine::SetFastTriggerInput:
        if (!p.Has2(feature2::FastTriggerInput))
            return reply::NotSupported;
        if (!inRange(a, 0, 1) || !inRange(b, 0, 1))
            return reply::BadArgument;
        zefEx2_.byFastTriggerInput = uint8_t(a);
        zefEx2_.byFastTriggerPolarity = uint8_t(b);
        return reply::Done;
    case Routine::SetStabParam:
        if (!inRange(a, 5, 300) || !inRange(b, 100, 25000))
            return reply::BadArgument;
        system_.nStabTime = int16_t(a);
        system_.lStabArea = int32_t(b);
        return reply::Done;
    default:
        return reply::NotSupported;
    }
}

// A failure cuts the supply and drops the measured voltage to 0 at once, with no ramp. Taking the
// failure away does not clear powerCut_ here; SetHighVoltages judges it again. Events are handled
// at the end so the change takes effect now and not at the next call.
void SimAnalyser::SetPowerFail(bool on) {
    AdvanceTo(NowTicks());
    powerFailInjected_ = on;
    if (on) {
        powerCut_ = true;
        hvMeasured_ = 0;
    }
    HandleEvents();
}

void SimAnalyser::SetInhibitSignal(bool active) {
    AdvanceTo(NowTicks());
    inhibitActive_ = active;
    // The trip is latched: it happens just if an inhibit mode is set and there is a high voltage
    // supply, and the signal going away does not clear it here. The next SetHighVoltages call
    // does.
    if (active && state_.nHvInhibitMode != 0 && profile_.HasHighVoltage()) {
        inhibitTripped_ = true;
        hvMeasured_ = 0;
    }
}

// An empty value removes the stall. Advancing first keeps the voltage course up to now under the
// old condition.
void SimAnalyser::SetSupplyStall(std::optional<int16_t> volts) {
    AdvanceTo(NowTicks());
    supplyStall_ = volts;
}

void SimAnalyser::SetBatteryPercent(double percent) {
    AdvanceTo(NowTicks());
    battery_ = std::clamp(percent, 0.0, 100.0);
    // Lets a level that has consequences for the analyser act at once instead of at the next
    // advance.
    HandleEvents();
}

void SimAnalyser::SetSources(std::vector<SourceStrength> sources) {
    AdvanceTo(NowTicks());
    // The pending counts have to be worked out with the old sources before these are replaced; the
    // other way round, time already passed would be counted at the new rates.
    FlushPending(true);
    sources_ = std::move(sources);
    modelDirty_ = true;
}

void SimAnalyser::InjectOverCurrent(uint8_t supplyBits) {
    AdvanceTo(NowTicks());
    // Just the upper four bits report supplies; the others are dropped, so 0x35 becomes 0x30.
    // Passing 0 ends the condition.
    overCurrent_ = uint8_t(supplyBits & 0xF0);
}

void SimAnalyser::InjectHardwareFailure(bool on) {
    AdvanceTo(NowTicks());
    // A running measurement is ended before the failure is set. Clearing the failure does not
    // start it again.
    if (on && acq_.phase != Phase::Idle)
        Stop();
    hardwareFailure_ = on;
}

void SimAnalyser::StopAtAnalyser() {
    AdvanceTo(NowTicks());
    Stop();
}

// Kept in the profile itself, so it replaces the modulation the analyser was created with.
void SimAnalyser::SetRateModulation(const RateModulation& modulation) {
    AdvanceTo(NowTicks());
    profile_.modulation = modulation;
}

void SimAnalyser::SetBusy(bool busy) {
    // A plain flag, so no time has to be advanced for it. Reset and a successful DeleteMcaState
    // clear it again.
    busy_ = busy;
}

// Like the two readers below, this advances time first, so asking can itself carry out events that
// have fallen due; that is why these methods are not const.
double SimAnalyser::MeasuredHighVoltage() {
    AdvanceTo(NowTicks());
    return hvMeasured_;
}

AnalogSetup SimAnalyser::Setup() {
    AdvanceTo(NowTicks());
    return CurrentSetup();
}

double SimAnalyser::BatteryPercent() {
    AdvanceTo(NowTicks());
    return battery_;
}

} // namespace devlink::sim
