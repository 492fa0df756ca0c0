// The page of the spectrum in memory, read back from the recording canvas: where the graphs go, their axes,
// curve, ROI marks and tables, and the measurement texts.
#include "printing/CurrentSpectrumPrint.h"
#include "core/Rounding.h"
#include "printing/PrintScales.h"
#include "tests/support/QtPrinting.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using printing::CurrentPageLayout;
using printing::CurrentPrintInput;
using printing::PageMetrics;
using printing::Primitive;
using printing::RecordingCanvas;

// A portrait page whose single column has 4 printer pixels per layout unit (2560 / 640), and a landscape one.
constexpr PageMetrics kPortrait{2720, 3600, 40, 40};
constexpr PageMetrics kLandscape{3600, 2720, 40, 40};

int32_t Px(double v) {
    return core::RoundToInt32(v);
}

class CurrentSpectrumPrintTest : public ::testing::Test {
protected:
    std::unique_ptr<core::SpectrumRecord> spectrum = std::make_unique<core::SpectrumRecord>();
    CurrentPrintInput input;
    RecordingCanvas canvas;

    void SetUp() override {
        input.spectrum = spectrum.get();
        input.nPrintSelection = 1;
        for (auto& v : input.views)
            v = {0, 4095, 4096, 8, 0, 0, 0};
        spectrum->sTitle = QStringLiteral(" [Measurement #101500]");
        for (int c = 0; c < 4096; ++c)
            spectrum->lData[0][c] = spectrum->lData[1][c] = 1000;
    }
    void Rois(int view, int count) {
        spectrum->nRoiCount[static_cast<std::size_t>(view)] = static_cast<int16_t>(count);
        for (int k = 0; k < count; ++k)
            spectrum->Roi[static_cast<std::size_t>(view)][static_cast<std::size_t>(k)] = {
                static_cast<int16_t>(100 * k + 10), static_cast<int16_t>(100 * k + 60)};
    }
    CurrentPageLayout Print(const PageMetrics& page = kPortrait) {
        canvas.primitives.clear();
        return printing::DrawCurrentSpectrumPage(input, page, canvas);
    }
    std::vector<const Primitive*> Texts() const {
        std::vector<const Primitive*> out;
        for (const auto& p : canvas.primitives)
            if (p.kind == Primitive::Kind::Text)
                out.push_back(&p);
        return out;
    }
    const Primitive* Text(const QString& text) const {
        for (const auto& p : canvas.primitives)
            if (p.kind == Primitive::Kind::Text && p.text == text)
                return &p;
        return nullptr;
    }
    QStringList TextsStartingWith(const QString& start) const {
        QStringList out;
        for (const auto* p : Texts())
            if (p->text.startsWith(start))
                out << p->text;
        return out;
    }
    // The x of every tick below the graph, the two end ticks included.
    std::vector<int32_t> XTicks(const printing::PrintedGraph& g, double s) const {
        std::vector<int32_t> xs;
        for (const auto& p : canvas.primitives)
            if (p.kind == Primitive::Kind::Line && p.y1 == Px(g.bottom + 2 * s) &&
                p.y2 == Px(g.bottom + 5 * s) && p.x1 == p.x2)
                xs.push_back(p.x1);
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    std::vector<int32_t> YTicks(const printing::PrintedGraph& g, double s) const {
        std::vector<int32_t> ys;
        for (const auto& p : canvas.primitives)
            if (p.kind == Primitive::Kind::Line && p.x1 == Px(g.left - 6 * s) && p.x2 == Px(g.left - 3 * s))
                ys.push_back(p.y1);
        std::sort(ys.begin(), ys.end());
        return ys;
    }
};

TEST_F(CurrentSpectrumPrintTest, GraphHeightAndCellsOfAPortraitPage) {
    struct Case {
        int16_t selection;
        int mcsRois, mcaRois;
        int16_t graphHeight;
    };
    const Case cases[] = {
        {1, 3, 5, 300},                   // one presentation: 300 whatever the ROIs
        {2, 3, 5, 300},   {3, 3, 5, 260}, // both: 300 - 5 x (3 + 5)
        {3, 16, 16, 140}, {3, 0, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection << " " << c.mcsRois << "+" << c.mcaRois);
        input.nPrintSelection = c.selection;
        Rois(0, c.mcsRois);
        Rois(1, c.mcaRois);
        const CurrentPageLayout layout = Print();
        EXPECT_FALSE(layout.landscape);
        EXPECT_EQ(layout.graphHeightUnits, c.graphHeight);
        EXPECT_FLOAT_EQ(layout.printScale, 4.0f);
        ASSERT_FALSE(layout.graphs.empty());
        const auto& first = layout.graphs.front();
        EXPECT_EQ(first.view, c.selection == 2 ? 1 : 0); // the amplitude spectrum alone takes the first cell
        EXPECT_EQ(first.left, 1320 + 1220 - 2052);
        EXPECT_EQ(first.right, 1320 + 1220);
        EXPECT_EQ(first.top, 40 + 200);
        EXPECT_EQ(first.bottom, 240 + c.graphHeight * 4);
        // Each next cell: graph, ROI table rows and a gap further down.
        int32_t top = first.top;
        for (const auto& g : layout.graphs) {
            EXPECT_EQ(g.top, top);
            top += (c.graphHeight + 10 * spectrum->nRoiCount[static_cast<std::size_t>(g.view)] + 60) * 4;
        }
        EXPECT_EQ(layout.textsTop, top);
        EXPECT_EQ(layout.textsLeft, first.left);
    }
}

TEST_F(CurrentSpectrumPrintTest, LandscapePagesUseOneOrTwoColumns) {
    const double single = 3440.0 / 640.0;
    const double twoColumn = 3440.0 / 1280.0;
    // Both presentations: MCS left, MCA right at the same top, texts in the left column 450 units below.
    input.nPrintSelection = 3;
    CurrentPageLayout layout = Print(kLandscape);
    EXPECT_TRUE(layout.landscape && layout.wide);
    EXPECT_EQ(layout.graphHeightUnits, 200);
    EXPECT_FLOAT_EQ(layout.printScale, float(twoColumn));
    ASSERT_EQ(layout.graphs.size(), 2u);
    const auto mcs = layout.graphs[0], mca = layout.graphs[1];
    EXPECT_EQ(mcs.view, 0);
    EXPECT_EQ(mca.view, 1);
    EXPECT_EQ(mcs.top, mca.top);
    EXPECT_EQ(mcs.top, Px(40 + 100 * twoColumn));
    EXPECT_EQ(mcs.right, Px(Px(3440 / 4.0 + 40) + 305 * twoColumn));
    EXPECT_EQ(mca.right, Px(Px(3 * 3440 / 4.0 + 40) + 305 * twoColumn));
    EXPECT_EQ(layout.textsLeft, mcs.left);
    EXPECT_EQ(layout.textsTop, Px(mcs.top + 450 * twoColumn));
    // The title keeps the scale of the single column.
    const Primitive* title = Text(QStringLiteral("Veltra (I) [Measurement #101500]"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font.height, Px(21 * single));
    EXPECT_EQ(title->y1, Px(40 + 10 * single));
    EXPECT_EQ(title->x1, Px(3440 / 2.0 + 40));

    // One presentation without ROIs: the single centred column, texts 260 units below the graph top.
    input.nPrintSelection = 1;
    layout = Print(kLandscape);
    EXPECT_FALSE(layout.wide);
    EXPECT_FLOAT_EQ(layout.printScale, float(single));
    EXPECT_EQ(layout.textsTop, Px(layout.graphs[0].top + 260 * single));

    // One presentation with ROIs: graph and table on the left, texts at the top of the right column.
    Rois(0, 2);
    layout = Print(kLandscape);
    EXPECT_TRUE(layout.wide);
    EXPECT_EQ(layout.textsTop, layout.graphs[0].top);
    EXPECT_EQ(layout.textsLeft, Px(Px(Px(3 * 3440 / 4.0 + 40) + 305 * twoColumn) - 513 * twoColumn));
}

TEST_F(CurrentSpectrumPrintTest, HorizontalAxisLabelsAndTicks) {
    const double s = 4;
    // All of 4096 channels: 8 per column, a tick every 1000 channels from the left end.
    CurrentPageLayout layout = Print();
    auto g = layout.graphs[0];
    EXPECT_NE(Text(QStringLiteral("0")), nullptr);
    EXPECT_NE(Text(QStringLiteral("4095")), nullptr);
    const int32_t step = Px(125 * s);
    EXPECT_EQ(XTicks(g, s),
              (std::vector<int32_t>{g.left, g.left, g.left + step, g.left + 2 * step, g.left + 3 * step,
                                    g.left + 4 * step, Px(g.left + 512 * s)}));
    // All of 16384 channels: the end ticks only.
    input.views[0] = {0, 16383, 16384, 32, 0, 0, 0};
    layout = Print();
    g = layout.graphs[0];
    EXPECT_EQ(XTicks(g, s), (std::vector<int32_t>{g.left, Px(g.left + 512 * s)}));
    EXPECT_NE(Text(QStringLiteral("16383")), nullptr);
    // The shown range zoomed to 0.25 channels per column: 128 channels, a tick every 100 channels at 400
    // units.
    input.bSelectionRange = true;
    input.views[0] = {1000, 1127, 4096, 0.25f, 0, 0, 0};
    layout = Print();
    g = layout.graphs[0];
    EXPECT_EQ(XTicks(g, s), (std::vector<int32_t>{g.left, Px(g.left + 400 * s), Px(g.left + 512 * s)}));
    EXPECT_NE(Text(QStringLiteral("1000")), nullptr);
    EXPECT_NE(Text(QStringLiteral("1127")), nullptr);
}

TEST_F(CurrentSpectrumPrintTest, EnergyAxisOfTheAmplitudeSpectrum) {
    const double s = 4;
    input.nPrintSelection = 2;
    input.views[1] = {0, 4095, 4096, 8, 0, 0, 0};
    spectrum->bEnergyAxis = true;
    // 0 to 1500 keV over channels 0 to 4095: ticks every 100 keV from 0 keV.
    spectrum->fECalActSlope = 1500.0f / 4095.0f;
    CurrentPageLayout layout = Print();
    auto g = layout.graphs[0];
    EXPECT_NE(Text(QStringLiteral("0.000 keV")), nullptr);
    EXPECT_NE(Text(QStringLiteral("1500.000 keV")), nullptr);
    std::vector<int32_t> expected = {g.left, Px(g.left + 512 * s)};
    for (int e = 0; e < 1500; e += 100) {
        const auto k = core::RoundHalfEven(e / (1500.0 / 4095.0) + 0.5);
        expected.push_back(Px(g.left + double(core::RoundHalfEven(double(k) / 8)) * s));
    }
    std::sort(expected.begin(), expected.end());
    const auto ticks = XTicks(g, s);
    ASSERT_EQ(ticks.size(), expected.size());
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_NEAR(ticks[i], expected[i], 4) << i; // one column of float arithmetic either way
    // The MCS pass never shows energies.
    input.nPrintSelection = 1;
    Print();
    EXPECT_TRUE(TextsStartingWith(QStringLiteral("0.000")).isEmpty());
    // A falling energy range draws the end ticks only, and ends.
    input.nPrintSelection = 2;
    spectrum->fECalActSlope = -0.5f;
    spectrum->fECalActOffset = 3000.0f;
    layout = Print();
    EXPECT_EQ(XTicks(layout.graphs[0], s).size(), 2u);
}

TEST_F(CurrentSpectrumPrintTest, VerticalScaleLabelsAndTicks) {
    const double s = 4;
    // Linear automatic scale topped at 65536: "0", "32 K", "64 K", eight intervals on the MCS graph.
    spectrum->lData[0][7] = 40000;
    CurrentPageLayout layout = Print();
    auto g = layout.graphs[0];
    for (const char* label : {"0", "32 K", "64 K"})
        EXPECT_NE(Text(QString::fromLatin1(label)), nullptr) << label;
    const Primitive* half = Text(QStringLiteral("32 K"));
    EXPECT_EQ(half->alignment, printing::align::Baseline | printing::align::Right);
    EXPECT_EQ(half->x1, Px(g.left - 8 * s));
    EXPECT_EQ(half->y1, Px((g.top + g.bottom) / 2.0 + 2 * s));
    EXPECT_EQ(YTicks(g, s).size(), 9u);

    // Offset scale from 1200 to 2000 counts: end labels, ticks at both ends and every 100 counts from 1200.
    for (int c = 0; c < 4096; ++c)
        spectrum->lData[0][c] = 1200;
    spectrum->lData[0][7] = 2000;
    input.views[0].nScaleMode = 4;
    layout = Print();
    g = layout.graphs[0];
    EXPECT_NE(Text(QStringLiteral("1200")), nullptr);
    EXPECT_NE(Text(QStringLiteral("2000")), nullptr);
    std::vector<int32_t> expected = {g.top, g.bottom};
    for (int value = 1200; value < 2000; value += 100) {
        const auto w = core::RoundHalfEven((value - 1200) / 800.0 * 300);
        expected.push_back(Px(double(core::RoundHalfEven(g.top / s + 300 - double(w))) * s));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(YTicks(g, s), expected);

    // Offset values from 10^9 on in units of 10^9.
    EXPECT_EQ(printing::OffsetScaleLabel(1500000000u), QStringLiteral("1.500*10e9"));
    EXPECT_EQ(printing::OffsetScaleLabel(999999999u), QStringLiteral("999999999"));

    // Logarithmic by hand, printed whole: the automatic decades; with the shown range: the hand-set 3.
    input.views[0].nScaleMode = 3;
    input.views[0].lFullScale = 3;
    layout = Print();
    EXPECT_EQ(TextsStartingWith(QStringLiteral("10e")),
              (QStringList{"10e0", "10e1", "10e2", "10e3", "10e4"}));
    input.bSelectionRange = true;
    Print();
    EXPECT_EQ(TextsStartingWith(QStringLiteral("10e")), (QStringList{"10e0", "10e1", "10e2", "10e3"}));
    // No decades at all: only the base, nothing divides by 0.
    input.views[0].lFullScale = 0;
    input.views[0].nScaleMode = 3;
    Print();
    EXPECT_FALSE(TextsStartingWith(QStringLiteral("10e")).isEmpty());
}

TEST_F(CurrentSpectrumPrintTest, FullScaleLabelTable) {
    const std::pair<int64_t, std::pair<const char*, const char*>> cases[] = {
        {64, {"32", "64"}},
        {512, {"256", "512"}},
        {1024, {"0.5 K", "1 K"}},
        {65536, {"32 K", "64 K"}},
        {1048576, {"0.5 M", "1 M"}},
        {1073741824, {"0.5 G", "1 G"}},
        {2147483648, {"1 G", "2 G"}},
        {4294967295, {"2 G", "4 G"}},
        {100, {"", ""}},
        {32, {"", ""}},
    };
    for (const auto& [top, labels] : cases) {
        const auto got = printing::FullScaleLabels(static_cast<int32_t>(static_cast<uint32_t>(top)));
        EXPECT_EQ(got.first, QString::fromLatin1(labels.first)) << top;
        EXPECT_EQ(got.second, QString::fromLatin1(labels.second)) << top;
    }
}

TEST_F(CurrentSpectrumPrintTest, RoiTablesAndMeasurementTexts) {
    input.nPrintSelection = 3;
    Rois(0, 3);
    Rois(1, 5);
    spectrum->tMcaState.nTimePerChannel = 100; // a KIB's 10 ms
    spectrum->dRealTime = 12.5;
    const CurrentPageLayout layout = Print();
    const double s = 4;
    const QString headerA = QStringLiteral("ROI No. Begin  End   Integral       Area  Area Error");
    const QString headerB =
        QStringLiteral("ROI No. Begin  End  Centroid    FWHM    FWTM   Integral       Area  Area Error");
    EXPECT_EQ(headerA.size(), 52);
    EXPECT_EQ(headerB.size(), 78);
    const Primitive* a = Text(headerA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x1, layout.graphs[0].left);
    EXPECT_EQ(a->y1, Px(layout.graphs[0].bottom + 25 * s));
    ASSERT_NE(Text(headerB), nullptr);
    // One line per ROI, each as long as its header, 10 units apart from 45 units below the base line.
    QStringList mcsLines, mcaLines;
    for (const auto* p : Texts()) {
        if (p->y1 > layout.graphs[0].bottom + 30 * s && p->y1 < layout.graphs[1].top && p->text.size() == 52)
            mcsLines << p->text;
        if (p->y1 > layout.graphs[1].bottom + 30 * s && p->text.size() == 78)
            mcaLines << p->text;
    }
    EXPECT_EQ(mcsLines.size(), 3);
    EXPECT_EQ(mcaLines.size(), 5);
    // ROI 2 from 110 to 160 over 51 channels of 1000 counts: integral 51000, no net area above the line
    // between its edges, and the Poisson error of that area.
    EXPECT_EQ(mcsLines[1], QStringLiteral("     2   110   160      51000          0        1118"));
    EXPECT_NE(Text(QStringLiteral("Dwell Time = 1000.0 ms")), nullptr);
    EXPECT_NE(Text(QStringLiteral("Real Time = 12.500 s")), nullptr);
    const Primitive* remarks = Text(QStringLiteral("Remarks:"));
    ASSERT_NE(remarks, nullptr);
    EXPECT_EQ(remarks->y1, Px(layout.textsTop + 20 * s));
    spectrum->tMcaState.nTimePerChannel = 65535;
    Print();
    EXPECT_NE(Text(QStringLiteral("Dwell Time = 655350.0 ms")), nullptr);

    // The keV table: 107 characters, a centroid of 0 as "0.00 keV".
    spectrum->bEnergyAxis = true;
    spectrum->fECalActSlope = 0.5f;
    Print();
    const QString headerC = printing::RoiTableHeader(printing::RoiTableFormat::Energies);
    EXPECT_EQ(headerC.size(), 107);
    const QStringList keV = TextsStartingWith(QStringLiteral("     1"));
    ASSERT_FALSE(keV.isEmpty());
    EXPECT_EQ(keV.back().size(), 107);
    EXPECT_EQ(keV.back().mid(6 + 26, 13), QStringLiteral("     0.00 keV"));
}

// The time per channel of the setup in memory, in the model's own unit and in the batch printout's form: a
// ZEF's 100 µs steps are no multiple of the KIB's 10 ms, whatever its state record's KIB field holds.
TEST_F(CurrentSpectrumPrintTest, TheDwellTimeIsPrintedInTheModelsOwnUnit) {
    const struct {
        int16_t model;
        uint32_t zefTime; // 100 µs
        uint16_t kibTime; // 10 ms
        const char* printed;
    } cases[] = {
        {devlink::model::Zef, 10, 0, "Dwell Time = 1.0 ms"},
        {devlink::model::Zef, 1, 0, "Dwell Time = 0.1 ms"},
        {devlink::model::Zef, 15, 100, "Dwell Time = 1.5 ms"},
        {devlink::model::Zef, 10000, 100, "Dwell Time = 1000.0 ms"},
        {devlink::model::Zef, 4294967295u, 0, "Dwell Time = 429496729.5 ms"},
        {devlink::model::Zef, 0, 100, "Dwell Time = ?"},
        {devlink::model::Kib, 10, 1, "Dwell Time = 10.0 ms"},
        {devlink::model::Kib, 10, 0, "Dwell Time = ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        spectrum->nMcaModel = c.model;
        spectrum->tMcaStateZef.lTimePerChannel = c.zefTime;
        spectrum->tMcaState.nTimePerChannel = c.kibTime;
        Print();
        EXPECT_EQ(TextsStartingWith(QStringLiteral("Dwell Time")),
                  QStringList{QString::fromLatin1(c.printed)});
    }
}

TEST_F(CurrentSpectrumPrintTest, CurveRoiBandsAndFrame) {
    // 7 pixels a unit, one channel a column.
    const PageMetrics page{4640, 5000, 40, 40};
    const double s = 7;
    input.views[0] = {0, 511, 512, 1, 0, 0, 0};
    spectrum->nRoiCount[0] = 3;
    spectrum->Roi[0][0] = {100, 200};
    spectrum->Roi[0][1] = {600, 700}; // wholly after the range
    spectrum->Roi[0][2] = {300, 310};
    const CurrentPageLayout layout = Print(page);
    const auto g = layout.graphs[0];
    int grey = 0, dotted = 0, black = 0;
    for (const auto& p : canvas.primitives) {
        if (p.kind != Primitive::Kind::Line)
            continue;
        if (p.pen.colour == printing::kCurveGrey) {
            ++grey;
            EXPECT_EQ(p.y1, g.bottom);
            EXPECT_EQ(p.pen.width, Px(s + 0.5));
            EXPECT_GE(p.x1, g.left);
            EXPECT_LE(p.x1, g.right);
        } else if (p.pen.style == printing::PrintPen::Style::Dot) {
            ++dotted;
            EXPECT_EQ(p.y1, g.bottom);
            EXPECT_EQ(p.y2, g.top);
        } else if (p.pen.width == Px(s + 0.5) && p.y1 == g.bottom) {
            ++black;
        }
    }
    EXPECT_EQ(grey, 512);
    EXPECT_EQ(dotted, 4 * 8); // two ROIs in range, two bands each, 8 pixels wide
    EXPECT_EQ(black, 101 + 11);
    const Primitive& frame =
        *std::find_if(canvas.primitives.rbegin(), canvas.primitives.rend(),
                      [](const Primitive& p) { return p.kind == Primitive::Kind::Rectangle; });
    EXPECT_EQ(frame.kind, Primitive::Kind::Rectangle);
    EXPECT_TRUE(frame.hollow);
    EXPECT_EQ(frame.x1, Px(g.left - 2 * s));
    EXPECT_EQ(frame.y1, Px(g.top - s));
    EXPECT_EQ(frame.x2, g.right);
    EXPECT_EQ(frame.y2, Px(g.bottom + s));
    EXPECT_EQ(frame.pen.width, Px(2 * s + 0.5));

    // Pixels: squares of half side Int(7 / 4) = 1 in a one-pixel pen.
    input.lGraphType = 2;
    spectrum->nRoiCount[0] = 0;
    Print(page);
    const auto square =
        std::find_if(canvas.primitives.begin(), canvas.primitives.end(), [](const Primitive& p) {
            return p.kind == Primitive::Kind::Rectangle && p.pen.colour == printing::kCurveGrey;
        });
    ASSERT_NE(square, canvas.primitives.end());
    EXPECT_EQ(square->x2 - square->x1, 2);
    EXPECT_EQ(square->pen.width, 0);
}

} // namespace
