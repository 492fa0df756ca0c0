// The setup view's diagram drawn into its back buffer: an incremental drawing leaves what a full redraw
// shows (bars excepted, which only grow), ROI parts in their colour, dashed ROI edges, the dotted cursor and
// marking line, the band, and the repair of the cell the cursor leaves.
#include "visual_view/ViewDrawing.h"

#include <gtest/gtest.h>

#include <random>

using namespace visual_view;

namespace {

// The colour look as the palette gives it.
const ViewColors kColour{0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFC0C0C0, 0xFF008000};
// The grey look: white background, light grey graph, dark grey ROIs, black cursor, pale grey band.
const ViewColors kGrey{0xFFFFFFFF, 0xFFC0C0C0, 0xFF707070, 0xFF000000, 0xFFE0E0E0};

Graph Random(unsigned seed, int low = 0, int high = 200) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> height(low, high);
    Graph g;
    for (auto& y : g) {
        y = static_cast<int16_t>(height(random));
    }
    return g;
}

struct Fixture {
    Graph graph;
    ViewScene scene;
    QImage image = MakeViewImage();

    Fixture(int32_t type, int ppc, const ViewColors& colors = kColour) {
        scene.graph = &graph;
        scene.graphType = type;
        scene.ppc = ppc;
        scene.half = ppc / 2;
        scene.last = 512 / ppc - 1;
        scene.colors = colors;
        scene.cursorColumn = 40 * ppc;
        graph.fill(200);
    }
    QRgb At(int x, int y) const { return image.pixel(x, y); }
    int CountInColumn(int x, QRgb color) const {
        int n = 0;
        for (int y = 0; y < 200; ++y) {
            n += At(x, y) == color ? 1 : 0;
        }
        return n;
    }
};

} // namespace

TEST(SetupViewDrawing, IncrementalDrawingEqualsFullRedrawForEveryGraphTypeAndZoom) {
    for (const int32_t type : {0, 1, 2}) {
        for (const int ppc : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "graph type " << type << " ppc " << ppc);
            Fixture f(type, ppc);
            f.scene.rois = {{10, 30}, {60, 60}, {-5, 3}, {100, 200}};
            f.scene.markingColumn = 80.0 * ppc;
            const Graph old = Random(1, type == 0 ? 120 : 0);
            // Bars only grow during a measurement: the new heights lie above the old ones.
            Graph next = Random(2);
            if (type == 0) {
                for (size_t i = 0; i < next.size(); ++i) {
                    next[i] = static_cast<int16_t>(std::min<int>(old[i], next[i]));
                }
            }
            f.graph = old;
            DrawFullView(f.image, f.scene);
            f.graph = next;
            DrawNewPoints(f.image, f.scene, old);
            QImage full = MakeViewImage();
            DrawFullView(full, f.scene);
            EXPECT_EQ(f.image, full);
        }
    }
}

TEST(SetupViewDrawing, ShrinkingBarsStayUntilTheNextFullRedraw) {
    Fixture f(0, 1);
    Graph old;
    old.fill(50);
    f.graph = old;
    DrawFullView(f.image, f.scene);
    f.graph.fill(150);
    DrawNewPoints(f.image, f.scene, old);
    EXPECT_EQ(f.At(5, 60), kColour.graph); // the old, longer bar
    DrawFullView(f.image, f.scene);
    EXPECT_EQ(f.At(5, 60), kColour.back);
}

TEST(SetupViewDrawing, RoiPartsEdgesAndCursorInBothLooks) {
    for (const ViewColors* colors : {&kColour, &kGrey}) {
        for (const int ppc : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "ppc " << ppc << (colors == &kGrey ? " grey" : " colour"));
            Fixture f(0, ppc, *colors);
            f.graph.fill(100);
            f.scene.rois = {{10, 20}};
            DrawFullView(f.image, f.scene);
            // The graph inside the ROI in the ROI colour, outside in the graph colour.
            EXPECT_EQ(f.At(15 * ppc, 150), colors->roi);
            EXPECT_EQ(f.At(25 * ppc, 150), colors->graph);
            EXPECT_EQ(f.At(25 * ppc, 50), colors->back);
            // Dashed edges over the whole height, one line a column of the point: 18 on, 6 off.
            for (int k = 0; k < ppc; ++k) {
                EXPECT_EQ(f.At(10 * ppc + k, 0), colors->roi);
                EXPECT_EQ(f.At(10 * ppc + k, 17), colors->roi);
                EXPECT_EQ(f.At(10 * ppc + k, 20), colors->back);
                EXPECT_EQ(f.At(20 * ppc + k, 24), colors->roi);
            }
            // The dotted cursor: 3 on, 3 off, ppc columns wide.
            for (int k = 0; k < ppc; ++k) {
                EXPECT_EQ(f.At(40 * ppc + k, 0), colors->cursor);
                EXPECT_EQ(f.At(40 * ppc + k, 2), colors->cursor);
                EXPECT_EQ(f.At(40 * ppc + k, 4), colors->back);
            }
            EXPECT_NE(f.At(40 * ppc + ppc, 0), colors->cursor);
        }
    }
}

TEST(SetupViewDrawing, RoisPartlyOrWhollyOutsideTheShownPoints) {
    Fixture f(0, 1);
    f.graph.fill(100);
    f.scene.rois = {{-10, 5}, {600, 700}};
    DrawFullView(f.image, f.scene);
    EXPECT_EQ(f.At(0, 150), kColour.roi);                // from point 0
    EXPECT_EQ(f.At(5, 0), kColour.roi);                  // only the end edge
    EXPECT_EQ(f.CountInColumn(0, kColour.roi), 100 - 1); // no begin edge over the ROI part
    EXPECT_EQ(f.At(511, 150), kColour.graph);

    // Limits are truncated toward zero: at 2 channels a point, one channel before the first gives point 0,
    // two channels before point -1.
    EXPECT_EQ(PointOfChannel(99, 100, 2, 1), 0);
    EXPECT_EQ(PointOfChannel(98, 100, 2, 1), -1);
    EXPECT_EQ(PointOfChannel(130, 100, 0.5f, 2), 30);
}

TEST(SetupViewDrawing, LineGraphRoiOfOnePointDrawsOnlyItsEdges) {
    Fixture f(1, 1);
    f.graph.fill(100);
    f.scene.rois = {{60, 60}};
    f.scene.cursorColumn = 300;
    DrawFullView(f.image, f.scene);
    EXPECT_EQ(f.At(61, 100), kColour.graph);
    EXPECT_EQ(f.At(60, 100), kColour.roi); // the dashed edge
    EXPECT_EQ(f.At(60, 20), kColour.back); // ... in its gap the graph would show, not a ROI segment
}

TEST(SetupViewDrawing, MarkingLineStyle) {
    const auto dashedAt = [](const Fixture& f, int x) {
        return f.At(x, 4) == kColour.roi;
    }; // dots are off at 4
    Fixture f(0, 1);
    f.scene.markingColumn = 300;
    DrawFullView(f.image, f.scene);
    EXPECT_FALSE(dashedAt(f, 300)); // no ROIs: dotted
    EXPECT_EQ(f.At(300, 0), kColour.roi);
    f.scene.rois = {{10, 20}};
    DrawFullView(f.image, f.scene);
    EXPECT_TRUE(dashedAt(f, 300)); // after the dashed edges
    f.scene.dottedMarkingInFullRedraw = true;
    DrawFullView(f.image, f.scene);
    EXPECT_FALSE(dashedAt(f, 300));
    Graph old = f.graph;
    DrawNewPoints(f.image, f.scene, old);
    EXPECT_TRUE(dashedAt(f, 300)); // the incremental drawing keeps the dashed style
}

TEST(SetupViewDrawing, BandUnderTheGraphAndInTheIncrementalErase) {
    EXPECT_FALSE(ClippedBand(-20, -5, 511));
    EXPECT_FALSE(ClippedBand(600, 700, 511));
    const auto part = ClippedBand(-20, 1000, 255);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->lld, 0);
    EXPECT_EQ(part->uld, 255);

    for (const int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        Fixture f(type, 2);
        f.scene.band = BandPoints{50, 100};
        const Graph old = Random(3);
        f.graph = old;
        DrawFullView(f.image, f.scene);
        EXPECT_EQ(f.At(150, 0) == kColour.band || f.At(150, 0) == kColour.graph, true);
        f.graph = Random(4);
        DrawNewPoints(f.image, f.scene, old);
        // No old graph remains: every pixel is band, back, the new graph or a mark.
        QImage full = MakeViewImage();
        DrawFullView(full, f.scene);
        int different = 0;
        for (int x = 0; x < 512; ++x) {
            for (int y = 0; y < 200; ++y) {
                different += f.image.pixel(x, y) != full.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(different, 0);
    }
}

TEST(SetupViewDrawing, CursorMoveRepairsTheCellItLeaves) {
    for (const int32_t type : {0, 1, 2}) {
        for (const int ppc : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "graph type " << type << " ppc " << ppc);
            Fixture f(type, ppc);
            f.graph = Random(5);
            f.scene.rois = {{38, 45}};
            f.scene.cursorColumn = 40 * ppc;
            DrawFullView(f.image, f.scene);
            RepairCell(f.image, f.scene, 40 * ppc, {true, false, false});
            f.scene.cursorColumn = 41 * ppc;
            DrawCursor(f.image, f.scene, 41 * ppc);
            QImage full = MakeViewImage();
            DrawFullView(full, f.scene);
            if (type == 1) {
                // The line is drawn again as the two segments through the cell's point, which may set other
                // pixels than the whole polyline did; no dot of the cursor is left.
                for (int k = 0; k < ppc; ++k) {
                    EXPECT_EQ(f.CountInColumn(40 * ppc + k, kColour.cursor), 0);
                    EXPECT_GT(f.CountInColumn(40 * ppc + k, kColour.roi), 0);
                }
                continue;
            }
            EXPECT_EQ(f.image, full);

            // Leaving a ROI edge: the dashed mark is drawn again.
            f.scene.cursorColumn = 38 * ppc;
            DrawFullView(f.image, f.scene);
            RepairCell(f.image, f.scene, 38 * ppc, {true, true, false});
            f.scene.cursorColumn = 39 * ppc;
            DrawCursor(f.image, f.scene, 39 * ppc);
            DrawFullView(full, f.scene);
            EXPECT_EQ(f.image, full);
        }
    }
}
