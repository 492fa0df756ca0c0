// The ROI rules of the main window: maximum ULD, marking limits and refusals, and the table edits with the
// user-data words that carry them into the analyser.
#include "keyboard/RoiRules.h"

#include <gtest/gtest.h>

#include <initializer_list>

using keyboard::RoiLimits;
using keyboard::RoiTable;
using keyboard::UserDataWrite;

namespace {

// Fills the slots in the order given without sorting or checking, so callers list the ROIs
// ascending and without overlap, as the rules expect them.
RoiTable Table(std::initializer_list<RoiLimits> rois) {
    RoiTable t;
    for (const RoiLimits& r : rois)
        t.limits[static_cast<size_t>(t.count++)] = r;
    return t;
}

// Sixteen ROIs of ten channels each, 100 apart: 100-109, 200-209, ...
RoiTable FullTable(int count = 16) {
    // Slot i begins at 100 * (i + 1): slot 0 holds 100-109 and slot 15 holds 1600-1609. Slots past
    // count stay at their defaults.
    RoiTable t;
    for (int i = 0; i < count; ++i)
        t.limits[static_cast<size_t>(i)] = {int16_t(100 * (i + 1)), int16_t(100 * (i + 1) + 9)};
    t.count = int16_t(count);
    return t;
}

// A ROI word: the end channel plus one in the high half, the begin channel in the low half.
int32_t Packed(int end, int begin) {
    // For channels 100 to 200 this is 201 * 65536 + 100 = 13172836. A valid ROI never packs to 0,
    // which leaves 0 free to mark the end of the table.
    return (end + 1) * 65536 + begin;
}

} // namespace

TEST(RoiRules, MaximumUldByModelAndView) {
    struct Case {
        int view;
        int16_t channels;
        bool kib;
        int16_t uld;
    };
    // On view 1 a KIB loses the top thirty-second of its range: 4096 channels give 4096 * 31 / 32
    // - 1 = 3967. In the other cases the limit is the last channel, channels - 1.
    for (const Case& c :
         {Case{1, 128, true, 123}, Case{1, 4096, true, 3967}, Case{1, 8192, true, 7935},
          Case{1, 4096, false, 4095}, Case{0, 4096, true, 4095}, Case{0, 1024, false, 1023}}) {
        EXPECT_EQ(keyboard::MaxUld(c.view, c.channels, c.kib), c.uld)
            << c.view << " " << c.channels << " " << c.kib;
    }
}

TEST(RoiRules, MarkingLimitsAreTheGapBetweenTheNeighbours) {
    const RoiTable t = Table({{100, 200}, {300, 400}});
    struct Case {
        int16_t anchor;
        int16_t lower;
        int16_t upper;
    };
    // Anchor 250 lies between the two ROIs, so the limits are 200 + 1 and 300 - 1. With no
    // neighbour below, the lower limit is 0; with none above, the upper one is the maximum ULD
    // passed in, 1023. The anchors 201 and 299 touch a neighbour and are still accepted.
    for (const Case& c : {Case{250, 201, 299}, Case{50, 0, 99}, Case{450, 401, 1023}, Case{201, 201, 299},
                          Case{299, 201, 299}}) {
        // The two -7 arguments are the limits held before the call. No case expects that value, so
        // a limit left unset would show.
        const auto start = keyboard::BeginMarking(t, c.anchor, 1023, true, -7, -7);
        EXPECT_EQ(start.lowerLimit, c.lower) << c.anchor;
        EXPECT_EQ(start.upperLimit, c.upper) << c.anchor;
        EXPECT_EQ(start.errors, (std::array<bool, 3>{false, false, false})) << c.anchor;
    }
    // Without ROIs the whole range up to the maximum ULD.
    const auto empty = keyboard::BeginMarking(RoiTable{}, 17, 3967, true, 5, 6);
    EXPECT_EQ(empty.lowerLimit, 0);
    EXPECT_EQ(empty.upperLimit, 3967);
}

TEST(RoiRules, RefusalsAndTheirPrecedence) {
    // Inside a ROI (ends included): refused, and the limits keep what they were.
    const RoiTable two = Table({{100, 200}, {300, 400}});
    for (const int16_t anchor : {100, 150, 200, 300}) {
        // The previous limits differ from each other, so a refusal that swapped or replaced them
        // would be noticed.
        const auto start = keyboard::BeginMarking(two, anchor, 1023, true, -7, 8);
        EXPECT_EQ(start.errors, (std::array<bool, 3>{false, false, true})) << anchor;
        EXPECT_EQ(start.lowerLimit, -7);
        EXPECT_EQ(start.upperLimit, 8);
    }
    // A KIB's 4096 channels: channel 3968 lies above the maximum ULD on the amplitude view only.
    EXPECT_EQ(keyboard::BeginMarking(RoiTable{}, 3968, 3967, true, 0, 0).errors,
              (std::array<bool, 3>{false, true, false}));
    // The false argument switches the ULD check off, and the same channel is then accepted.
    EXPECT_EQ(keyboard::BeginMarking(RoiTable{}, 3968, 3967, false, 0, 0).errors,
              (std::array<bool, 3>{false, false, false}));
    // A full view inside a ROI above the ULD: every reason is found, the full view is shown first.
    const auto all = keyboard::BeginMarking(FullTable(), 1605, 1600, true, 0, 0);
    // The flags stand for table full, above the ULD and inside a ROI, in that order. Channel 1605
    // lies in the sixteenth ROI, 1600-1609, and above the limit of 1600.
    EXPECT_EQ(all.errors, (std::array<bool, 3>{true, true, true}));

    struct Case {
        std::array<bool, 3> errors;
        int shown;
        int helpContext;
        const char* reason;
    };
    const Case cases[] = {
        {{false, false, false}, -1, 0, nullptr},
        {{true, true, true}, 0, 11001, "The maximum number of ROIs is already reached."},
        {{true, false, true}, 0, 11001, "The maximum number of ROIs is already reached."},
        {{false, true, true}, 1, 11002, "The new ROI would exceed the maximum ULD."},
        {{false, false, true}, 2, 11003, "The new ROI would overlap an existing ROI."},
    };
    for (const Case& c : cases) {
        // Gives the lowest flag that is set, or -1 for none. The order of the flags is thus the
        // precedence of the messages.
        const int shown = keyboard::FirstRefusal(c.errors);
        EXPECT_EQ(shown, c.shown);
        // There is no refusal text for -1, so the lookup must not be reached with it.
        if (shown < 0)
            continue;
        const keyboard::Refusal refusal = keyboard::RefusalFor(shown);
        EXPECT_EQ(refusal.text, QStringLiteral("Cannot set new ROI!\r\r") + QLatin1String(c.reason));
        EXPECT_EQ(refusal.helpContext, c.helpContext);
    }
}

TEST(RoiRules, InsertionKeepsTheTableSortedAndWritesFromTheTopDown) {
    struct Case {
        const char* what;
        RoiTable before;
        RoiLimits roi;
        int16_t base;
        std::vector<RoiLimits> after;
        std::vector<UserDataWrite> writes;
    };
    // Slot n is stored in word base + n. Inserting in front of two ROIs at base 16 first writes
    // the end word 16 + 3 = 19, then 18, 17 and 16. Going from the top down, each moved ROI is
    // copied to its new word before its old word is overwritten. In the "between" case slot 0 does
    // not change, so word 32 is not written.
    const Case cases[] = {
        {"first ROI", RoiTable{}, {100, 200}, 32, {{100, 200}}, {{33, 0}, {32, Packed(200, 100)}}},
        {"appended",
         Table({{100, 200}}),
         {300, 400},
         32,
         {{100, 200}, {300, 400}},
         {{34, 0}, {33, Packed(400, 300)}}},
        {"in front",
         Table({{100, 200}, {300, 400}}),
         {10, 50},
         16,
         {{10, 50}, {100, 200}, {300, 400}},
         {{19, 0}, {18, Packed(400, 300)}, {17, Packed(200, 100)}, {16, Packed(50, 10)}}},
        {"between",
         Table({{100, 200}, {300, 400}}),
         {250, 260},
         32,
         {{100, 200}, {250, 260}, {300, 400}},
         {{35, 0}, {34, Packed(400, 300)}, {33, Packed(260, 250)}}},
        {"channel 0", RoiTable{}, {0, 1}, 16, {{0, 1}}, {{17, 0}, {16, Packed(1, 0)}}},
    };
    for (const Case& c : cases) {
        const auto edit = keyboard::InsertRoi(c.before, c.roi, c.base, 4095);
        ASSERT_TRUE(edit) << c.what;
        EXPECT_EQ(edit->table.count, int16_t(c.after.size())) << c.what;
        // Slots past the new count are not compared.
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(edit->table.limits[i], c.after[i]) << c.what << " slot " << i;
        EXPECT_EQ(edit->writes, c.writes) << c.what;
    }
}

TEST(RoiRules, TheSixteenthRoiHasNoEndWordAndTheAmplitudeTableStaysInItsWords) {
    // 15 ROIs, a new first one: every slot moves, words 47 down to 32, no end word.
    const RoiTable fifteen = FullTable(15);
    const auto edit = keyboard::InsertRoi(fifteen, {10, 20}, 32, 4095);
    ASSERT_TRUE(edit);
    // An end word would be the seventeenth, word 48, outside the table's words 32 to 47. A full
    // table is therefore bounded by its count alone.
    ASSERT_EQ(edit->writes.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        // Write 0 belongs to slot 15 and word 47, write 15 to slot 0 and word 32.
        const int slot = 15 - int(i);
        EXPECT_EQ(edit->writes[i].word, 32 + slot);
        const RoiLimits& roi = edit->table.limits[size_t(slot)];
        EXPECT_EQ(edit->writes[i].value, Packed(roi.nEnd, roi.nBegin));
    }
    EXPECT_EQ(edit->table.count, 16);
    EXPECT_EQ(edit->table.limits[0], (RoiLimits{10, 20}));
    EXPECT_EQ(edit->table.limits[15], (RoiLimits{1500, 1509}));
    // Appended as the 16th: its word only.
    const auto last = keyboard::InsertRoi(fifteen, {1700, 1710}, 32, 4095);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->writes, (std::vector<UserDataWrite>{{47, Packed(1710, 1700)}}));
}

TEST(RoiRules, AnRoiThatBreaksARuleIsNotInserted) {
    const RoiTable two = Table({{100, 200}, {300, 400}});
    struct Case {
        const char* what;
        RoiTable table;
        RoiLimits roi;
    };
    // Each row breaks one rule. A ROI needs at least two channels, since 250-250 is refused, and
    // sharing a single end channel such as 200 already counts as overlap. The count of 99 must be
    // refused before it is used to reach a slot.
    const Case cases[] = {
        {"full view", FullTable(), {10, 20}},
        {"one channel", two, {250, 250}},
        {"reversed", two, {260, 250}},
        {"overlaps the end of a ROI", two, {200, 250}},
        {"overlaps the begin of a ROI", two, {250, 300}},
        {"covers a ROI", two, {50, 450}},
        {"beyond the maximum ULD", two, {500, 3968}},
        {"below channel 0", two, {-5, 50}},
        {"count beyond 16",
         [] {
             RoiTable t = FullTable();
             t.count = 99;
             return t;
         }(),
         {10, 20}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(keyboard::InsertRoi(c.table, c.roi, 32, 3967)) << c.what;
    // The accepted counterparts sit right on the limits: 201-299 fills the gap between its
    // neighbours completely, and 3967 is the maximum ULD itself.
    EXPECT_TRUE(keyboard::InsertRoi(two, {201, 299}, 32, 3967));
    EXPECT_TRUE(keyboard::InsertRoi(two, {3900, 3967}, 32, 3967));
}

TEST(RoiRules, DeletionMovesTheLaterSlotsUpAndEndsTheTable) {
    // Slot 0 of a full table: words 0 to 14 get the moved ROIs, word 15 the end.
    const RoiTable full = FullTable();
    const auto first = keyboard::DeleteRoi(full, 0, 16);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->writes.size(), 16u);
    for (int j = 0; j < 15; ++j) {
        EXPECT_EQ(first->table.limits[size_t(j)], full.limits[size_t(j + 1)]);
        // Word 16 + j receives the ROI from slot j + 1, so word 16 now holds 200-209. Deletion
        // writes upwards, the reverse of insertion, so that each ROI is copied down before its old
        // word is overwritten.
        EXPECT_EQ(first->writes[size_t(j)],
                  (UserDataWrite{int16_t(16 + j), Packed(100 * (j + 2) + 9, 100 * (j + 2))}));
    }
    // The table now ends at slot 15, and 16 + 15 = 31 is its word.
    EXPECT_EQ(first->writes[15], (UserDataWrite{31, 0}));
    EXPECT_EQ(first->table.count, 15);
    // The slot beyond the count keeps what it held.
    EXPECT_EQ(first->table.limits[15], full.limits[15]);

    // The last ROI: nothing moves, only the end word.
    const RoiTable two = Table({{100, 200}, {300, 400}});
    const auto last = keyboard::DeleteRoi(two, 1, 32);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->writes, (std::vector<UserDataWrite>{{33, 0}}));
    EXPECT_EQ(last->table.count, 1);
    EXPECT_EQ(last->table.limits[0], (RoiLimits{100, 200}));

    // Slot 2 equals the count and is the first one past the table; 16 and 99 lie past the array as
    // well.
    for (const int slot : {-1, 2, 16, 99})
        EXPECT_FALSE(keyboard::DeleteRoi(two, slot, 32)) << slot;
}

TEST(RoiRules, TheRoiUnderAChannel) {
    const RoiTable t = Table({{100, 100}, {200, 300}});
    struct Case {
        double channel;
        int slot;
    };
    // Both ends belong to a ROI, but the channel is not rounded: 100.5 and 99.75 miss the
    // one-channel ROI at 100, and 300.25 misses the second one.
    for (const Case& c : {Case{100, 0}, Case{100.5, -1}, Case{99.75, -1}, Case{200, 1}, Case{300, 1},
                          Case{300.25, -1}, Case{0, -1}}) {
        EXPECT_EQ(keyboard::RoiSlotAt(t, c.channel), c.slot) << c.channel;
    }
    RoiTable broken = t;
    // A negative count is treated as an empty table.
    broken.count = -3;
    EXPECT_EQ(keyboard::RoiSlotAt(broken, 100), -1);
    // Each view owns sixteen words, 16 to 31 for view 0 and 32 to 47 for view 1.
    EXPECT_EQ(keyboard::RoiWordBase(0), 16);
    EXPECT_EQ(keyboard::RoiWordBase(1), 32);
}
