// Which features each part of the extension port offers, the list entries, the RS232 conflicts, the pulser's
// send order and checks, and the RS232 settings.
#include "extension_port/ExtPortFeatures.h"
#include "core/Rs232Rates.h"

#include <gtest/gtest.h>

using namespace extension_port;

namespace {
// Checks the rules behind the extension port setup as plain functions, without a window or a
// device. PartMasks yields one 16-bit mask per part, in which bit n stands for feature code n. The
// list functions turn such a mask into entries and translate between an entry's position and its
// code, and Choose judges a choice against the texts shown at parts A, B and C. The remaining
// tests cover the order in which pulser values are sent, the limits of typed values and the
// packing of the RS232 settings.
constexpr int16_t kTolv = 1, kDalv = 3, kFesk = 4;
using Masks = std::array<uint16_t, kParts>;
} // namespace

TEST(ExtPortMasks, EditionsFirmwareAndCapabilitiesNarrowTheDefaults) {
    struct Case {
        const char* what;
        MaskInputs in;
        Masks expected;
    };
    // Six zero masks from the analyser. The rows below firmware 0x2003 still expect features, so
    // there the analyser's masks have no say.
    const std::array<int16_t, 6> none{};
    // 0x13 has bits 0, 1 and 4 set, so it offers codes 0, 1 and 4. The fourth input's 0x08 adds
    // the fast trigger, bit 15 of part F: 0x0007 becomes 0x8007. In the first 0x2003 row part B's
    // 0x00FF is cut to 0xF3 by the defaults, and part F gains bit 15 although the analyser's
    // 0x0E41 lacks it. In the last row 0x8E47 loses that bit because 0x08 is not set.
    const Case cases[] = {
        {"other edition 0x1700", {0x1700, kTolv, 0x7F, 0, none}, {0x31, 0x13, 0x3F, 0x13, 0x0F, 0x0007}},
        {"other edition with the fast trigger",
         {0x1700, kTolv, 0x7F, 0x08, none},
         {0x31, 0x13, 0x3F, 0x13, 0x0F, 0x8007}},
        {"Dalv 0x1700", {0x1700, kDalv, 0x7F, 0x08, none}, {0x31, 0x13, 0x0F, 0x03, 0x0F, 0x8E41}},
        {"Dalv without signal passing",
         {0x1700, kDalv, 0x3F, 0, none},
         {0x31, 0x03, 0x0F, 0x03, 0x0F, 0x0E41}},
        {"Fesk 0x2002", {0x2002, kFesk, 0x7F, 0x08, none}, {0x31, 0xF3, 0x0F, 0x73, 0x0F, 0x8E41}},
        // 0x1304: E only "off", no pulsers on B and D, no counter 2 on C, no counter 3 on F.
        {"other edition 0x1304", {0x1304, kTolv, 0x3F, 0, none}, {0x31, 0x11, 0x31, 0x11, 0x01, 0x0007}},
        {"other edition 0x1305", {0x1305, kTolv, 0x3F, 0, none}, {0x31, 0x13, 0x33, 0x13, 0x03, 0x0007}},
        {"Fesk 0x1304", {0x1304, kFesk, 0x7F, 0, none}, {0x31, 0xF0 | 1, 0x01, 0x71, 0x01, 0x0041}},
        // 0x16FF and 0x1700 differ in the triggers and inputs of C and E and trigger 3 and input 3 of F.
        {"Fesk 0x16FF", {0x16FF, kFesk, 0x7F, 0, none}, {0x31, 0xF3, 0x03, 0x73, 0x03, 0x0241}},
        {"Fesk 0x1700", {0x1700, kFesk, 0x7F, 0, none}, {0x31, 0xF3, 0x0F, 0x73, 0x0F, 0x0E41}},
        // Parts without their capability bit offer only "off"; F keeps the fast trigger.
        {"capabilities 0x01", {0x1700, kTolv, 0x01, 0x08, none}, {0x31, 0x01, 0x01, 0x01, 0x01, 0x8001}},
        {"capabilities 0x01 without fast trigger",
         {0x1700, kTolv, 0x01, 0, none},
         {0x31, 0x01, 0x01, 0x01, 0x01, 0x0001}},
        // From 0x2003 the analyser's masks decide, inside the defaults.
        {"0x2003 with the analyser's masks",
         {0x2003, kTolv, 0x7F, 0x08, {0x0011, 0x00FF, 0x0007, 0x0013, 0x0003, 0x0E41}},
         {0x11, 0xF3, 0x07, 0x13, 0x03, 0x8E41}},
        {"0x2003 without fast trigger",
         {0x2003, kTolv, 0x7F, 0, {0x0031, 0x00F3, 0x003F, 0x0073, 0x000F, int16_t(0x8E47)}},
         {0x31, 0xF3, 0x3F, 0x73, 0x0F, 0x0E47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Masks m = PartMasks(c.in);
        for (int p = 0; p < kParts; ++p)
            EXPECT_EQ(m[size_t(p)], c.expected[size_t(p)]) << "part " << char('A' + p);
    }
}

TEST(ExtPortMasks, ListIndexAndCodeFollowTheMasksSetBits) {
    const uint16_t mask = 0x8E41; // 0, 6, 9, 10, 11, 15
    // The index is the number of set bits below the code. Code 7 is not in the mask and gets 2,
    // for bits 0 and 6; code 12 gets 5, the position of 15.
    const struct {
        int code;
        int16_t index;
    } toIndex[] = {{0, 0}, {6, 1}, {9, 2}, {15, 5}, {7, 2}, {12, 5}};
    for (const auto& c : toIndex)
        EXPECT_EQ(FeatureToListIndex(mask, c.code), c.index) << c.code;
    // Positions outside the list are clamped: -1, no selection, gives the first code, and 6 or 40
    // gives the last, 15.
    const struct {
        int index;
        uint8_t code;
    } toCode[] = {{-1, 0}, {0, 0}, {1, 6}, {2, 9}, {5, 15}, {6, 15}, {40, 15}};
    for (const auto& c : toCode)
        EXPECT_EQ(ListIndexToFeature(mask, c.index), c.code) << c.index;
}

TEST(ExtPortLists, EntriesFollowTheMaskAndKeepTheCurrentCode) {
    // Mask 0x13 gives three entries for codes 0, 1 and 4, so code 4 sits at position 2. Position
    // and code differ wherever the mask has gaps.
    const PartList b = BuildPartList(B, 0x13, 4, kTolv);
    EXPECT_EQ(b.texts, QStringList({"off", "Pulser 2 (common start)", "RS232 (TX)"}));
    EXPECT_EQ(b.selected, 2);
    EXPECT_TRUE(b.enabled);
    // The same code 4 on part B has another name on this edition, which matters for the conflicts
    // below.
    EXPECT_EQ(BuildPartList(B, 0x13, 4, kDalv).texts.last(), "Signal passing");
    // The analyser runs B as a separate-start pulser, which the list never offers: it keeps its own entry,
    // so OK sends code 2 back instead of switching the pulser to something else.
    const PartList kept = BuildPartList(B, 0x13, 2, kTolv);
    // The kept entry goes in at its place in code order, between 1 and 4, not at the end.
    EXPECT_EQ(kept.texts,
              QStringList({"off", "Pulser 2 (common start)", "Pulser 2 (separate start)", "RS232 (TX)"}));
    EXPECT_EQ(kept.codes[size_t(kept.selected)], 2);
    const PartList c = BuildPartList(C, 0x3F, 5, kTolv);
    EXPECT_EQ(c.texts.last(), "RS232 (RX,  with data buffering)");
    const PartList off = BuildPartList(E, 0x01, 0, kTolv);
    EXPECT_EQ(off.texts, QStringList({"off"}));
    EXPECT_FALSE(off.enabled);
    // A part that offers only "off" while the analyser runs it as a trigger: the disabled list shows the
    // trigger, so that OK sends it back.
    const PartList fixed = BuildPartList(E, 0x01, 2, kTolv);
    EXPECT_EQ(fixed.texts, QStringList({"off", "Trigger 1"}));
    EXPECT_EQ(fixed.codes[size_t(fixed.selected)], 2);
    EXPECT_FALSE(fixed.enabled);
    EXPECT_EQ(BuildPartList(F, 0x8E41, 15, kFesk).texts.last(), "Fast trigger");
}

TEST(ExtPortLists, ChoicesSetTheConfigureButtonAndUndoRs232Conflicts) {
    // Conflicts are judged by the texts the three lists show, so these have to match the entries'
    // wording exactly.
    const QString off = QStringLiteral("off"), rxtx = QStringLiteral("RS232 (TX/RX)"),
                  rx = QStringLiteral("RS232 (RX)"), tx = QStringLiteral("RS232 (TX)");
    const QString partBC = QStringLiteral("The clicked feature conflicts with the feature at part B or C!");
    const QString partA = QStringLiteral("The clicked feature conflicts with the feature at part A!");
    struct Case {
        int part;
        uint8_t code;
        int16_t edition, firmware;
        QString a, b, c;
        // No value means the button stays as it is, which goes with a choice that is undone.
        std::optional<bool> enabled;
        QString message;
    };
    // RS232 on part A excludes RS232 on B and C, and the message names the other side. Part B's
    // code 4 is free of this on the Dalv, where it means signal passing and has nothing to
    // configure. The Fesk's fast trigger can be configured from firmware 0x2001 on.
    const Case cases[] = {
        {A, 0, kTolv, 0x2003, off, off, off, false, {}},
        {A, 4, kTolv, 0x2003, rxtx, off, off, true, {}},
        {A, 4, kTolv, 0x2003, rxtx, off, rx, std::nullopt, partBC},
        {A, 5, kTolv, 0x2003, rxtx, tx, off, std::nullopt, partBC},
        {B, 4, kTolv, 0x2003, rxtx, tx, off, std::nullopt, partA},
        {B, 4, kTolv, 0x2003, off, tx, off, true, {}},
        {B, 4, kDalv, 0x2003, rxtx, QStringLiteral("Signal passing"), off, false, {}},
        {B, 5, kTolv, 0x2003, off, off, off, true, {}},
        {C, 4, kTolv, 0x2003, rxtx, off, rx, std::nullopt, partA},
        {C, 2, kTolv, 0x2003, rxtx, off, off, true, {}},
        {D, 6, kTolv, 0x2003, off, off, off, true, {}},
        {E, 0, kTolv, 0x2003, off, off, off, false, {}},
        {F, 2, kTolv, 0x2003, off, off, off, false, {}},
        {F, 9, kTolv, 0x2003, off, off, off, true, {}},
        {F, 15, kFesk, 0x2001, off, off, off, true, {}},
        {F, 15, kFesk, 0x2000, off, off, off, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << char('A' + c.part) << " code " << int(c.code));
        const ChoiceOutcome out = Choose(c.part, c.code, c.edition, c.firmware, c.a, c.b, c.c);
        EXPECT_EQ(out.configureEnabled, c.enabled);
        EXPECT_EQ(out.undo, !c.message.isEmpty());
        EXPECT_EQ(out.message, c.message);
    }
}

TEST(ExtPortPulser, PeriodStaysAboveWidthAtEveryStep) {
    using S = PulserStep;
    // From 2000 / 800 to 500 / 100 the width goes first, since a period of 500 would fall below
    // the old width of 800. To 4000 / 3000 the period goes first, since a width of 3000 would
    // exceed the old period. A value that does not change is not sent.
    struct Case {
        uint32_t period, width;
        std::vector<PulserStep> steps;
    };
    // The analyser holds period 2000 and width 800.
    const Case cases[] = {
        {1000, 600, {S{true, 1000}, S{false, 600}}},
        {500, 100, {S{false, 100}, S{true, 500}}},
        {2000, 800, {}},
        {2000, 900, {S{false, 900}}},
        {4000, 3000, {S{true, 4000}, S{false, 3000}}},
        {800, 100, {S{false, 100}, S{true, 800}}}, // 800 is not above the old width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << "/" << c.width);
        EXPECT_EQ(PulserSendOrder(2000, 800, c.period, c.width), c.steps);
    }
    const PulserRef b = PulserOf(B, kTolv), bFesk = PulserOf(B, kFesk), d = PulserOf(D, kTolv),
                    f = PulserOf(F, kTolv);
    EXPECT_EQ(b.nPulser, 2);
    EXPECT_EQ(bFesk.nPulser, 1);
    EXPECT_EQ(b.line, 1);
    EXPECT_EQ(d.line, 3);
    EXPECT_EQ(d.polarityBit, 0x08);
    EXPECT_EQ(f.line, 5);
    EXPECT_EQ(f.polarityBit, 0x20);
}

TEST(ExtPortPulser, EntriesAreCheckedAsNumbers) {
    struct Case {
        const char* text;
        bool micro;
        bool period, width;
    };
    // A period runs from 2 to 4294967295 and a width from 1 to one less, so that a longer period
    // always remains possible. In the coarser unit the entry counts a thousandfold: 4294967 still
    // fits 32 bits, 4294968 does not.
    const Case cases[] = {
        {"4294967295", false, true, false},
        {"4294967294", false, true, true},
        {"4294967296", false, false, false},
        {"1", false, false, true},
        {"2", false, true, true},
        {"0", false, false, false},
        {"0000000000", false, false, false}, // ten characters, yet the value 0
        {"0000000002", false, true, true},
        {"", false, false, false},
        {"12a", false, false, false},
        {"4294967", true, true, false},
        {"4294966", true, true, true},
        {"4294968", true, false, false},
        {"99999999999999999999", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PeriodValid(QString::fromLatin1(c.text), c.micro), c.period) << c.text;
        EXPECT_EQ(WidthValid(QString::fromLatin1(c.text), c.micro), c.width) << c.text;
    }
    const PulserNote equal = CheckPulser("100", "100", true, true);
    EXPECT_TRUE(equal.shown);
    EXPECT_TRUE(equal.error);
    EXPECT_FALSE(equal.okEnabled);
    const PulserNote below = CheckPulser("100", "99", true, true);
    EXPECT_FALSE(below.error);
    EXPECT_TRUE(below.okEnabled);
    EXPECT_FALSE(CheckPulser("100", "0", true, false).okEnabled)
        << "a width of 0 is red even below the period";
    // With an empty period there is nothing to compare, so no note shows.
    EXPECT_FALSE(CheckPulser("", "5", false, true).shown);
}

TEST(ExtPortRs232, RatesAndFormats) {
    EXPECT_EQ(BaudIndexOfDivisor(1302), 5);
    EXPECT_EQ(core::kRs232BaudRates[size_t(BaudIndexOfDivisor(1302))].rate, 4800);
    // 1234 and 1302 share index 5, so a divisor need not match a table entry exactly.
    EXPECT_EQ(BaudIndexOfDivisor(1234), 5);
    EXPECT_EQ(BaudIndexOfDivisor(56818), 0);
    EXPECT_EQ(BaudIndexOfDivisor(2), 16);
    struct Case {
        int16_t format;
        int word, parity, stop;
    };
    // Bits 0 and 1 hold the word length, bit 2 the longer stop and bits 3 and 4 the parity. 0x1B
    // is 11011 in binary: word 3, parity 2, stop 0. Bit 2 reads as 1.5 stop bits (choice 1) with
    // word length 0 and as 2 stop bits (choice 2) with word length 3.
    const Case cases[] = {
        {0x04, 0, 0, 1}, {0x07, 3, 0, 2}, {0x03, 3, 0, 0}, {0x1B, 3, 2, 0}, {0x0A, 2, 1, 0}};
    for (const Case& c : cases) {
        const Rs232Choices ch = ChoicesOfFormat(c.format);
        EXPECT_EQ(ch.wordLength, c.word) << c.format;
        EXPECT_EQ(ch.parity, c.parity) << c.format;
        EXPECT_EQ(ch.stopBits, c.stop) << c.format;
    }
    EXPECT_EQ(FormatOfChoices({3, 0, 1}), 0x07) << "1.5 stop bits with 8-bit words send as 2";
    EXPECT_EQ(FormatOfChoices({3, 0, 2}), 0x07);
    // Parity choice 2 sets both parity bits, giving 0x18; choice 1 sets just 0x08.
    EXPECT_EQ(FormatOfChoices({0, 2, 0}), 0x18);
    EXPECT_EQ(FormatOfChoices({0, 1, 0}), 0x08);
    EXPECT_EQ(FormatOfChoices({0, 0, 0}), 0x00);
}
