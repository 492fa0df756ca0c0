/*
 * Checks the texts, visibility and battery picture that ComposeStatusbar derives from a spectrum
 * record and a few inputs of the program. The fixture starts from a ZEF of the Ristel edition with
 * a power module, for which the six panels are shown. Tests change single fields and compose
 * again, so within a test earlier changes stay in force unless they are set back.
 */
#include "main_window/StatusbarText.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

using core::SpectrumRecord;
using main_window::ComposeStatusbar;
using main_window::StatusbarInputs;
namespace feature = devlink::feature;

class StatusbarTextTest : public ::testing::Test {
protected:
    StatusbarTextTest() {
        // The inputs only point to the record, so a later change to s shows in the next call
        // without being handed over again.
        in.spectrum = &s;
        in.sPortName = QStringLiteral("USB");
        s.nMcaModel = devlink::model::Zef;
        s.tMcaStateZef.nEdition = devlink::edition::Ristel;
        s.tMcaStateZef.nSerialNumber = 77;
        s.tMcaStateZef.lFeatureFlags = static_cast<int32_t>(feature::PowerModule);
        s.tMcaState.nMcsInputType = devlink::mcsinput::InputRate;
        s.tMcaState.nBatteryCapacity = 85;
    }
    std::array<bool, 6> Visible() const { return ComposeStatusbar(in).visible; }
    // Panels are counted from 1 and the array from 0. A panel without a text gives "-", which
    // keeps it apart from one whose text is empty.
    QString Text(int panel) const {
        return ComposeStatusbar(in).text[static_cast<size_t>(panel - 1)].value_or("-");
    }

    SpectrumRecord s;
    StatusbarInputs in;
};

TEST_F(StatusbarTextTest, AnalyserPanelNamesModelEditionSerialAndLink) {
    EXPECT_EQ(Text(1), "MCA-ZEFRistel#77 via USB");
    struct Case {
        int16_t edition;
        // Serial number in the general state record. It only helps to choose the edition name; the
        // number printed is the 77 of the ZEF record.
        uint16_t stateSerial;
        const char* text;
    };
    // Edition 1 goes by two names, parted by this serial number: 2910 still reads Sorn, 2911 reads
    // Tolv. Editions 4 and 0 get no name at all.
    for (const Case& c : {Case{1, 2910, "MCA-ZEFSorn#77 via USB"}, Case{1, 2911, "MCA-ZEFTolv#77 via USB"},
                          // Compared as a signed number: a serial number above 32767 reads as Sorn.
                          Case{1, 40000, "MCA-ZEFSorn#77 via USB"}, Case{3, 0, "MCA-ZEFDalv#77 via USB"},
                          Case{4, 0, "MCA-ZEF#77 via USB"}, Case{0, 0, "MCA-ZEF#77 via USB"}}) {
        s.tMcaStateZef.nEdition = c.edition;
        s.tMcaState.nSerialNumber = c.stateSerial;
        EXPECT_EQ(Text(1), c.text) << c.edition << " " << c.stateSerial;
    }
    // The edition is still 0 from the last case, so no name appears; the ZEF serial number is
    // printed with its sign.
    s.tMcaStateZef.nSerialNumber = -2;
    EXPECT_EQ(Text(1), "MCA-ZEF#-2 via USB");

    // A KIB takes its printed number from the general state record, where the ZEF used its own.
    s.nMcaModel = devlink::model::Kib;
    s.tMcaState.nSerialNumber = 1234;
    in.sPortName = QStringLiteral("COM1");
    EXPECT_EQ(Text(1), "MCA-KIB#1234 via COM1");
    in.bAdditionalDeviceConnected = true;
    in.sAdditionalDevicePort = QStringLiteral("COM2");
    EXPECT_EQ(Text(1), "MCA-KIB#1234 via COM1 / TARSO on COM2");
}

TEST_F(StatusbarTextTest, EthernetShowsTheAddressInAnyLetterCase) {
    const uint8_t ip[4] = {192, 168, 0, 250};
    std::copy(ip, ip + 4, s.tMcaStateZef.byIpAddress);
    // The last name shows that the word may stand anywhere in the port name, not only make up the
    // whole of it.
    for (const char* port : {"Ethernet", "ethernet", "via ETHERNET link"}) {
        in.sPortName = QString::fromLatin1(port);
        EXPECT_EQ(Text(1), "MCA-ZEFRistel#77 via 192.168.0.250") << port;
    }
}

TEST_F(StatusbarTextTest, PanelsShownByModelAndFeatures) {
    using V = std::array<bool, 6>;
    EXPECT_EQ(Visible(), (V{true, true, true, true, true, true}));
    // Without the power module: no high voltage, no battery.
    s.tMcaStateZef.lFeatureFlags = 0;
    EXPECT_EQ(Visible(), (V{true, false, false, false, true, true}));
    // A hidden panel has no text at all rather than an empty one.
    EXPECT_FALSE(ComposeStatusbar(in).text[1].has_value());
    // The Dalv edition has the high voltage but no battery.
    s.tMcaStateZef.lFeatureFlags = static_cast<int32_t>(feature::PowerModule);
    s.tMcaStateZef.nEdition = devlink::edition::Dalv;
    EXPECT_EQ(Visible(), (V{true, true, false, false, true, true}));
    // External TTL input: no stabilisation.
    s.tMcaState.nMcsInputType = devlink::mcsinput::ExternalTtl;
    EXPECT_EQ(Visible(), (V{true, true, false, false, false, true}));
    // A KIB shows voltage and battery whatever its records say of a ZEF.
    s.nMcaModel = devlink::model::Kib;
    // Clears the power module flag, which would hide voltage and battery on a ZEF. The
    // stabilisation panel stays hidden although the ZEF above showed it with this same input type.
    s.tMcaStateZef.lFeatureFlags = 0;
    s.tMcaState.nMcsInputType = devlink::mcsinput::InputRate;
    EXPECT_EQ(Visible(), (V{true, true, true, true, false, true}));
}

TEST_F(StatusbarTextTest, HighVoltageShowsTheSetValueWhenCloseToTheMeasuredOne) {
    EXPECT_EQ(Text(2), "HV off");
    s.tMcaState.nHighVoltage = 1200;
    // A difference of up to 2 V shows the set value: 1202 and 1198 read as 1200. From 3 V on the
    // measured value appears, as with 1203 and 1197.
    for (const auto& [measured, text] :
         std::vector<std::pair<int32_t, const char*>>{{1202, "HV = + 1200 V"},
                                                      {1198, "HV = + 1200 V"},
                                                      {1203, "HV = + 1203 V"},
                                                      {1197, "HV = + 1197 V"}}) {
        s.tMcaPower.lHighVoltage = measured;
        EXPECT_EQ(Text(2), text) << measured;
    }
    s.tMcaState.nHighVoltage = 950;
    s.tMcaPower.lHighVoltage = 950;
    s.tMcaState.nHvPolarity = 1;
    EXPECT_EQ(Text(2), "HV = - 950 V");
}

TEST_F(StatusbarTextTest, BatteryTextAndPicture) {
    EXPECT_EQ(Text(3), "Battery = 85 %");
    struct Case {
        bool usb;
        int16_t edition;
        int32_t charge;
        int32_t battery;
        int16_t capacity;
        int picture;
    };
    // On USB, no charge current gives picture 1, a charge below the battery current 2 and one
    // above it 3. Otherwise 4 to 7 apply. With no current flowing, edition 2 goes by capacity: 99
    // gives 4, 100 gives 5. Edition 1 goes by charge current instead: 19 gives 4 even at 100 %, 20
    // gives 5 even at 99 %. Against a battery current of 50, a smaller charge gives 6 and a larger
    // one 7.
    for (const Case& c :
         {Case{true, 1, 0, 0, 99, 1}, Case{true, 1, 100, 200, 50, 2}, Case{true, 1, 300, 200, 50, 3},
          Case{false, 2, 0, 0, 99, 4}, Case{false, 2, 0, 0, 100, 5}, Case{false, 2, 10, 50, 60, 6},
          Case{false, 2, 80, 50, 60, 7}, Case{false, 1, 19, 0, 100, 4}, Case{false, 1, 20, 0, 99, 5},
          Case{false, 1, 30, 50, 60, 6}, Case{false, 1, 60, 50, 60, 7}}) {
        in.bUsbLink = c.usb;
        in.bUsbChargerOn = c.usb;
        s.tMcaStateZef.nEdition = c.edition;
        s.tMcaPower.lChargeCurrent = c.charge;
        s.tMcaPower.lBatteryCurrent = c.battery;
        s.tMcaState.nBatteryCapacity = c.capacity;
        EXPECT_EQ(ComposeStatusbar(in).picture, c.picture)
            << c.usb << " edition " << c.edition << " I=" << c.charge << " B=" << c.battery
            << " C=" << c.capacity;
    }
    // USB charging counts only on a USB link.
    in.bUsbLink = false;
    // The charger flag is now set without the link, a pair the loop does not try. The result is 4,
    // as for edition 1 with a charge current under 20, and not the 1 of a USB link.
    in.bUsbChargerOn = true;
    s.tMcaStateZef.nEdition = 1;
    s.tMcaPower.lChargeCurrent = 0;
    EXPECT_EQ(ComposeStatusbar(in).picture, 4);
}

TEST_F(StatusbarTextTest, Stabilisation) {
    EXPECT_EQ(Text(5), "Stabilization off");
    s.tMcaState.nStabCentroid = 500;
    EXPECT_EQ(Text(5), "Stabilization on");
    s.tMcaState.nStabStatus = 3;
    EXPECT_EQ(Text(5), "Stabilization Error");
    s.tMcaState.nStabStatus = 1;
    // Each sign has its own full scale, 9104 upwards and 11142 downwards. So 455 is 4.998 %,
    // rounded to 5, and -334 is -2.998 %, rounded to -3. The step shows the counter's last four
    // digits without leading zeros: 123456 becomes 3456 and 10000 becomes 0.
    for (const auto& [offset, counter, text] :
         std::vector<std::tuple<int32_t, int32_t, const char*>>{{455, 123, "Stab. = 5%  Step = 123"},
                                                                {-334, 17, "Stab. = -3%  Step = 17"},
                                                                {-11142, 0, "Stab. = -100%  Step = 0"},
                                                                {9104, 123456, "Stab. = 100%  Step = 3456"},
                                                                {0, 10000, "Stab. = 0%  Step = 0"}}) {
        s.tMcaSystemData.lStabOffset = offset;
        s.tMcaSystemData.lStabCounter = counter;
        EXPECT_EQ(Text(5), text) << offset;
    }
}

TEST_F(StatusbarTextTest, RepeatAndAutosave) {
    EXPECT_EQ(Text(6), "");
    in.bAutosaveOn = true;
    EXPECT_EQ(Text(6), "Spectrum will be autosaved.");
    s.tMcaState.nSweeps = 10;
    s.tMcaState.nCurrentSweep = 3;
    // Autosave stays on from here, so the cases below also show that a repeat mode's text takes
    // precedence over the autosave text.
    in.lSweepsDone = 0;
    // Modes 1 and 4 show the analyser's current sweep, 3; mode 100 shows the program's own count,
    // lSweepsDone, which is 0.
    for (const auto& [mode, text] : std::vector<std::pair<int16_t, const char*>>{
             {1, "Sweep 3 of 10 by FW1"}, {4, "Sweep 3 of 10 by FW4"}, {100, "Sweep 0 of 10 by APP"}}) {
        in.nRepeatMode = mode;
        EXPECT_EQ(Text(6), text);
    }
    // Unsigned sweep numbers.
    s.tMcaState.nSweeps = 40000;
    s.tMcaState.nCurrentSweep = -1;
    in.nRepeatMode = 1;
    EXPECT_EQ(Text(6), "Sweep 65535 of 40000 by FW1");
    // A sweep total of 0 means repeating without end, so the text drops both numbers.
    s.tMcaState.nSweeps = 0;
    for (const auto& [mode, text] :
         std::vector<std::pair<int16_t, const char*>>{{1, "Infinite repeat mode by FW1"},
                                                      {4, "Infinite repeat mode by FW4"},
                                                      {100, "Infinite repeat mode by APP"}}) {
        in.nRepeatMode = mode;
        EXPECT_EQ(Text(6), text);
    }
}

} // namespace
