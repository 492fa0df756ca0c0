// The batch printout's pages: the paper's turn and the grid of each arrangement, the cells in order over the
// pages, the footers, and what one cell of a file shows.
#include "printing/BatchPrint.h"
#include "core/Rounding.h"
#include "tests/support/QtPrinting.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

using printing::BatchLayout;
using printing::BatchPrintJob;
using printing::BatchSettings;
using printing::PageMetrics;
using printing::PaperTurn;
using printing::Primitive;
using printing::RecordingCanvas;

// A4 at 300 dpi with offsets of 50 pixels, held portrait and landscape, and a square sheet.
constexpr PageMetrics kA4Portrait{2480, 3508, 50, 50};
constexpr PageMetrics kA4Landscape{3508, 2480, 50, 50};
constexpr PageMetrics kSquare{3000, 3000, 50, 50};

int32_t Px(double v) {
    return core::RoundToInt32(v);
}

TEST(BatchLayoutTest, EachArrangementTurnsThePaperToItsShapeAndScalesToFit) {
    struct Case {
        PageMetrics page;
        int16_t perPage;
        PaperTurn turn;
        int columns, rows;
        double scale;
    };
    // Portrait A4: layout 2280 x 3308, turned 3308 x 2280.
    const Case cases[] = {
        {kA4Portrait, 1, PaperTurn::Up, 1, 1, 2280.0 / 450}, // limited by the height: H/450, not W/640
        {kA4Portrait, 2, PaperTurn::None, 1, 2, 2280.0 / 640},
        {kA4Portrait, 4, PaperTurn::Up, 2, 2, 2280.0 / 900},
        {kA4Portrait, 8, PaperTurn::None, 2, 4, 2280.0 / 1280},
        {kA4Portrait, 16, PaperTurn::Up, 4, 4, 2280.0 / 1800},
        {kA4Landscape, 1, PaperTurn::None, 1, 1, 2280.0 / 450},
        {kA4Landscape, 2, PaperTurn::Down, 1, 2, 2280.0 / 640},
        {kA4Landscape, 8, PaperTurn::Down, 2, 4, 2280.0 / 1280},
        {kA4Landscape, 16, PaperTurn::None, 4, 4, 2280.0 / 1800},
        // A square sheet cannot be turned: its layout counts as portrait.
        {kSquare, 4, PaperTurn::None, 1, 2, 2800.0 / 900},
        {kSquare, 8, PaperTurn::None, 2, 4, 2800.0 / 1800},
        {kSquare, 16, PaperTurn::None, 1, 2, 2800.0 / 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.page.physicalWidth << "x" << c.page.physicalHeight << " per page " << c.perPage);
        const BatchLayout layout(c.page, c.perPage);
        EXPECT_EQ(layout.Turn(), c.turn);
        EXPECT_EQ(layout.TextAngle(), c.turn == PaperTurn::Up ? 900 : c.turn == PaperTurn::Down ? 2700 : 0);
        EXPECT_EQ(layout.Columns(), c.columns);
        EXPECT_EQ(layout.Rows(), c.rows);
        EXPECT_FLOAT_EQ(layout.Scale(), float(c.scale));
        // The first cell: first column, top row 50 units down, the graph 513 wide and 250 high.
        const double s = layout.Scale();
        EXPECT_EQ(layout.centreX, Px(layout.Width() / (2.0 * c.columns) + layout.OffsetX()));
        EXPECT_EQ(layout.top, Px(layout.OffsetY() + 50 * s));
        EXPECT_EQ(layout.bottom, Px(layout.top + 250 * s));
        EXPECT_EQ(layout.right, Px(layout.centreX + 305 * s));
        EXPECT_EQ(layout.left, Px(layout.right - 513 * s));
    }
}

TEST(BatchLayoutTest, CellsFillEachPageRowByRow) {
    BatchLayout layout(kA4Landscape, 4);
    const double s = layout.Scale();
    const int32_t w = layout.Width();
    struct Step {
        bool newPage;
        int32_t centreX;
        int rowUnits;
    };
    const Step steps[] = {
        {false, Px(w / 4.0 + 50), 50},      {false, Px(3 * w / 4.0 + 50), 50}, {false, Px(w / 4.0 + 50), 475},
        {false, Px(3 * w / 4.0 + 50), 475}, {true, Px(w / 4.0 + 50), 50},
    };
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(layout.PlaceCell(k), steps[k].newPage);
        EXPECT_EQ(layout.centreX, steps[k].centreX);
        EXPECT_EQ(layout.top, Px(50 + steps[k].rowUnits * s));
    }
    // Two a page on landscape paper (turned): the second row 425 units below the first.
    BatchLayout two(kA4Landscape, 2);
    const int32_t firstTop = two.top;
    EXPECT_FALSE(two.PlaceCell(1));
    EXPECT_EQ(two.top, Px(two.OffsetY() + 475 * double(two.Scale())));
    EXPECT_NEAR(two.top - firstTop, 425 * two.Scale(), 1);
    EXPECT_TRUE(two.PlaceCell(2));
}

class BatchPrintJobTest : public ::testing::Test {
protected:
    std::unique_ptr<core::SpectrumRecord> spectrum = std::make_unique<core::SpectrumRecord>();
    printing::FileToPrint file;
    BatchSettings settings;

    void SetUp() override {
        file.spectrum = spectrum.get();
        file.values.nPrintChannels = {4096, 4096};
        file.values.nPrintMcsInput = 1;
        spectrum->sTitle = QStringLiteral(" [/.../DATA/a.spe]");
        for (int c = 0; c < 4096; ++c)
            spectrum->lData[0][c] = spectrum->lData[1][c] = 500;
    }
    static QStringList Texts(const RecordingCanvas& page) {
        QStringList out;
        for (const auto& p : page.primitives)
            if (p.kind == Primitive::Kind::Text)
                out << p.text;
        return out;
    }
    static int Frames(const RecordingCanvas& page) {
        int n = 0;
        for (const auto& p : page.primitives)
            n += p.kind == Primitive::Kind::Rectangle && p.hollow;
        return n;
    }
    static const Primitive* Find(const RecordingCanvas& page, const QString& text) {
        for (const auto& p : page.primitives)
            if (p.kind == Primitive::Kind::Text && p.text == text)
                return &p;
        return nullptr;
    }
};

TEST_F(BatchPrintJobTest, SeventeenCellsAtSixteenAPageMakeTwoTurnedPagesWithFooters) {
    settings.nSpectraPerPage = 16;
    BatchPrintJob job(kA4Portrait, settings);
    for (int k = 0; k < 17; ++k)
        job.PrintFile(file);
    const std::vector<RecordingCanvas> pages = job.Finish();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Frames(pages[0]), 16);
    EXPECT_EQ(Frames(pages[1]), 1);
    const BatchLayout& layout = job.Layout();
    for (int i = 0; i < 2; ++i) {
        const Primitive* footer =
            Find(pages[static_cast<std::size_t>(i)], QStringLiteral("Page %1 of 2").arg(i + 1));
        ASSERT_NE(footer, nullptr) << i;
        EXPECT_EQ(footer->alignment, printing::align::Bottom | printing::align::Center);
        EXPECT_EQ(footer->x1, Px(layout.Width() / 2.0 + layout.OffsetX()));
        EXPECT_EQ(footer->y1, layout.Height() + layout.OffsetY());
        EXPECT_EQ(footer->font.height, Px(21 * double(layout.Scale())));
    }
    // Every text of the turned layout is written with the escapement of the turn.
    for (const auto& page : pages)
        for (const auto& p : page.primitives)
            if (p.kind == Primitive::Kind::Text) {
                EXPECT_EQ(p.font.escapement, 900) << p.text.toStdString();
            }
    // The last cell of page 1 lies in the fourth column of the fourth row.
    const double s = layout.Scale();
    const auto lastFrame =
        std::find_if(pages[0].primitives.rbegin(), pages[0].primitives.rend(),
                     [](const Primitive& p) { return p.kind == Primitive::Kind::Rectangle && p.hollow; });
    const int32_t centre = Px(7.0 * layout.Width() / 8 + layout.OffsetX());
    EXPECT_EQ(lastFrame->x2, Px(centre + 305 * s));
    EXPECT_EQ(lastFrame->y1, Px(Px(layout.OffsetY() + 1325 * s) - s));
}

TEST_F(BatchPrintJobTest, ASinglePageHasNoFooterAndAJobWithoutCellsIsOneEmptyPage) {
    settings.nSpectraPerPage = 8;
    settings.nPrintSelection = 12;
    BatchPrintJob job(kA4Portrait, settings);
    for (int k = 0; k < 3; ++k)
        job.PrintFile(file);
    EXPECT_EQ(job.CellsPrinted(), 6);
    const auto pages = job.Finish();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Texts(pages[0]).filter(QStringLiteral("Page ")).isEmpty());
    EXPECT_EQ(job.Layout().Turn(), PaperTurn::None);

    BatchPrintJob empty(kA4Portrait, settings);
    const auto none = empty.Finish();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].primitives.empty());
}

TEST_F(BatchPrintJobTest, BothPresentationsOfAFileShareOneTitleAndOneTimeLine) {
    struct Case {
        int16_t perPage;
        int titles, timeLines;
    };
    const Case cases[] = {{4, 1, 1}, {1, 2, 2}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perPage);
        settings.nSpectraPerPage = c.perPage;
        settings.nPrintSelection = 12;
        BatchPrintJob job(kA4Landscape, settings);
        job.PrintFile(file);
        int titles = 0, times = 0;
        const int32_t firstCentre =
            Px(job.Layout().Width() / (c.perPage == 4 ? 4.0 : 2.0) + job.Layout().OffsetX());
        for (const auto& page : job.Finish())
            for (const auto& p : page.primitives) {
                if (p.text == QStringLiteral("Veltra (I) [/.../DATA/a.spe]")) {
                    ++titles;
                    if (c.perPage == 4) { // between the MCS cell on the left and the MCA cell on the right
                        EXPECT_EQ(p.x1, Px(firstCentre + job.Layout().Width() / 4.0));
                    }
                }
                times += p.text.startsWith(QStringLiteral("Start Time = "));
            }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(times, c.timeLines);
    }
}

TEST_F(BatchPrintJobTest, WhatACellShows) {
    settings.nSpectraPerPage = 1;
    settings.nPrintSelection = 12;
    file.values.nPrintChannels = {4096, 256};
    file.values.dPrintDwellTime = 0;
    spectrum->nRoiCount[1] = 1;
    spectrum->Roi[1][0] = {10, 20};
    spectrum->sRemark1 = QString(61, QLatin1Char('x'));
    BatchPrintJob job(kA4Landscape, settings);
    job.PrintFile(file);
    const auto pages = job.Finish();
    ASSERT_EQ(pages.size(), 2u);
    const BatchLayout& layout = job.Layout();
    const double s = layout.Scale();
    const auto ticks = [&](const RecordingCanvas& page) {
        std::vector<int32_t> xs;
        for (const auto& p : page.primitives)
            if (p.kind == Primitive::Kind::Line && p.y1 == Px(layout.bottom + 2 * s) &&
                p.y2 == Px(layout.bottom + 5 * s))
                xs.push_back(p.x1);
        return xs;
    };
    // 4096 MCS channels: 8 a column, right label 4095, a tick every 1000 channels from the left edge.
    EXPECT_NE(Find(pages[0], QStringLiteral("4095")), nullptr);
    EXPECT_EQ(ticks(pages[0]), (std::vector<int32_t>{layout.left, Px(layout.left + 512 * s), layout.left,
                                                     Px(layout.left + 125 * s), Px(layout.left + 250 * s),
                                                     Px(layout.left + 375 * s), Px(layout.left + 500 * s)}));
    EXPECT_NE(Find(pages[0], QStringLiteral("Dwell Time = ?")), nullptr);
    // A remark of 61 characters: "Remarks:" in the smaller font, the time line keeps the label font.
    EXPECT_EQ(Find(pages[0], QStringLiteral("Remarks:"))->font.height, Px(10.8 * s));
    EXPECT_EQ(Find(pages[0], QStringLiteral("Dwell Time = ?"))->font.height, Px(12 * s));
    // 256 amplitude channels: two columns a channel, ticks every 200 units; the ROI from 10 to 20 has its
    // edges at 21 and 41 units, each two units (and one pixel) wide.
    EXPECT_EQ(ticks(pages[1]), (std::vector<int32_t>{layout.left, Px(layout.left + 512 * s),
                                                     Px(layout.left + 200 * s), Px(layout.left + 400 * s)}));
    std::vector<int32_t> dotted;
    for (const auto& p : pages[1].primitives)
        if (p.kind == Primitive::Kind::Line && p.pen.style == printing::PrintPen::Style::Dot)
            dotted.push_back(p.x1);
    ASSERT_EQ(dotted.size(), 2 * std::size_t(int(2 * s) + 1));
    EXPECT_EQ(dotted.front(), Px(layout.left + 21 * s));
    EXPECT_EQ(dotted[std::size_t(int(2 * s) + 1)], Px(layout.left + 41 * s));

    // A file without an amplitude spectrum: its amplitude cell says so, without a frame.
    file.values.nPrintMcsInput = 0;
    BatchPrintJob ttl(kA4Landscape, settings);
    ttl.PrintFile(file);
    const auto ttlPages = ttl.Finish();
    EXPECT_NE(Find(ttlPages[1], QStringLiteral("No MCA spectrum exists!")), nullptr);
    EXPECT_NE(Find(ttlPages[1], QStringLiteral("(Input type = \"extern TTL\")")), nullptr);
    EXPECT_EQ(Frames(ttlPages[1]), 0);
}

TEST_F(BatchPrintJobTest, ScaleModesOfTheCells) {
    // Offset linear for both presentations: the MCS cell uses it, the amplitude cell the linear scale.
    settings.nSpectraPerPage = 2;
    settings.nPrintSelection = 12;
    settings.nPrintScaleMode = 4;
    spectrum->lData[0][9] = 900;
    spectrum->lData[1][9] = 900;
    BatchPrintJob job(kA4Portrait, settings);
    job.PrintFile(file);
    const QStringList texts = Texts(job.Finish()[0]);
    EXPECT_TRUE(texts.contains(QStringLiteral("500")));
    EXPECT_TRUE(texts.contains(QStringLiteral("900")));
    EXPECT_TRUE(texts.contains(QStringLiteral("0.5 K")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1 K")));
    // Logarithmic with 4 decades (counts up to 10^4): five ticks, "10e0" to "10e4".
    settings.nPrintScaleMode = 2;
    settings.nPrintSelection = 4;
    spectrum->lData[0][9] = 9000;
    BatchPrintJob log(kA4Portrait, settings);
    log.PrintFile(file);
    EXPECT_EQ(Texts(log.Finish()[0]).filter(QStringLiteral("10e")),
              (QStringList{"10e0", "10e1", "10e2", "10e3", "10e4"}));
}

} // namespace
