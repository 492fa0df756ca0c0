/*
 * Checks the arithmetic that turns a design in twips into pixel rectangles, with no window
 * involved. DesignLayout gives the starting rectangles and LayOut then changes them in place for a
 * screen width, a screen height and a top edge. The caller passed to LayOut decides which values
 * are recomputed and which stay from the layout before, so the later tests run a Resize layout
 * first and compare against it.
 */
#include "display/LayoutGeometry.h"

#include <gtest/gtest.h>

using namespace display;

TEST(Layout, StartUpScaling) {
    // Lengths are divided by 12 twips per pixel: 1368 / 12 = 114 and 252 / 12 = 21.
    EXPECT_EQ(ScaledLength(1368), 114);
    EXPECT_EQ(ScaledLength(252), 21);
    EXPECT_DOUBLE_EQ(ScaledFontPoints(7.5, 12), 7.5);
    // Fonts grow by the real twips per pixel over 12: 7.5 * 15 / 12 = 9.375.
    EXPECT_DOUBLE_EQ(ScaledFontPoints(7.5, 15), 9.375);
    EXPECT_DOUBLE_EQ(MeasurementFontPoints(12), 10);
    EXPECT_DOUBLE_EQ(MeasurementFontPoints(15), 12.5);
    // An inch has 1440 twips, so 1440 / 96 = 15 and 1440 / 120 = 12.
    EXPECT_DOUBLE_EQ(TwipsPerPixel(96), 15);
    EXPECT_DOUBLE_EQ(TwipsPerPixel(120), 12);
    // At 15 twips per pixel a label designed 1368 twips wide would have been 91 pixels; scaled it stays 114.
    const DisplayLayout design = DesignLayout(15, 15);
    EXPECT_EQ(design.labelXScale[1].width(), 114);
    EXPECT_EQ(design.spectrumDisplay.left(), 8);
}

TEST(Layout, FunctionKeysShareTheWidth) {
    // The three left edges belong to keys 0, 1 and 11, and each key adds one width: 10 + 11 * 51 =
    // 571 and 14 + 11 * 81 = 905.
    for (const auto& [sw, width, lefts] : {std::tuple{632, 51, std::array<int, 3>{10, 61, 571}},
                                           std::tuple{1000, 81, std::array<int, 3>{14, 95, 905}}}) {
        DisplayLayout l = DesignLayout(15, 15);
        LayOut(l, LayoutCaller::Resize, sw, 480, 2);
        EXPECT_EQ(l.labelFunctionButtons[0].left(), lefts[0]);
        EXPECT_EQ(l.labelFunctionButtons[1].left(), lefts[1]);
        EXPECT_EQ(l.labelFunctionButtons[11].left(), lefts[2]);
        EXPECT_EQ(l.commandFunctionButton[1].left() - l.commandFunctionButton[0].left(), width);
        EXPECT_EQ(l.labelFunctionButtons[5].top(), 480 - 71);
        EXPECT_EQ(l.commandFunctionButton[5].top(), 480 - 50);
    }
}

TEST(Layout, ResizePlacesEverything) {
    DisplayLayout l = DesignLayout(15, 15);
    LayOut(l, LayoutCaller::Resize, 632, 480, 2);
    EXPECT_EQ(l.spectrumDisplay, QRect(8, 2, 613, 406)); // bottom at SH - 72
    // The frame is 94 narrower and 90 lower than the display: 613 - 94 = 519 and 406 - 90 = 316.
    // The diagram inside loses 3 more each way.
    EXPECT_EQ(l.diagramFrame, QRect(90, 5, 519, 316));
    EXPECT_EQ(l.diagram, QRect(91, 6, 516, 313));
    EXPECT_EQ(l.labelXScale[0].topLeft(), QPoint(87, 325));
    EXPECT_EQ(l.labelXScale[1].topLeft(), QPoint(494, 325));
    EXPECT_EQ(l.labelCursor[0].topLeft(), QPoint(10, 343));
    EXPECT_EQ(l.labelCursor[1].topLeft(), QPoint(91, 343));
    EXPECT_EQ(l.labelRoi.topLeft(), QPoint(302, 343)); // 613 / 609 * 300
    EXPECT_EQ(l.labelCounts[0].topLeft(), QPoint(302, 361));
    EXPECT_EQ(l.labelCounts[1], QRect(383, 361, 302 + 302 - 81, 21));
    EXPECT_EQ(l.labelWaiting.topLeft(), QPoint(302, 361));
    EXPECT_EQ(l.labelPresetIntegral, QRect(10, 361, 292, 21));
    EXPECT_EQ(l.labelCps, QRect(302, 379, 302, 21));
    EXPECT_EQ(l.labelDt[0].topLeft(), QPoint(473, 379)); // 470 / 609 of the display's width
    EXPECT_EQ(l.labelDt[1].topLeft(), QPoint(514, 379));
    EXPECT_EQ(l.labelElapsed.topLeft(), QPoint(10, 379));
}

TEST(Layout, ArrangeControlsChangesHeightsOnly) {
    DisplayLayout l = DesignLayout(15, 15);
    LayOut(l, LayoutCaller::Resize, 1000, 700, 2);
    const DisplayLayout before = l;
    LayOut(l, LayoutCaller::ArrangeControls, 1000, 700, 30); // below a 28-pixel toolbar
    EXPECT_EQ(l.spectrumDisplay, QRect(8, 30, 981, 700 - 30 - 72));
    EXPECT_EQ(l.diagramFrame, QRect(90, 5, before.diagramFrame.width(), 598 - 90));
    EXPECT_EQ(l.diagram, QRect(91, 6, before.diagram.width(), 508 - 3));
    EXPECT_EQ(l.labelFunctionButtons, before.labelFunctionButtons);
    EXPECT_EQ(l.commandFunctionButton, before.commandFunctionButton);
    // This edge does move: the factor is 490 here and 470 in a Resize layout, which had put it at
    // 757.
    EXPECT_EQ(l.labelDt[0].left(), 789); // 981 / 609 * 490
    EXPECT_EQ(l.labelXScale[1].left(), before.labelXScale[1].left());
    EXPECT_EQ(l.labelXScale[1].top(), 505 + 12);
    EXPECT_EQ(l.labelCps.width(), before.labelCps.width());
}

TEST(Layout, DeferredLayoutKeepsTheLeftEdges) {
    DisplayLayout l = DesignLayout(15, 15);
    LayOut(l, LayoutCaller::Resize, 800, 600, 2);
    l.diagram.moveLeft(99); // whatever an earlier layout left there stays
    l.labelXScale[0].moveLeft(77);
    LayOut(l, LayoutCaller::SpecialActionTimer, 900, 600, 30);
    EXPECT_EQ(l.spectrumDisplay.width(), 881);
    EXPECT_EQ(l.diagram.left(), 99);
    EXPECT_EQ(l.diagram.width(), 881 - 94 - 3);
    EXPECT_EQ(l.labelXScale[0].left(), 77);
    // Computed from the diagram's width alone, 784 - 22 = 762; the left edge of 99 set above does
    // not enter.
    EXPECT_EQ(l.labelXScale[1].left(), l.diagram.width() - 22);
    EXPECT_EQ(l.commandFunctionButton[0].top(), 550);
}
