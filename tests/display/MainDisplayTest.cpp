/*
 * Tests the main display as a complete widget, from counts in the shared state to pixels on the
 * diagram. A test writes counts, ROIs and settings through S(), calls a key handler or
 * OrganizeSpectrumDisplay, and then reads back state, label texts and back-buffer pixels. Index 0
 * stands for the MCS view and 1 for the amplitude (MCA) view; presentations 2 and 3 are their
 * rejected counterparts, and row 4 holds the additional trace. Hooks take the place of the rest of
 * the program, so a test can count calls or let a read fail. The ROI table and the diagram's
 * pointer are tested here too.
 */
#include "display/MainDisplay.h"
#include "display/Palette.h"
#include "display/RoiTableWindow.h"
#include "display/ViewArithmetic.h"
#include "tests/support/Fixtures.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <vector>

using namespace display;

namespace {

// A display whose diagram is 512 x 200 pixels: one display column per pixel.
constexpr int kWidth = 512 + 116;
// The margins are what the layout takes away: 628 - 19 - 94 - 3 = 512 columns, and 342 + 25 - 74 -
// 90 - 3 = 200 rows. Pixel positions in the tests rest on these two results.
constexpr int kHeight = 200 + 142;

// Gives each test a shown display with 512 amplitude channels, one per column, and 1024 MCS
// channels, two per column. It starts on the amplitude view in the colour look.
class MainDisplayTest : public testing_support::VeltraTest {
protected:
    MainDisplayTest() {
        SetView(1, 512);
        SetView(0, 1024);
        S().display.nPresentation = 1;
        SetColorLook(S().display);
        // The calibration in force, as the core's conversions compute it.
        MainWindowHooks& hooks = display.Hooks();
        // The hooks read the record at each call, so a test may change the slope later and the
        // next conversion uses it.
        hooks.ChannelToEnergy = [this](float c) {
            return Calibration().fECalActSlope * c + Calibration().fECalActOffset;
        };
        // The inverse of the hook above; it divides by the slope, which therefore must not be 0
        // when it is called.
        hooks.EnergyToChannel = [this](float e) {
            return (e - Calibration().fECalActOffset) / Calibration().fECalActSlope;
        };
        // The offset cancels out in a difference, and abs() makes the order of the two channels
        // irrelevant.
        hooks.ChannelSpanToEnergy = [this](float a, float b) {
            return Calibration().fECalActSlope * std::abs(b - a);
        };
        display.resize(kWidth, kHeight);
        display.show();
    }

    core::SpectrumRecord& Calibration() { return S().main.tSpectrum; }
    void SetView(int view, int16_t channels) { StoreView(S().display, view, WholeSpectrumView(channels)); }
    // The span points into the record itself, so writing to it changes the counts that the display
    // reads.
    std::span<uint32_t> Row(int row) { return S().main.tSpectrum.lData[row]; }
    // Reads the buffer the display draws into, not the screen, so other windows lying above cannot
    // change the result.
    QRgb DiagramPixel(int x, int y) { return display.Diagram()->BackBuffer().pixel(x, y); }
    // Coordinates here are those of the surrounding display, in which the diagram starts at (91,
    // 6).
    QRgb TickPixel(int x, int y) { return display.SpectrumDisplay()->BackBuffer().pixel(x, y); }
    QString Caption() { return display.window()->windowTitle(); }

    MainDisplay display;
};

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

} // namespace

TEST_F(MainDisplayTest, LaysTheDiagramOutForTheWindow) {
    EXPECT_EQ(display.Diagram()->size(), QSize(512, 200));
    EXPECT_EQ(display.Diagram()->BackBuffer().size(), QSize(512, 200));
    EXPECT_EQ(display.SpectrumDisplay()->geometry(), QRect(8, 2, kWidth - 19, kHeight + 25 - 74));
    EXPECT_EQ(display.CommandFunctionButton(0)->y(), kHeight + 25 - 50);
    EXPECT_EQ(display.LabelFunctionButtons(0)->y(), kHeight + 25 - 71);
    EXPECT_EQ(display.LabelXScale(0)->pos(), QPoint(87, 212));
}

TEST_F(MainDisplayTest, KnownBarInTheGraphColourAtItsColumn) {
    Row(1)[100] = 1000;
    display.OrganizeSpectrumDisplay();
    // The scale goes up to a round binary value that holds the peak: 1000 gives 1024 here, and 12
    // gives 16 in the trace test.
    EXPECT_EQ(S().display.lFullScale[1], 1024); // automatic linear scale
    // 1000 of 1024 counts: the bar's top at y = 200 - 195.
    EXPECT_EQ(DiagramPixel(100, 199), kRed);
    // 1000 * 200 / 1024 is 195, so the bar ends at y = 5. The line stops short of its end point,
    // which makes row 6 the topmost red one.
    EXPECT_EQ(DiagramPixel(100, 6), kRed);
    EXPECT_EQ(DiagramPixel(100, 5), kBlack);
    EXPECT_EQ(DiagramPixel(99, 150), kBlack);
    EXPECT_EQ(DiagramPixel(101, 150), kBlack);
    EXPECT_EQ(display.LabelYScale(0)->text(), "0");
    // K counts 1024, so the middle of the scale, 512, reads 0.5 K.
    EXPECT_EQ(display.LabelYScale(1)->text(), "0.5 K");
    EXPECT_EQ(display.LabelYScale(2)->text(), "1 K");
    EXPECT_EQ(display.LabelYScale(2)->y(), 0);
    EXPECT_EQ(display.LabelYScale(0)->y(), 200);
    EXPECT_FALSE(display.LabelYScale(3)->isVisible());
    EXPECT_EQ(display.LabelXScale(0)->text(), "0");
    EXPECT_EQ(display.LabelXScale(1)->text(), "511");
}

TEST_F(MainDisplayTest, GreyLookHasNoColour) {
    for (int c = 0; c < 512; ++c) {
        Row(1)[static_cast<size_t>(c)] = static_cast<uint32_t>((c * 37) % 900);
    }
    S().main.tSpectrum.nRoiCount[1] = 1;
    S().main.tSpectrum.Roi[1][0] = {100, 150};
    display.MakeGrey();
    display.OrganizeSpectrumDisplay();
    for (const QImage* image : {&display.Diagram()->BackBuffer(), &display.SpectrumDisplay()->BackBuffer()}) {
        int grey = 0;
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                const QRgb p = image->pixel(x, y);
                ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
                // White passes the grey test too, so other pixels are counted to show that the
                // picture is not simply empty.
                grey += p != kWhite ? 1 : 0;
            }
        }
        EXPECT_GT(grey, 0); // something was drawn
    }
    // Channel 120 lies inside the ROI and holds 120 * 37 % 900 = 840 counts, so there is a bar to
    // colour at the bottom row.
    EXPECT_EQ(DiagramPixel(120, 199), 0xFF707070); // ROI colour of the grey look
    EXPECT_EQ(display.LabelYScale(2)->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(MainDisplayTest, LogScalePutsACountOnItsDecadeRow) {
    Row(1)[100] = 1000;
    Row(1)[200] = 10;
    display.OrganizeSpectrumDisplay();
    display.VerticalScaleKeyPressed(); // linear -> logarithmic
    EXPECT_EQ(S().display.nScaleMode[1], 2);
    // On the logarithmic scale this field holds the number of decades and not a count.
    EXPECT_EQ(S().display.lFullScale[1], 3); // three decades hold 1000
    // 10 counts is decade 1 of 3: y = 200 - 200 / 3.
    EXPECT_EQ(DiagramPixel(200, 134), kRed);
    EXPECT_EQ(DiagramPixel(200, 133), kBlack);
    // 1000 fills the three decades, so the bar ends at y = 0 and row 1 is the first one drawn.
    EXPECT_EQ(DiagramPixel(100, 1), kRed);
    EXPECT_EQ(display.LabelYScale(1)->text(), "10e1");
    EXPECT_EQ(display.LabelYScale(1)->y(), 133);
    EXPECT_TRUE(display.LabelYScale(3)->isVisible());
    EXPECT_FALSE(display.LabelYScale(4)->isVisible());
    // Its tick on the display: 6 + 133.3, two pixels wide.
    EXPECT_EQ(TickPixel(86, 139), kWhite);
    EXPECT_EQ(TickPixel(86, 137), kBlack);
    // The caption is written downwards, one character per line, with an empty line between the
    // words.
    EXPECT_EQ(display.LabelVfs()->text(), "a\nu\nt\no\n\nl\no\ng");
    display.VerticalScaleKeyPressed(); // the MCA view goes back to linear
    EXPECT_EQ(S().display.nScaleMode[1], 0);
}

TEST_F(MainDisplayTest, XTicksEveryHundredChannels) {
    display.OrganizeSpectrumDisplay();
    // 512 channels at one channel per column: ticks at 191, 291, ... below the diagram; the end ticks at 91,
    // 603.
    const int h = 200;
    // The diagram starts at x = 91, so channel 100 has its tick at 191. The end ticks are longer:
    // only they still show at h + 11.
    EXPECT_EQ(TickPixel(191, h + 8), kWhite);
    EXPECT_EQ(TickPixel(191, h + 11), kBlack);
    EXPECT_EQ(TickPixel(603, h + 11), kWhite);
    EXPECT_EQ(TickPixel(150, h + 8), kBlack);
    // Expanding halves the channels per column. Channel 100 moves to 91 + 200 = 291, and the 512
    // columns now end at channel 255.
    display.ExpandKeyPressed();
    // 0.5 channels per column from channel 0: every 200 pixels from 291.
    EXPECT_EQ(TickPixel(191, h + 8), kBlack);
    EXPECT_EQ(TickPixel(291, h + 8), kWhite);
    EXPECT_EQ(display.LabelXScale(1)->text(), "255");
}

TEST_F(MainDisplayTest, CaptionAndFunctionKeyCaptions) {
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(Caption(), "Veltra (I) [Empty spectrum] - Evaluation screen");
    EXPECT_EQ(display.LabelFunctionButtons(1)->text(), "Trans"); // offline: as built
    EXPECT_EQ(display.LabelFunctionButtons(2)->text(), "MCS");
    EXPECT_EQ(display.LabelFunctionButtons(8)->text(), "Ener");
    S().core.bMcaOnline = true;
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(Caption(), "Veltra (I) [Empty spectrum] - Acquire screen");
    EXPECT_EQ(display.LabelFunctionButtons(1)->text(), "Trans");
    EXPECT_EQ(display.LabelFunctionButtons(3)->text(), "Start");
    // Online, the second key offers the other screen: "Acqu" while the evaluation screen is up.
    S().main.bEvaluationScreen = true;
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(display.LabelFunctionButtons(1)->text(), "Acqu");
    // Offline the captions stay as they were and the screen is the evaluation screen whatever runs.
    S().core.bMcaOnline = false;
    S().main.bAcquiring = true;
    S().main.bEvaluationScreen = false;
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(Caption(), "Veltra (I) [Empty spectrum] - Evaluation screen");
    EXPECT_EQ(display.LabelFunctionButtons(1)->text(), "Acqu");
}

TEST_F(MainDisplayTest, RejectedSpectrumKeyAndCaptionSuffix) {
    auto& spectrum = S().main.tSpectrum;
    spectrum.bRejectedSpectrumOn = true;
    spectrum.tMcaState.nMcsInputType = 1; // input rate
    S().display.nPresentation = 0;
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(spectrum.sRejectTitle, ""); // the input-rate MCS series has no suffix
    EXPECT_EQ(display.LabelFunctionButtonsControl(8)->text(), "Rej");
    // The key keeps the kind of spectrum and switches to its rejected counterpart, here from
    // presentation 0 to 2.
    display.RejectedKeyPressed();
    EXPECT_EQ(S().display.nPresentation, 2);
    EXPECT_EQ(display.LabelFunctionButtonsControl(8)->text(), "Acc");
    display.PresentationKeyPressed(); // rejected MCS -> rejected amplitude spectrum
    EXPECT_EQ(S().display.nPresentation, 3);
    EXPECT_EQ(Caption(), "Veltra (I) [Empty spectrum] - Evaluation screen (Rejected spectrum)");
    display.PresentationKeyPressed(); // with input rate back to the accepted MCS series
    EXPECT_EQ(S().display.nPresentation, 0);
}

TEST_F(MainDisplayTest, EachViewKeepsItsState) {
    display.OrganizeSpectrumDisplay();
    display.ExpandKeyPressed();
    display.VerticalScaleKeyPressed();
    // A copy of the stored view, taken to show below that key presses on the MCS view leave it
    // untouched.
    const ViewRange mca = LoadView(S().display, 1);
    display.PresentationKeyPressed();
    EXPECT_EQ(S().display.nPresentation, 0);
    // The scale key steps through modes 0, 2 and 4 on the MCS view, while the amplitude view goes
    // from 2 straight back to 0.
    display.VerticalScaleKeyPressed();
    display.VerticalScaleKeyPressed(); // the MCS view reaches the offset scale
    EXPECT_EQ(S().display.nScaleMode[0], 4);
    EXPECT_EQ(display.LabelVfs()->text(), "l\ni\nn\n\no\nf\nf\ns\ne\nt");
    EXPECT_EQ(display.LabelXScale(1)->text(), "1023");
    display.PresentationKeyPressed();
    EXPECT_EQ(LoadView(S().display, 1), mca);
    EXPECT_EQ(S().display.nScaleMode[1], 2);
    display.PresentationKeyPressed();
    EXPECT_EQ(display.LabelVfs()->text(), "l\ni\nn\n\no\nf\nf\ns\ne\nt");
}

TEST_F(MainDisplayTest, ChannelEnergyAndSwapKeys) {
    display.OrganizeSpectrumDisplay();
    auto& spectrum = S().main.tSpectrum;
    // With slope 0.5 and no offset the last channel, 511, lies at 255.5 keV.
    spectrum.fECalActSlope = 0.5f;
    display.ChannelEnergyKeyPressed();
    EXPECT_TRUE(spectrum.bEnergyAxis);
    EXPECT_EQ(display.LabelFunctionButtons(8)->text(), "Chan");
    EXPECT_EQ(display.LabelXScale(1)->text(), "255.500 keV");
    S().display.nPresentation = 0;
    display.ChannelEnergyKeyPressed(); // on the MCS view only the flag and the caption change
    EXPECT_FALSE(spectrum.bEnergyAxis);
    EXPECT_EQ(display.LabelFunctionButtons(8)->text(), "Ener");
    display.SwapKeyPressed(); // no trace: nothing
    EXPECT_FALSE(S().display.bSwapSpectra);
    S().main.bAdditionalSpectrum = true;
    display.SwapKeyPressed();
    EXPECT_TRUE(S().display.bSwapSpectra);
}

TEST_F(MainDisplayTest, TraceScaleBesideTheSpectrumScale) {
    S().display.nPresentation = 0;
    S().main.bAdditionalSpectrum = true;
    Row(0)[10] = 1000;
    Row(4)[10] = 12;
    display.OrganizeSpectrumDisplay();
    // The trace has a scale of its own, index 2, so its 12 counts are not flattened by the 1000 of
    // the spectrum.
    EXPECT_EQ(S().display.lFullScale[2], 16);
    EXPECT_EQ(display.LabelYScale(2)->text(), "1 K");
    EXPECT_EQ(display.LabelYScale(4)->text(), "16");
    EXPECT_TRUE(display.LabelYScale(4)->isVisible());
    // Both top labels belong at the upper end of the axis. The spectrum's label is at y = 0, and
    // the trace's starts right below it.
    EXPECT_EQ(display.LabelYScale(4)->y(), display.LabelYScale(2)->height());
    // The trace's blue, lighter on the colour look's black.
    EXPECT_EQ(display.LabelYScale(3)->palette().color(QPalette::WindowText), QColor(0x70, 0x70, 0xFF));
    EXPECT_EQ(display.LabelYScale(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// During a live measurement a failed read ends the key, and the view is already whole.
TEST_F(MainDisplayTest, FailedLiveReadLeavesTheZoomConsistent) {
    display.OrganizeSpectrumDisplay();
    S().main.bAcquiring = true;
    S().core.bMcaOnline = true;
    int reads = 0;
    // Acts like a device lost during the read: it goes offline and reports failure.
    display.Hooks().AcquireSpectrum = [&] {
        ++reads;
        S().core.bMcaOnline = false;
        return false;
    };
    S().display.nCursorColumn[1] = 301;
    display.ExpandKeyPressed();
    EXPECT_EQ(reads, 1);
    const ViewRange v = LoadView(S().display, 1);
    EXPECT_FLOAT_EQ(v.fChannelsPerColumn, 0.5f);
    EXPECT_EQ(v.nPixelsPerChannel, 2);
    EXPECT_EQ(v.nLastColumn, 255);
    // At two pixels per channel column 301 is the second pixel of its channel; the cursor is moved
    // to the first, 300.
    EXPECT_EQ(v.nCursorColumn, 300);
    // The view is stored before the read and the labels are written after it. The failed read
    // therefore leaves the new range in the state but the old text on the label.
    EXPECT_EQ(display.LabelXScale(1)->text(), "511"); // nothing redrawn after the failed read
}

TEST_F(MainDisplayTest, LiveScreenKeepsThePolledGraph) {
    Row(1)[100] = 1000;
    display.OrganizeSpectrumDisplay();
    S().main.bAcquiring = true;
    // The count is gone from the record, so a bar that is still red below can only come from the
    // graph converted earlier.
    Row(1)[100] = 0;
    display.OrganizeSpectrumDisplay(); // the poll converts on the live screen, not this
    EXPECT_EQ(DiagramPixel(100, 150), kRed);
}

TEST_F(MainDisplayTest, HooksAreCalledInOrder) {
    std::vector<std::string> calls;
    display.Hooks().SetFunctionKeyBar = [&] { calls.push_back("keys"); };
    display.Hooks().SetToolbarAndMenu = [&] { calls.push_back("menu"); };
    display.Hooks().UpdateCursorInfo = [&] { calls.push_back("cursor"); };
    display.Hooks().UpdateMeasurementLabels = [&] { calls.push_back("labels"); };
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(calls, (std::vector<std::string>{"keys", "menu", "cursor", "labels"}));
    calls.clear();
    display.ExpandKeyPressed();
    // A zoom leaves the menu and the measurement labels alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"keys", "cursor"}));
}

TEST_F(MainDisplayTest, ResizeConvertsForTheNewHeight) {
    Row(1)[100] = 1024;
    display.OrganizeSpectrumDisplay();
    // Graph values are y positions from the top: a full-scale count gives 0, an empty channel
    // gives the height of the diagram.
    EXPECT_EQ(display.Graphs().nGraph[100], 0);
    EXPECT_EQ(display.Graphs().nGraph[101], 200);
    display.resize(kWidth, kHeight + 100);
    // Lets pending events run, so that work the resize has put off is done before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(display.Diagram()->height(), 300);
    EXPECT_EQ(display.Graphs().nGraph[101], 300);
    EXPECT_EQ(DiagramPixel(100, 299), kRed);
}

TEST_F(MainDisplayTest, SpecialActionTimerRunsOnce) {
    int toolbar = 0;
    display.Hooks().ApplyToolbarVisibility = [&] { ++toolbar; };
    auto* timer = display.findChild<QTimer*>("TimerForSpecialActions");
    ASSERT_TRUE(timer);
    display.ArmSpecialAction(1);
    // Arming again before the tick must not queue a second run; the counter below stays at 1.
    display.ArmSpecialAction(1);
    EXPECT_TRUE(timer->isActive());
    // The tick is called directly, so the test need not wait. The handler itself has to stop the
    // timer, or the action would repeat.
    display.TimerForSpecialActions_Timer(); // the tick
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(toolbar, 1);
    // Another number does not run the toolbar action, but its tick stops the timer just the same.
    display.ArmSpecialAction(7);
    display.TimerForSpecialActions_Timer();
    EXPECT_EQ(toolbar, 1);
    EXPECT_FALSE(timer->isActive());
}

// ---- ROI table window -------------------------------------------------------------------------------------

namespace {

// Collects the ten cells of a row: number, the two limits, the centroid at index 3, the sum of the
// counts at 4 and the FWHM at 8. Index 6 is the fixed plus-minus sign.
QStringList RowTexts(RoiTableWindow* w, int row) {
    QStringList texts;
    for (int c = 0; c < 10; ++c) {
        texts << w->Cell(row, c)->text();
    }
    return texts;
}

} // namespace

TEST_F(MainDisplayTest, RoiTableShowsTheAmplitudeRois) {
    auto& spectrum = S().main.tSpectrum;
    for (int c = 90; c <= 130; ++c) { // a peak at channel 110 on a flat background of 10
        const double x = (c - 110) / 4.0;
        // A Gaussian with a sigma of 4 channels. At the ROI limits, 20 channels out, it adds less
        // than one count and the cast cuts that to 0, which leaves the plain background of 10
        // there.
        Row(1)[static_cast<size_t>(c)] = 10 + static_cast<uint32_t>(1000 * std::exp(-x * x / 2));
    }
    spectrum.nRoiCount[1] = 2;
    spectrum.Roi[1][0] = {90, 130};
    spectrum.Roi[1][1] = {300, 301};
    // The limits belong to the ROI, so a cursor on channel 130 still marks its row.
    S().display.nCursorColumn[1] = 130; // on the first ROI's last channel
    display.OrganizeSpectrumDisplay();
    display.ShowRoiTableWindow();
    RoiTableWindow* table = display.RoiTable();
    ASSERT_TRUE(table);
    EXPECT_TRUE(S().main.bRoiTableWindowShown);
    EXPECT_EQ(table->windowTitle(), "Veltra - ROI table (MCA spectrum)");
    const QStringList first = RowTexts(table, 0);
    EXPECT_EQ(first[0], "1");
    EXPECT_EQ(first[1], "90");
    EXPECT_EQ(first[2], "130");
    EXPECT_EQ(first[3], "110.00");
    EXPECT_EQ(first[6], "±");
    EXPECT_NEAR(first[8].toDouble(), 4 * 2.3548, 0.1); // FWHM of the Gaussian in channels
    // The second ROI is empty: the sum is a true 0, while figures that cannot be worked out
    // without a peak show "?".
    EXPECT_EQ(RowTexts(table, 1), (QStringList{"2", "300", "301", "?", "0", "?", "±", "?", "?", "?"}));
    EXPECT_EQ(table->MarkedRow(), 0);
    EXPECT_EQ(table->Cell(0, 3)->palette().color(QPalette::Disabled, QPalette::WindowText),
              QColor(255, 0, 255));
    EXPECT_TRUE(table->Cell(0, 0)->font().bold());
    // Each ROI takes 240 twips and the rest 288: 768 * 96 / 1440 gives 51 pixels in whole numbers.
    EXPECT_EQ(table->Picture()->height(), (2 * 240 + 288) * 96 / 1440);

    // A cursor movement between the ROIs takes the marking away; the window is opened only once.
    S().display.nCursorColumn[1] = 200;
    table->OrganizeRoiTable(1);
    // Channel 200 lies between the ROIs, which end at 130 and begin at 300; -1 means that no row
    // is marked.
    EXPECT_EQ(table->MarkedRow(), -1);
    EXPECT_FALSE(table->Cell(0, 0)->font().bold());
    display.ShowRoiTableWindow();
    EXPECT_EQ(display.RoiTable(), table);
    // The second call sounds a warning and keeps the open window.
    EXPECT_EQ(seams.WarningSounds(), 1);

    // The energy axis: two decimals with a leading blank for the limits and the centroid.
    spectrum.fECalActSlope = 0.5f;
    display.ChannelEnergyKeyPressed();
    EXPECT_EQ(table->Cell(0, 1)->text(), " 45.00 keV");
    EXPECT_EQ(table->Cell(0, 3)->text(), " 55.00 keV");
    EXPECT_TRUE(table->Cell(0, 8)->text().endsWith(" keV"));
    EXPECT_FALSE(table->Cell(0, 8)->text().startsWith(' '));
    // Four-digit energies keep their leading digit: every text fits its cell.
    spectrum.fECalActSlope = 13.28f;
    table->OrganizeRoiTable(0);
    EXPECT_EQ(table->Cell(0, 3)->text(), " 1460.80 keV");
    for (int c = 1; c < 10; ++c) {
        const QLabel* cell = table->Cell(0, c);
        EXPECT_LE(cell->fontMetrics().horizontalAdvance(cell->text()), cell->width()) << c;
    }
    // Back to 0.5, on which the 150.00 and 150.50 keV expected below depend.
    spectrum.fECalActSlope = 0.5f;

    // Live on the acquire screen every figure is unknown.
    S().main.bAcquiring = true;
    table->OrganizeRoiTable(0);
    EXPECT_EQ(RowTexts(table, 1),
              (QStringList{"2", " 150.00 keV", " 150.50 keV", "?", "?", "?", "±", "?", "?", "?"}));

    table->close();
    EXPECT_FALSE(S().main.bRoiTableWindowShown);
}

TEST_F(MainDisplayTest, RoiTableOfTheMcsView) {
    auto& spectrum = S().main.tSpectrum;
    S().display.nPresentation = 0;
    display.OrganizeSpectrumDisplay();
    display.ShowRoiTableWindow();
    RoiTableWindow* table = display.RoiTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->windowTitle(), "Veltra - ROI table (MCS spectrum)");
    // Without an ROI the columns used for an MCS series show "?", and the peak figures, which it
    // does not have, stay blank.
    EXPECT_EQ(RowTexts(table, 0), (QStringList{"?", "?", "?", "", "?", "", "", "", "", ""}));

    for (int c = 0; c < 16; ++c) {
        spectrum.Roi[0][static_cast<size_t>(c)] = {static_cast<int16_t>(c * 10),
                                                   static_cast<int16_t>(c * 10 + 4)};
    }
    spectrum.nRoiCount[0] = 16;
    // The first count is above the signed 32-bit range and the sum, 5000000000, above the unsigned
    // one, so the addition has to be done in a wider type.
    Row(0)[10] = 4000000000u; // unsigned counts sum as such
    Row(0)[11] = 1000000000u;
    Row(4)[10] = 7;
    // The open table is refreshed along with the display; no call to the table itself is needed.
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(RowTexts(table, 1), (QStringList{"2", "10", "14", "", "5000000000", "", "", "", "", ""}));
    EXPECT_EQ(table->Picture()->height(), 4128 * 96 / 1440);
    S().main.bAdditionalSpectrum = true;
    // After the swap the table takes its sums from the trace in row 4, where channel 10 holds 7.
    display.SwapKeyPressed();
    EXPECT_EQ(table->windowTitle(), "Veltra - ROI table (Additional spectrum)");
    EXPECT_EQ(table->Cell(1, 4)->text(), "7");
}

TEST_F(MainDisplayTest, PresentationFollowsTheRecordedSpectra) {
    auto& spectrum = S().main.tSpectrum;
    // Presentation 3 needs both rejected rows and an amplitude spectrum. Each block takes one of
    // them away and expects the nearest view that is left.
    S().display.nPresentation = 3;
    S().display.bShowRejected = true;
    spectrum.bRejectedSpectrumOn = false;
    spectrum.tMcaState.nMcsInputType = 2;
    NormalizePresentation();
    EXPECT_EQ(S().display.nPresentation, 1); // a file without rejected rows
    EXPECT_FALSE(S().display.bShowRejected);

    spectrum.bRejectedSpectrumOn = true;
    S().display.nPresentation = 3;
    S().display.bShowRejected = true;
    spectrum.tMcaState.nMcsInputType = 0; // no amplitude spectrum: the MCS view
    NormalizePresentation();
    EXPECT_EQ(S().display.nPresentation, 2);
    // With the rejected choice switched off, presentation 2 falls back to its accepted
    // counterpart, 0.
    S().display.bShowRejected = false;
    NormalizePresentation(false, true);
    EXPECT_EQ(S().display.nPresentation, 0);
}

TEST_F(MainDisplayTest, MarkingLineAtTheChannelWhereTheRoiBegan) {
    display.Hooks().RoiMarkAnchor = [] { return std::optional<int16_t>(300); };
    display.OrganizeSpectrumDisplay();
    EXPECT_EQ(DiagramPixel(300, 199), 0xFF00FF00); // dotted, ROI colour, from the zero line up
    // The dots are three rows on and three off, counted from the bottom: 199 to 197 are drawn and
    // 196 is the first gap. The row holds no counts, so no bar hides the gap.
    EXPECT_EQ(DiagramPixel(300, 196), kBlack);
    display.Hooks().RoiMarkAnchor = [] { return std::optional<int16_t>(); };
    // Redrawing the diagram is enough, since the anchor is asked for anew; an empty optional means
    // no line.
    display.RefreshDiagram();
    EXPECT_EQ(DiagramPixel(300, 199), kBlack);
}

// The poll's incremental drawing leaves what a full drawing of the same live points shows.
TEST_F(MainDisplayTest, IncrementalDrawingOfLivePoints) {
    S().main.bAcquiring = true;
    S().main.tSpectrum.nRoiCount[1] = 1;
    S().main.tSpectrum.Roi[1][0] = {200, 260};
    // The cursor stands inside the ROI, so the old graph has to be removed where it crosses the
    // cursor and both ROI edges.
    S().display.nCursorColumn[1] = 230;
    for (const int32_t type : {0, 1, 2}) {
        S().display.lGraphType = type;
        auto& points = S().display.lLivePoints;
        for (size_t c = 0; c < points.size(); ++c) {
            points[c] = static_cast<uint32_t>(100 + (c * 13) % 300);
        }
        display.ConvertGraph(GraphSource::LivePoints);
        display.RefreshDiagram();
        for (size_t c = 0; c < points.size(); ++c) {
            // Counts only grow, by 0 to 89, and some channels stay as they were, as in a running
            // measurement.
            points[c] += static_cast<uint32_t>((c * 7) % 90);
        }
        display.ConvertGraph(GraphSource::LivePoints);
        // Must follow the second conversion directly. A full refresh in between would already show
        // the new points and leave nothing to compare.
        display.DrawNewSpectrumPoints();
        // A deep copy, because the refresh that follows draws into the same buffer.
        const QImage incremental = display.Diagram()->BackBuffer().copy();
        display.RefreshDiagram();
        EXPECT_TRUE(incremental == display.Diagram()->BackBuffer()) << "graph type " << type;
    }
}

// The diagram's own pointer is drawn on every window system: X11 shows nothing where the mask is clear, so
// the two bars and their arrows are black and masked, with a white masked outline around them.
TEST_F(MainDisplayTest, TheDiagramsOwnPointerShowsBlackBarsWithAWhiteOutline) {
    display.SetDiagramPointer(true);
    const QCursor pointer = display.Diagram()->cursor();
    ASSERT_EQ(pointer.shape(), Qt::BitmapCursor);
    EXPECT_EQ(pointer.hotSpot(), QPoint(14, 16));
    // In RGB32 a black pixel reads as 0xFF000000, the value of kBlack; both bitmaps are converted
    // so that one comparison serves them.
    const QImage bits = pointer.bitmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage mask = pointer.mask().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(bits.size(), QSize(32, 32));
    ASSERT_EQ(mask.size(), QSize(32, 32));
    // Qt::color1 (set) is black in a bitmap's image: a black bitmap pixel is black, a black mask pixel shown.
    const auto black = [&bits](int x, int y) { return bits.pixel(x, y) == kBlack; };
    const auto shown = [&mask](int x, int y) { return mask.pixel(x, y) == kBlack; };
    // Lists each black pixel once: 4 columns of 26 rows for the bars, two shafts of 7 and 12
    // pixels of arrow heads, 130 in total. The count at the end relies on there being no
    // duplicates.
    std::vector<QPoint> shape;
    for (int y = 3; y <= 28; ++y)
        for (const int x : {11, 12, 18, 19})
            shape.emplace_back(x, y);
    for (int x = 4; x <= 10; ++x)
        shape.emplace_back(x, 16);
    for (int x = 20; x <= 26; ++x)
        shape.emplace_back(x, 16);
    // The heads open from the tips at x = 4 and x = 26 towards the bars, one row further up and
    // down with each step.
    for (int i = 1; i <= 3; ++i)
        for (const QPoint p :
             {QPoint(4 + i, 16 - i), QPoint(4 + i, 16 + i), QPoint(26 - i, 16 - i), QPoint(26 - i, 16 + i)})
            shape.push_back(p);
    for (const QPoint p : shape) {
        EXPECT_TRUE(black(p.x(), p.y())) << p.x() << "," << p.y();
        EXPECT_TRUE(shown(p.x(), p.y())) << p.x() << "," << p.y();
    }
    int blackPixels = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            blackPixels += black(x, y) && shown(x, y);
            // Every pixel next to a black one is shown: the outline; and nothing stands apart from the shape.
            bool nearShape = false;
            // Looks at the pixel and its eight neighbours, so black pixels have to be shown as
            // well as their outline. The rectangle test keeps pixel() from reading beyond the
            // image at the border.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    nearShape =
                        nearShape || (QRect(0, 0, 32, 32).contains(x + dx, y + dy) && black(x + dx, y + dy));
            EXPECT_EQ(shown(x, y), nearShape) << x << "," << y;
        }
    }
    EXPECT_EQ(blackPixels, int(shape.size())) << "the bars and arrows, nothing else black";
    EXPECT_TRUE(shown(10, 10) && !black(10, 10)) << "white between the arrow and the bar's outline";
}
