/*
 * Checks the arithmetic behind the spectrum view: which channels are visible, how they map to 512
 * columns, and what the view keys do to zoom, presentation, scale mode and window caption.
 * Expanding and unexpanding change a view in place and report whether they did, so tests look at
 * both the result and the view. The remaining functions take the current values and return the
 * next ones. Hand-worked examples stand beside loops that walk through every zoom level and check
 * the same invariants after each step.
 */
#include "display/ViewArithmetic.h"

#include <gtest/gtest.h>

using namespace display;

TEST(ColumnLayout, FollowsChannelsPerColumnWithHalvesToEven) {
    struct Case {
        float cpp;
        // The expected values are pixels per channel, half of that, and the last column index, in
        // this order.
        ColumnLayout expected;
    };
    // At one or more channels per column, each column is a pixel wide and the last index is 511.
    // Below that a channel gets 1/cpp pixels: 0.125 gives 8, half 4, and 512/8 - 1 = 63.
    const Case cases[] = {
        {32.0f, {1, 0, 511}},    {1.0f, {1, 0, 511}},    {0.5f, {2, 1, 255}}, {0.25f, {4, 2, 127}},
        {0.125f, {8, 4, 63}},    {0.0625f, {16, 8, 31}}, {0.4f, {2, 1, 255}}, // 1/0.4 = 2.5 -> 2
        {0.2f, {5, 2, 101}},     // half of 5 is 2.5 -> 2; 512/5 - 1 = 101.4
        {1.0f / 3, {3, 2, 170}}, // half 1.5 -> 2; 169.67 -> 170
        {0.0f, {1, 0, 511}},     // no channels: nothing to divide by
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnLayoutFor(c.cpp), c.expected) << "cpp " << c.cpp;
    }
}

TEST(ViewRange, WholeSpectrumOfEveryChannelCount) {
    // The counter is an int because the final doubling reaches 32768, which an int16_t can't hold.
    for (int n = 64; n <= 16384; n *= 2) {
        const ViewRange v = WholeSpectrumView(static_cast<int16_t>(n));
        EXPECT_EQ(v.nFirstChannel, 0);
        EXPECT_EQ(v.nLastChannel, n - 1);
        EXPECT_FLOAT_EQ(v.fChannelsPerColumn, n / 512.0f);
        EXPECT_EQ(ColumnLayout(v.nPixelsPerChannel, v.nHalfPixelsPerChannel, v.nLastColumn),
                  ColumnLayoutFor(n / 512.0f));
    }
}

// Every expand level from the whole spectrum down to 0.25 channels per column and back, for every channel
// count the analyser offers: each step keeps the invariants and the cursor's channel.
TEST(ViewRange, ExpandAndUnexpandEveryLevelKeepInvariantsAndCursorChannel) {
    // Starts at 128 because 128/512 is already 0.25 channels per column, the finest level; that
    // count takes no steps and only checks that both directions refuse.
    for (int n = 128; n <= 16384; n *= 2) {
        for (const int16_t cursor : {int16_t(0), int16_t(256), int16_t(300), int16_t(511)}) {
            ViewRange v = WholeSpectrumView(static_cast<int16_t>(n));
            v.nCursorColumn = cursor;
            const auto check = [&](const char* what) {
                SCOPED_TRACE(testing::Message() << what << " n=" << n << " cursor=" << cursor
                                                << " cpp=" << v.fChannelsPerColumn);
                // The window always spans 512 columns' worth of channels: 2048 of them at 4
                // channels per column, 128 at 0.25.
                EXPECT_EQ(v.nLastChannel, v.nFirstChannel + static_cast<int>(v.fChannelsPerColumn * 512) - 1);
                EXPECT_GE(v.nFirstChannel, 0);
                EXPECT_LE(v.nLastChannel, n - 1);
                // When a channel is several pixels wide, the cursor must stand on the first pixel
                // of a channel, so at 4 pixels per channel column 302 isn't allowed but 300 is.
                EXPECT_EQ(v.nCursorColumn % v.nPixelsPerChannel, 0);
                EXPECT_EQ(ColumnLayout(v.nPixelsPerChannel, v.nHalfPixelsPerChannel, v.nLastColumn),
                          ColumnLayoutFor(v.fChannelsPerColumn));
            };
            int levels = 0;
            // Updated after every step, so the tolerance below applies to a single zoom step and
            // not to the sum of all of them.
            double channel = CursorChannel(v);
            while (v.fChannelsPerColumn > 0.25f) {
                ASSERT_TRUE(ExpandView(v));
                check("expand");
                // The cursor's channel stays within the channels of its column.
                EXPECT_NEAR(CursorChannel(v), channel, std::max(1.0, double(v.fChannelsPerColumn) * 2));
                channel = CursorChannel(v);
                ++levels;
            }
            EXPECT_FLOAT_EQ(v.fChannelsPerColumn, 0.25f);
            // Counts the halvings independently of the view: 4096 channels start at 8 per column
            // and pass 4, 2, 1 and 0.5 to reach 0.25, five levels.
            EXPECT_EQ(levels, [n] {
                int l = 0;
                for (float c = n / 512.0f; c > 0.25f; c /= 2)
                    ++l;
                return l;
            }());
            // A refused step must leave the view exactly as it was; the copy catches a function
            // that changes fields before it returns false.
            const ViewRange finest = v;
            EXPECT_FALSE(ExpandView(v));
            EXPECT_EQ(v, finest);
            while (v.fChannelsPerColumn < n / 512.0f) {
                ASSERT_TRUE(UnexpandView(v));
                check("unexpand");
            }
            EXPECT_EQ(v.nFirstChannel, 0);
            EXPECT_EQ(v.nLastChannel, n - 1);
            const ViewRange whole = v;
            EXPECT_FALSE(UnexpandView(v));
            EXPECT_EQ(v, whole);
        }
    }
}

TEST(ViewRange, ExpandAndUnexpandExamples) {
    struct Case {
        const char* what;
        bool expand;
        ViewRange before;
        ViewRange after;
    };
    // A view lists channel count, first and last channel, channels per column, the three layout
    // values and the cursor column. In the first case the cursor is on channel 256 * 8 = 2048; the
    // halved window of 2048 channels starts at 1024, where column 256 is again 2048. Clamped at
    // the end, channel 2048 + 500 * 4 = 4048 moves to column 4048/8 = 506. In the last case,
    // channel 500 + 302/2 = 651 lands on (651 - 576) * 4 = 300.
    const Case cases[] = {
        {"F7 around channel 2048",
         true,
         {4096, 0, 4095, 8, 1, 0, 511, 256},
         {4096, 1024, 3071, 4, 1, 0, 511, 256}},
        {"F8 back", false, {4096, 1024, 3071, 4, 1, 0, 511, 256}, {4096, 0, 4095, 8, 1, 0, 511, 256}},
        {"F8 clamped at the end",
         false,
         {4096, 2048, 4095, 4, 1, 0, 511, 500},
         {4096, 0, 4095, 8, 1, 0, 511, 506}},
        {"F8 clamped at the start",
         false,
         {4096, 0, 2047, 4, 1, 0, 511, 10},
         {4096, 0, 4095, 8, 1, 0, 511, 5}},
        {"F8 from 0.25 keeps the window",
         false,
         {1024, 500, 627, 0.25f, 4, 2, 127, 300},
         {1024, 425, 680, 0.5f, 2, 1, 255, 300}},
        {"F7 to 0.25 puts the cursor on a multiple of 4",
         true,
         {1024, 500, 755, 0.5f, 2, 1, 255, 302},
         {1024, 576, 703, 0.25f, 4, 2, 127, 300}},
    };
    for (const Case& c : cases) {
        ViewRange v = c.before;
        ASSERT_TRUE(c.expand ? ExpandView(v) : UnexpandView(v)) << c.what;
        EXPECT_EQ(v, c.after) << c.what;
    }
}

TEST(ViewRange, NoChannelsNeverZoomsOrDivides) {
    ViewRange v = WholeSpectrumView(0);
    EXPECT_FALSE(ExpandView(v));
    EXPECT_FALSE(UnexpandView(v));
    // Doubling or halving 0 gives 0 again, so a step reported as done here would keep a caller
    // that zooms until it is refused in an endless loop.
    ViewRange broken{4096, 0, 4095, 0.0f, 1, 0, 511, 100}; // channels per column lost
    EXPECT_FALSE(UnexpandView(broken));
    EXPECT_FALSE(ExpandView(broken));
}

TEST(ViewKeys, PresentationSteps) {
    struct Case {
        int16_t from;
        bool showRejected;
        int16_t inputType;
        int16_t f3;
    };
    // Presentations 2 and 3 are 0 and 1 with the rejected spectrum. F3 from 0 therefore goes to 1,
    // or to 3 when rejected is shown. From 3 the input type decides between 0 and 2, and an
    // unknown value such as 7 still ends in a valid presentation.
    const Case cases[] = {{0, false, 1, 1}, {0, true, 1, 3}, {1, false, 2, 0}, {2, true, 2, 3},
                          {3, true, 1, 0},  {3, true, 2, 2}, {7, false, 2, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(PresentationAfterF3(c.from, c.showRejected, c.inputType), c.f3) << c.from;
    }
    // The rejected key moves by two, between 0 and 2 or between 1 and 3, and so keeps the other
    // half of the presentation.
    EXPECT_EQ(PresentationAfterRejectedKey(0, true), 2);
    EXPECT_EQ(PresentationAfterRejectedKey(2, false), 0);
    EXPECT_EQ(PresentationAfterRejectedKey(1, true), 3);
    EXPECT_EQ(PresentationAfterRejectedKey(3, false), 1);
}

TEST(ViewKeys, ScaleModeCyclesAndTexts) {
    // Indexed by the current mode. F6 leads only to even modes, so a manual mode (1 or 3) goes on
    // as its automatic neighbour does. The offset mode 4 is reached only when the second argument
    // is 0; otherwise the logarithmic modes return to 0.
    const int16_t mcs[] = {2, 2, 4, 4, 0, 0};
    const int16_t mca[] = {2, 2, 0, 0, 0, 0};
    for (int16_t mode = 0; mode <= 5; ++mode) {
        EXPECT_EQ(ScaleModeAfterF6(mode, 0), mcs[mode]) << mode;
        EXPECT_EQ(ScaleModeAfterF6(mode, 1), mca[mode]) << mode;
    }
    // Each letter is followed by a carriage return so that the text runs downwards, and a double
    // one leaves a gap between the words.
    EXPECT_EQ(ScaleModeText(0), "a\ru\rt\ro\r\rl\ri\rn");
    EXPECT_EQ(ScaleModeText(1), "m\ra\rn\r\rl\ri\rn");
    EXPECT_EQ(ScaleModeText(2), "a\ru\rt\ro\r\rl\ro\rg");
    EXPECT_EQ(ScaleModeText(3), "m\ra\rn\r\rl\ro\rg");
    EXPECT_EQ(ScaleModeText(4), "l\ri\rn\r\ro\rf\rf\rs\re\rt");
}

TEST(ViewKeys, PresentationNormalisation) {
    // Without rejected data, 3 falls back to 1 and 2 to 0, and the flag is cleared along with
    // them. Changing only one of the two would leave a presentation that contradicts its flag.
    EXPECT_EQ(NormalizeForRejected({3, true}, false), (Presentation{1, false}));
    EXPECT_EQ(NormalizeForRejected({2, true}, false), (Presentation{0, false}));
    EXPECT_EQ(NormalizeForRejected({3, true}, true), (Presentation{3, true}));
    // Input 0 rules out the odd presentations, so 3 becomes 2 and 1 becomes 0, while the rejected
    // flag stays as it was.
    EXPECT_EQ(NormalizeForMcsInput({3, true}, 0), (Presentation{2, true}));
    EXPECT_EQ(NormalizeForMcsInput({1, false}, 0), (Presentation{0, false}));
    EXPECT_EQ(NormalizeForMcsInput({1, false}, 2), (Presentation{1, false}));
}

TEST(Caption, ByLinkAndScreen) {
    // Starts with a space because it is joined directly to "Veltra (I)"; the reject title below
    // does the same.
    const QString t = QStringLiteral(" [Empty spectrum]");
    struct Case {
        bool online, acquiring, evaluation;
        CaptionTexts expected;
    };
    // Offline, the caption names the evaluation screen even when the evaluation flag is false, and
    // both other texts are empty. Online, the last text is "Stop" only on the acquire screen
    // during acquisition; on the evaluation screen it is empty until acquisition ends.
    const Case cases[] = {
        {true, true, true, {"Veltra (I) [Empty spectrum] - Evaluation screen", "Acqu", ""}},
        {true, true, false, {"Veltra (I) [Empty spectrum] - Acquire screen", "Trans", "Stop"}},
        {true, false, true, {"Veltra (I) [Empty spectrum] - Evaluation screen", "Acqu", "Start"}},
        {true, false, false, {"Veltra (I) [Empty spectrum] - Acquire screen", "Trans", "Start"}},
        {false, true, false, {"Veltra (I) [Empty spectrum] - Evaluation screen", "", ""}},
        {false, false, false, {"Veltra (I) [Empty spectrum] - Evaluation screen", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptionFor(t, QString(), c.online, c.acquiring, c.evaluation), c.expected);
    }
    EXPECT_EQ(CaptionFor(t, " (Rejected spectrum)", false, false, false).caption,
              "Veltra (I) [Empty spectrum] - Evaluation screen (Rejected spectrum)");
}

TEST(Caption, RejectTitle) {
    // The first argument switches the title on and the second picks rejected or accepted. With 0
    // as the third, the fourth decides whether a title appears: 1 suppresses it and 2 doesn't.
    EXPECT_EQ(RejectTitleFor(false, true, 1, 2), "");
    EXPECT_EQ(RejectTitleFor(true, true, 1, 2), " (Rejected spectrum)");
    EXPECT_EQ(RejectTitleFor(true, false, 1, 1), " (Accepted spectrum)");
    EXPECT_EQ(RejectTitleFor(true, true, 0, 1), ""); // input-rate MCS series
    EXPECT_EQ(RejectTitleFor(true, false, 0, 2), " (Accepted spectrum)");
}
