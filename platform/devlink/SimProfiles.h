#pragma once
// The simulated analysers' identities: model, edition, firmware and hardware words, feature words, serial
// numbers, power module, link and detector, as the real instruments of each kind report them. VELTRA_SIM
// picks which analysers exist; tests build any profile in code.
#include "platform/devlink/McaRecords.h"
#include "platform/devlink/sim/Physics.h"
#include "platform/devlink/sim/Stabilisation.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace devlink::sim {

enum class Model { Kib, Zef };

// A source whose rate changes while it is measured, so that the MCS series carries a known trend: a sine of
// `periodSeconds` and `depth` (share of the mean rate) and a ramp of `rampPerMinute` (share of the starting
// rate a minute), both from the start of counting. All zero: a steady source.
struct RateModulation {
    double periodSeconds = 0;
    double depth = 0;
    double rampPerMinute = 0;

    // The rate's mean factor over seconds a to b of the run (never below 0).
    [[nodiscard]] double MeanFactor(double a, double b) const;
    [[nodiscard]] bool Steady() const { return (periodSeconds <= 0 || depth == 0) && rampPerMinute == 0; }
};

struct Profile {
    Model model = Model::Zef;
    Edition edition = Edition::Tolv; // ZEF only
    uint16_t serialNumber = 0;
    uint16_t firmwareVersion = 0; // KIB: McaState's firmware word; ZEF: McaStateZef's
    uint16_t hardwareVersion = 0;
    uint32_t featureFlags = 0;  // McaStateZef.lFeatureFlags
    uint32_t featureFlags2 = 0; // McaStateZefEx2.lFeatureFlags2
    uint8_t extPortCaps = 0;
    int16_t maxAdcChannels = 16384;
    uint8_t coreClockMin = 2;
    uint8_t coreClockMax = 7;
    int16_t flatTopMax = 0; // McaStateZefEx2.nFlatTopMax; 0 without the two-value flat top
    // The two shaping times offered as delivered, in 0.1 µs; the high one kept in a byte that reads 256 more
    // when it is not above the low one (4 after 10: 26.0 µs); 0: the model's own, 2.0 µs on a ZEF, 4.0 µs on
    // a KIB.
    uint8_t shapingTimeLow = 10;
    uint8_t shapingTimeHigh = 0;

    // High voltage: a power module (ZEF) or the built-in supply (KIB). A ZEF without one runs its detector
    // from an outside supply, which it neither sets nor measures.
    bool powerModule = true;
    int16_t pmId = 0;
    int16_t pmSerialNumber = 0;
    uint8_t pmFirmwareVersion = 0;
    uint8_t pmHardwareVersion = 0;
    int16_t supplyMaxVolts = 3000;    // the supply clamps to this
    int16_t firmwareMaxVolts = 3000;  // above this the firmware refuses with status 4
    int16_t hvPolarity = 0;           // 0 positive
    double hvRampVoltsPerSecond = 60; // rising; falling is three times faster
    // A weak supply that gets no further than this many volts, whatever is set; negative: none.
    int16_t hvStallVolts = -1;
    // The set high voltage the previous user left, the supply long since at it. Only for an analyser with
    // nothing stored yet: a stored setup wins, as on the real instrument.
    int16_t initialHighVoltage = 0;
    // The application tag (up to four characters) the previous user's program left in the user-data words;
    // empty: none. Like the high voltage, only for an analyser with nothing stored yet.
    QString initialAppTag;
    // The MCS channels and the time per channel (100 µs units; a KIB counts in 10 ms, so a multiple of 100)
    // the previous user left set; 0: the factory setup. Like the high voltage, only with nothing stored yet.
    int16_t initialMcsChannels = 0;
    int32_t initialTimePerChannel = 0;

    // Supply: battery, or mains for stationary analysers.
    bool mainsPowered = false;
    double batteryPercent = 86;

    // Link.
    int16_t portCode = 258;
    int32_t baudRate = 3000000;
    uint8_t ipAddress[4] = {0, 0, 0, 0};

    // Detector and what it sees.
    DetectorType detector = DetectorType::NaI;
    QString detectorName;
    int16_t detectorSerialNumber = 0;
    // The detector needs the other high-voltage polarity than the analyser's module supplies.
    bool detectorOppositePolarity = false;
    double operatingVoltage = 750;
    int pzcOptimum = 1180;
    bool positiveSignals = true; // polarity of the preamplifier pulses
    std::vector<SourceStrength> sources;
    RateModulation modulation;
    GainDrift gainDrift;          // the detector's gain drifting with its temperature
    double externalTtlRate = 250; // pulses per second on the MCS TTL input
    double gateDuty = 0.25;       // share of the time the gating input is high
    // Pulses per second that reach the extension port's counter inputs 1 to 3 from outside, where no pulser
    // of the same number is plugged to them (the bench plug wires pulser n to counter and trigger n).
    std::array<double, 3> extOutsideRates = {137.0, 42.0, 9.5};
    // The GPS receiver on the extension port's RS232 receiving part: its rate (8 data bits, no parity, one
    // stop bit) and the position it reports. 0 baud: no receiver.
    int32_t gpsBaudRate = 4800;
    double gpsLatitude = 52.25;
    double gpsLongitude = 13.5;
    double gpsAltitude = 34.5;
    // Faults present from the start: over-current of preamplifier supplies (McaState.byStatusFlags bits 4 to
    // 7) and a hardware failure (acquisition state 5).
    uint8_t overCurrent = 0;
    bool hardwareFailure = false;
    double neutronRate = 3.5; // for the neutron detector beside it (counts per second)
    // The operator stops each measurement at the analyser this long after its start; <0: never.
    int64_t stopAfterMs = -1;

    // Conditions found when the program connects.
    bool busy = false;              // the analyser reports itself busy
    bool operatedElsewhere = false; // another application holds the analyser
    bool oscilloscopeMode = false;  // left in oscilloscope mode by the oscilloscope tool
    int64_t autoTriggerMs = 2500; // an external trigger arrives this long after a triggered start; <0: never
    uint64_t seed = 0;            // 0: derived from the serial number

    [[nodiscard]] bool IsZef() const { return model == Model::Zef; }
    [[nodiscard]] bool Has(uint32_t feature) const { return IsZef() && (featureFlags & feature) != 0; }
    [[nodiscard]] bool Has2(uint32_t feature) const { return IsZef() && (featureFlags2 & feature) != 0; }
    [[nodiscard]] bool FirmwareAtLeast(uint16_t version) const {
        return IsZef() && int16_t(firmwareVersion) >= int16_t(version);
    }
    [[nodiscard]] bool HasHighVoltage() const { return !IsZef() || powerModule; }
    // The preamplifier supplies fitted (bits 4 to 7: +12, -12, +24, -24 V), on as delivered; the others
    // cannot be switched on.
    [[nodiscard]] uint8_t FittedSupplies() const;
    // The most the analyser can be set to: the firmware refuses more, the supply clamps to its maximum.
    [[nodiscard]] int16_t MaxSetVolts() const { return std::min(supplyMaxVolts, firmwareMaxVolts); }
    // "MCA-ZEF Tolv" or "MCA-KIB".
    [[nodiscard]] QString Name() const;
};

// The profiles of the instruments as delivered.
Profile KibProfile();
Profile ZefProfile(Edition edition);
Profile DefaultProfile(); // a ZEF Tolv with its power module, left at its detector's operating voltage

// Parses VELTRA_SIM (syntax in SimProfiles.cpp); unknown entries are reported in `errors` and skipped.
std::vector<Profile> ParseSimSetting(const QString& setting, QStringList* errors = nullptr);
// The analysers that exist: VELTRA_SIM when set, else the default.
std::vector<Profile> ProfilesFromEnvironment();

// Port text of a port code as the program shows it ("USB", "COM3", "COM4 (RS485)").
QString PortText(int16_t portCode);

} // namespace devlink::sim
