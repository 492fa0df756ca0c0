#include "display/DiagramRenderer.h"

#include <gtest/gtest.h>

using namespace display;

namespace {

constexpr QRgb kBack = 0xFF000000;
constexpr QRgb kGraph = 0xFFFF0000;
constexpr QRgb kTrace = 0xFF0000FF;
constexpr QRgb kOverlap = 0xFF00FFFF;
constexpr QRgb kRoi = 0xFF00FF00;
constexpr QRgb kCursor = 0xFFC0C0C0;
constexpr int kH = 100;

GraphArray Empty() {
    GraphArray g;
    g.fill(kH);
    return g;
}

struct Fixture {
    GraphArray graph = Empty();
    GraphArray trace = Empty();
    DiagramScene scene;
    QImage image;

    explicit Fixture(int width = 512, float cpp = 1, int32_t type = 0) {
        scene.metrics = MetricsFor(width, kH, ColumnLayoutFor(cpp));
        scene.graphType = type;
        scene.colors = {kBack, kGraph, kTrace, kOverlap, kRoi, kCursor};
        scene.graph = &graph;
        scene.cursorColumn = 511;
        image = MakeDiagramImage(width, kH);
    }
    void Draw() { DrawFullDiagram(image, scene); }
    QRgb At(int x, int y) const { return image.pixel(x, y); }
};

} // namespace

TEST(DiagramPixels, BarRisesFromTheZeroLineToItsValue) {
    Fixture f;
    f.graph[100] = 40;
    f.Draw();
    EXPECT_EQ(f.At(100, 99), kGraph);
    EXPECT_EQ(f.At(100, 41), kGraph);
    EXPECT_EQ(f.At(100, 40), kBack); // the line stops short of its end point
    EXPECT_EQ(f.At(99, 60), kBack);
    EXPECT_EQ(f.At(101, 60), kBack);
}

TEST(DiagramPixels, WideDiagramDrawsEachColumnAsTwoBars) {
    Fixture f(1024);
    f.graph[100] = 40;
    f.Draw();
    EXPECT_EQ(f.At(199, 60), kBack);
    EXPECT_EQ(f.At(200, 60), kGraph);
    EXPECT_EQ(f.At(201, 60), kGraph);
    EXPECT_EQ(f.At(202, 60), kBack);
}

TEST(DiagramPixels, ZoomedCellsAndCursorSpanFourPixels) {
    Fixture f(512, 0.25f, 2);
    f.graph[10] = 50;
    f.scene.cursorColumn = 300;
    f.Draw();
    for (int x = 40; x <= 43; ++x) {
        for (int y = 48; y <= 51; ++y) {
            EXPECT_EQ(f.At(x, y), kGraph) << x << "," << y;
        }
    }
    EXPECT_EQ(f.At(39, 50), kBack);
    EXPECT_EQ(f.At(44, 50), kBack);
    EXPECT_EQ(f.At(40, 47), kBack);
    EXPECT_EQ(f.At(40, 52), kBack);
    // Dotted, three on and three off from the zero line up.
    for (int x = 300; x <= 303; ++x) {
        EXPECT_EQ(f.At(x, kH - 1), kCursor);
        EXPECT_EQ(f.At(x, kH - 4), kBack);
        EXPECT_EQ(f.At(x, kH - 7), kCursor);
    }
    EXPECT_EQ(f.At(299, kH - 7), kBack);
    EXPECT_EQ(f.At(304, kH - 7), kBack);
    EXPECT_EQ(f.At(299, kH - 1), kGraph); // empty channels sit as half cells on the zero line
}

TEST(DiagramPixels, LinePenIsAsWideAsAChannel) {
    Fixture f(512, 0.25f, 1);
    f.graph.fill(50);
    f.Draw();
    // A horizontal line four pixels thick around y = 50.
    int rows = 0;
    for (int y = 40; y < 60; ++y) {
        rows += f.At(200, y) == kGraph ? 1 : 0;
    }
    EXPECT_EQ(rows, 4);
}

TEST(DiagramPixels, RoisColourTheGraphAndDashTheirEdges) {
    Fixture f;
    f.graph.fill(40);
    f.scene.rois = RoiSpans({{90, 110}, {-10, 5}, {600, 700}, {-30, -20}}, 0, 1, 1);
    f.Draw();
    EXPECT_EQ(f.At(100, 60), kRoi);
    EXPECT_EQ(f.At(89, 60), kGraph);
    EXPECT_EQ(f.At(111, 60), kGraph);
    // Dashed edge at both limits, over the graph: 18 on, 6 off from the zero line up.
    EXPECT_EQ(f.At(90, kH - 1), kRoi);
    EXPECT_EQ(f.At(110, 20), kRoi);
    EXPECT_EQ(f.At(110, kH - 20), kRoi); // the gap shows the ROI-coloured bar beneath
    EXPECT_EQ(f.At(90, 30), kBack);      // above the bar the edge is dashed over the back colour
    EXPECT_EQ(f.At(90, 20), kRoi);
    EXPECT_EQ(f.At(90, 8), kBack);
    // A ROI from left of the window is coloured from the left edge; only its end edge shows.
    EXPECT_EQ(f.At(0, 60), kRoi);
    EXPECT_EQ(f.At(6, 60), kGraph);
    EXPECT_EQ(f.At(0, 20), kBack);
    EXPECT_EQ(f.At(5, 20), kRoi);
    // ROIs wholly outside get neither colour nor edges.
    EXPECT_EQ(f.At(511, 60), kGraph);
}

TEST(DiagramPixels, TraceAndOverlapInBarGraphs) {
    Fixture f;
    f.graph[10] = 40; // spectrum taller than the trace
    f.trace[10] = 70;
    f.graph[20] = 60; // trace taller
    f.trace[20] = 20;
    f.scene.trace = &f.trace;
    f.scene.colourRois = false; // MCS view with the trace: ROIs keep the graph colour but show their edges
    f.graph[30] = 40;
    f.scene.rois = {{30, 30}};
    f.Draw();
    EXPECT_EQ(f.At(10, 90), kOverlap);
    EXPECT_EQ(f.At(10, 71), kOverlap);
    EXPECT_EQ(f.At(10, 50), kGraph);
    EXPECT_EQ(f.At(10, 30), kBack);
    EXPECT_EQ(f.At(20, 90), kOverlap);
    EXPECT_EQ(f.At(20, 61), kOverlap);
    EXPECT_EQ(f.At(20, 40), kTrace);
    EXPECT_EQ(f.At(20, 10), kBack);
    EXPECT_EQ(f.At(30, 80), kGraph); // in a gap of the dashed edge
    EXPECT_EQ(f.At(30, 90), kRoi);
    EXPECT_EQ(f.At(30, 20), kRoi);
}

TEST(DiagramPixels, NoRoiNoRoiColour) {
    Fixture f;
    f.graph.fill(0);
    f.Draw();
    for (int x = 0; x < 511; ++x) {
        ASSERT_EQ(f.At(x, 50), kGraph) << x;
    }
}

// The incremental drawing must leave exactly the picture a full drawing of the new graph gives: no trace of
// the old polyline, also where it crossed the cursor or a ROI edge.
TEST(DiagramPixels, IncrementalDrawingEqualsAFullDrawing) {
    for (const int32_t type : {0, 1, 2}) {
        Fixture f(700, 0.5f, type);
        f.scene.rois = RoiSpans({{30, 60}}, 0, 0.5f, 2);
        f.scene.cursorColumn = 100;
        for (int j = 0; j < 512; ++j) {
            f.graph[static_cast<size_t>(j)] = static_cast<int16_t>(90 - (j * 7) % 50);
        }
        f.Draw();
        const GraphArray previous = f.graph;
        for (int j = 0; j < 512; ++j) {
            f.graph[static_cast<size_t>(j)] =
                static_cast<int16_t>(std::max(0, previous[static_cast<size_t>(j)] - 1 - j % 13));
        }
        DrawNewGraph(f.image, f.scene, previous);
        Fixture full(700, 0.5f, type);
        full.graph = f.graph;
        full.scene.rois = f.scene.rois;
        full.scene.cursorColumn = 100;
        full.Draw();
        EXPECT_TRUE(f.image == full.image) << "graph type " << type;
    }
}

TEST(DiagramGeometry, RoiColumnsTruncateTowardZero) {
    EXPECT_EQ(RoiColumn(100, 0, 8, 1), 12);
    EXPECT_EQ(RoiColumn(100, 0, 0.25f, 4), 100);
    EXPECT_EQ(RoiColumn(-5, 0, 2, 1), -2);
    EXPECT_EQ(RoiColumn(99, 100, 2, 1), 0);
    EXPECT_EQ(RoiColumn(100, 0, 0, 1), 100); // no channels per column: no division by 0
}

TEST(DiagramGeometry, PixelsOfColumns) {
    const DiagramMetrics wide = MetricsFor(1024, 100, ColumnLayoutFor(1));
    EXPECT_EQ(FirstPixelOfColumn(wide, 3), 6);
    EXPECT_EQ(LastPixelOfColumn(wide, 3), 7);
    EXPECT_EQ(ColumnOfPixel(wide, 7), 3);
    const DiagramMetrics odd = MetricsFor(700, 100, ColumnLayoutFor(1));
    EXPECT_EQ(FirstPixelOfColumn(odd, 1), 2); // 1.367 -> 2
    EXPECT_EQ(LastPixelOfColumn(odd, 1), 2);
    EXPECT_EQ(PixelsOfDisplayColumns(odd, 0), (std::pair<int, int>{0, 1}));
    EXPECT_EQ(LineX(odd, 10), 14); // 13.67
    EXPECT_EQ(LinePenWidth(odd), 1);
}
