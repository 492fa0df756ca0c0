/*
 * Checks which function keys are enabled in a given state of the program, and which action a
 * queued key number stands for. The rows of the table start from one idle state, change a few of
 * its fields and give the complete set of keys expected, written as F numbers and turned into
 * bits. The rows share no state, since the inputs are copied and the mask is a return value. The
 * tests after the table cover F12 and the numbering of queued keys, in which the Ctrl keys follow
 * the plain ones.
 */
#include "keyboard/FunctionKeys.h"
#include "tests/support/ParamNames.h"

#include <gtest/gtest.h>

#include <initializer_list>

using keyboard::FunctionKeyBarInputs;
using keyboard::FunctionKeyMask;
using keyboard::KeyAction;

namespace {

// Takes F numbers from 1, while the mask and KeyEnabled count from 0: F12 is bit 11. A number
// above 16 would be lost in the cast to 16 bits.
uint16_t Keys(std::initializer_list<int> keys) {
    uint16_t mask = 0;
    for (int k : keys)
        mask |= static_cast<uint16_t>(1u << (k - 1));
    return mask;
}

// An idle amplitude-spectrum view of 4096 channels showing all of them, online.
FunctionKeyBarInputs Idle() {
    FunctionKeyBarInputs in;
    in.online = true;
    // Presentation 1 is the accepted amplitude spectrum; the rows below use 0 for the MCS view and
    // 3 for the rejected spectrum.
    in.presentation = 1;
    in.mcsInputType = 1;
    in.channels = 4096;
    // The diagram has 512 columns, and 512 x 8 = 4096 shows the whole spectrum. So F7 can expand
    // it but F8 has nothing to go back to.
    in.channelsPerColumn = 8.0f;
    return in;
}

// One row of the table: a state and the exact mask it must give. The name says which rule the row
// is about and appears in the failure message.
struct MaskCase {
    const char* name;
    FunctionKeyBarInputs in;
    uint16_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MaskCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

// The inputs come by value, so a change in one row cannot leak into another. The plain function
// pointer accepts only lambdas without captures.
FunctionKeyBarInputs With(FunctionKeyBarInputs in, void (*change)(FunctionKeyBarInputs&)) {
    change(in);
    return in;
}

class FunctionKeyMaskTable : public ::testing::TestWithParam<MaskCase> {};

// Compares the whole mask, so a key enabled by mistake fails the row just as a missing one does.
TEST_P(FunctionKeyMaskTable, EnablesExactlyTheKeysTheStateAllows) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(FunctionKeyMask(c.in), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    States, FunctionKeyMaskTable,
    ::testing::Values(
        MaskCase{"idle online: help, acquire, presentation, start, save, scale, expand", Idle(),
                 Keys({1, 2, 3, 4, 5, 6, 7})},
        MaskCase{"offline: F2 and F4 refused",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.online = false; }), Keys({1, 3, 5, 6, 7})},
        MaskCase{"external TTL input: no presentation key",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.mcsInputType = 0; }), Keys({1, 2, 4, 5, 6, 7})},
        MaskCase{"measuring on the acquire screen: F4 stops",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.acquiring = true; }),
                 Keys({1, 2, 3, 4, 5, 6, 7})},
        MaskCase{"measuring on the evaluation screen: F4 refused",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // Both fields are needed to lose F4: the row above measures on the
                          // acquire screen and keeps it as the stop key.
                          i.acquiring = true;
                          i.evaluationScreen = true;
                      }),
                 Keys({1, 2, 3, 5, 6, 7})},
        MaskCase{"trend on while idle: F10",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.trendAnalysisOn = true; }),
                 Keys({1, 2, 3, 4, 5, 6, 7, 10})},
        MaskCase{"trend on while measuring: no F10",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // The same trend setting as in the row before; the running measurement
                          // alone takes F10 away.
                          i.trendAnalysisOn = true;
                          i.acquiring = true;
                      }),
                 Keys({1, 2, 3, 4, 5, 6, 7})},
        MaskCase{"MCS view with the neutron trace on the evaluation screen: F11",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // F7 is missing because of the 128 channels, not because of the MCS
                          // view. F4 stays, as the evaluation screen refuses it only during a
                          // measurement.
                          i.presentation = 0;
                          i.additionalSpectrum = true;
                          i.evaluationScreen = true;
                          i.channels = 128;
                      }),
                 Keys({1, 2, 3, 4, 5, 6, 11})},
        MaskCase{"analyser's own repeat: only F4",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // The energy slope would enable F9 in the idle state; it is set here to
                          // show that the repeat mode overrides it.
                          i.activeRepeatMode = 1;
                          i.energySlope = 1.0f;
                      }),
                 Keys({4})},
        MaskCase{"analyser's repeat mode 4: only F4",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.activeRepeatMode = 4; }), Keys({4})},
        MaskCase{"program's repeat: help, presentation, stop, scale and zoom",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.activeRepeatMode = 100; }),
                 Keys({1, 3, 4, 6, 7})},
        MaskCase{"128 channels: no zoom keys",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // 512 columns x 0.25 = 128 channels, so the finest level already shows
                          // the whole spectrum and there is no step in either direction.
                          i.channels = 128;
                          i.channelsPerColumn = 0.25f;
                      }),
                 Keys({1, 2, 3, 4, 5, 6})},
        MaskCase{"expanded once: both zoom keys",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.channelsPerColumn = 4.0f; }),
                 Keys({1, 2, 3, 4, 5, 6, 7, 8})},
        MaskCase{"finest zoom: only F8",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.channelsPerColumn = 0.25f; }),
                 Keys({1, 2, 3, 4, 5, 6, 8})},
        MaskCase{"calibrated accepted amplitude spectrum: F9",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.energySlope = 0.5f; }),
                 Keys({1, 2, 3, 4, 5, 6, 7, 9})},
        MaskCase{"calibrated rejected amplitude spectrum: no F9",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // F9 needs the calibration and the right view together. With the same
                          // slope, presentation 1 has the key and presentation 3 does not.
                          i.energySlope = 0.5f;
                          i.presentation = 3;
                      }),
                 Keys({1, 2, 3, 4, 5, 6, 7})},
        MaskCase{"Ctrl idle online: restart",
                 With(Idle(), [](FunctionKeyBarInputs& i) { i.ctrlHeld = true; }), Keys({4})},
        MaskCase{"Ctrl offline without rejected spectra: nothing",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // With Ctrl held the plain keys drop out altogether, even those such as
                          // F1 that work offline.
                          i.ctrlHeld = true;
                          i.online = false;
                      }),
                 0},
        MaskCase{"Ctrl offline with rejected spectra: Ctrl+F9",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // Ctrl+F9 uses the same bit as F9 and, unlike the restart, does not need
                          // the connection.
                          i.ctrlHeld = true;
                          i.online = false;
                          i.rejectedSpectrumOn = true;
                      }),
                 Keys({9})},
        MaskCase{"Ctrl on the evaluation screen of a measurement: no restart",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          i.ctrlHeld = true;
                          i.acquiring = true;
                          i.evaluationScreen = true;
                      }),
                 0},
        MaskCase{"Ctrl with a repeat mode set: no restart",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // This is the mode that is set, not the active one used in the rows
                          // above: it blocks the restart although no repeat is running.
                          i.ctrlHeld = true;
                          i.repeatMode = 100;
                      }),
                 0},
        MaskCase{"Ctrl on the MCS view counting the input rate: no rejected key",
                 With(Idle(),
                      [](FunctionKeyBarInputs& i) {
                          // Only Ctrl+F9 is lost in this view; the restart stays. The input type
                          // remains 1 from the idle state.
                          i.ctrlHeld = true;
                          i.rejectedSpectrumOn = true;
                          i.presentation = 0;
                      }),
                 Keys({4})}),
    testing_support::PrintedName());

// The inputs enable as many other keys as they can, first in the plain row and then with Ctrl, so
// that F12, index 11, is seen to stay off in both.
TEST(FunctionKeyMap, F12IsNeverEnabled) {
    FunctionKeyBarInputs in = Idle();
    in.trendAnalysisOn = true;
    in.energySlope = 1;
    in.channelsPerColumn = 2;
    EXPECT_FALSE(keyboard::KeyEnabled(FunctionKeyMask(in), 11));
    in.ctrlHeld = true;
    in.rejectedSpectrumOn = true;
    EXPECT_FALSE(keyboard::KeyEnabled(FunctionKeyMask(in), 11));
}

// Codes 1 to 12 are the plain keys and 13 to 24 the same keys with Ctrl, so Ctrl+F4 is 12 + 4 = 16
// and Ctrl+F9 is 21. A code within the range but without a function gives Unassigned, as 12 and 13
// do; 0 and 25 lie outside it and give None.
TEST(FunctionKeyMap, QueuedKeysRunTheirPlainOrCtrlAction) {
    EXPECT_EQ(keyboard::QueuedKeyAction(0), KeyAction::None);
    EXPECT_EQ(keyboard::QueuedKeyAction(1), KeyAction::Help);
    EXPECT_EQ(keyboard::QueuedKeyAction(4), KeyAction::StartStop);
    EXPECT_EQ(keyboard::QueuedKeyAction(10), KeyAction::Trend);
    EXPECT_EQ(keyboard::QueuedKeyAction(12), KeyAction::Unassigned);
    EXPECT_EQ(keyboard::QueuedKeyAction(16), KeyAction::Restart);
    EXPECT_EQ(keyboard::QueuedKeyAction(21), KeyAction::Rejected);
    EXPECT_EQ(keyboard::QueuedKeyAction(13), KeyAction::Unassigned);
    EXPECT_EQ(keyboard::QueuedKeyAction(25), KeyAction::None);
    // The way back starts from the index counted from 0: index 3 is F4, giving 3 + 1 = 4, and Ctrl
    // adds 12 to make 16.
    EXPECT_EQ(keyboard::QueuedKeyCode(3, false), 4);
    EXPECT_EQ(keyboard::QueuedKeyCode(3, true), 16);
}

} // namespace
