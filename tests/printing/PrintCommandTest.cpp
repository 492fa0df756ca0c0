// File > Print as the inspector uses it: the Print Manager, the scale and arrangement dialogs, the progress
// window of the batch printout, and the PDF files that come out (read back with pdftotext and pdftoppm).
#include "core/PathHelpers.h"
#include "core/UiSeams.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "printing/CurrentSpectrumPrint.h"
#include "printing/PrintDialogs.h"
#include "printing/PrintJobs.h"
#include "tests/printing/ExportTestSupport.h"
#include "tests/support/Fixtures.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/SimFixture.h"
#include "tests/support/UserInput.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace {

using main_window::MainWindow;
using printing::FormatWindow;
using printing::PrintManagerWindow;
using printing::PrintWindow;
using printing::ScaleWindow;

// A small spectrum file: 128 MCS channels with a peak, an amplitude spectrum unless `ttl`, one ROI a view.
std::string SpectrumFileText(int k, bool ttl = false) {
    std::string text = "$SPEC_REM:\r\nFile " + std::to_string(k) + "\r\n/data/f.spe\r\n";
    text += "$DATE_MEA:\r\n03/02/2026 08:15:30\r\n$MEAS_TIM:\r\n98 100\r\n$DATA:\r\n0 127\r\n";
    for (int c = 0; c < 128; ++c)
        text += std::to_string(c >= 60 && c < 68 ? 900 : 100 + c) + "\r\n";
    if (!ttl) {
        text += "$MCS_AMP_DATA:\r\n0 127\r\n";
        for (int c = 0; c < 128; ++c)
            text += std::to_string(c % 32 == 5 ? 700 : 50) + "\r\n";
    }
    text += "$ROI:\r\n1\r\n60 67\r\n$MCS_TIME:\r\n1000\r\n$MCS_INPUT:\r\n";
    text += ttl ? "extern TTL\r\n" : "LLD/ULD\r\n";
    return text + "$END:\r\n";
}

// A click on the box or round button itself, where the operator aims.
void ClickBox(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

class PrintCommandTest : public devlink::testing::SimTest {
protected:
    using Script = std::function<void(QDialog&)>;

    void SetUp() override {
        Use(std::vector<devlink::sim::Profile>{});
        savedParts = main_window::Later();
        main_window::Later().ShowInOutWindow = [](QWidget&) {};
        core::InstallModalHandler([this](QDialog& dialog) {
            const auto script = scripts.find(dialog.objectName());
            if (script == scripts.end()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            shown << dialog.objectName();
            dialog.show();
            script->second(dialog);
            return dialog.result();
        });
        core::InstallPrinterHandler([this](QPrinter& printer, bool offerSelection) {
            ++printerDialogs;
            selectionOffered = offerSelection;
            if (!printerAnswer)
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Portrait);
            printer.setResolution(300);
            printer.setPageMargins(QMarginsF(4.2333, 4.2333, 4.2333, 4.2333), QPageLayout::Millimeter);
            printer.setPrintRange(selectionRange ? QPrinter::Selection : QPrinter::AllPages);
            return true;
        });
        printing::SetBatchPauses({0, 0});
        window.emplace();
        pdfPath = dir.filePath(QStringLiteral("out.pdf"));
        auto& sp = S().main.tSpectrum;
        sp.tMcaState.nMcsInputType = 2; // an amplitude spectrum is recorded
        sp.sTitle = QStringLiteral(" [Measurement #081530]");
        for (int c = 0; c < 1024; ++c) {
            sp.lData[core::row::Mcs][c] = c >= 500 && c < 520 ? 3000u : 400u;
            sp.lData[core::row::Mca][c] = c >= 200 && c < 230 ? 5000u : 300u;
        }
        sp.nRoiCount = {1, 1};
        sp.Roi[0][0] = {495, 525};
        sp.Roi[1][0] = {195, 235};
        auto& d = S().display;
        d.nChannels = {1024, 1024};
    }
    void TearDown() override {
        window.reset();
        core::InstallModalHandler(nullptr);
        core::InstallPrinterHandler(nullptr);
        printing::SetBatchPauses({});
        main_window::Later() = savedParts;
    }

    void Print() { window->Command(QStringLiteral("CmdFilePrint"))->trigger(); }

    // Answers the Print Manager: the option, then the boxes to click, then OK.
    static Script Manager(int option, std::vector<int> clicks) {
        return [option, clicks](QDialog& d) {
            auto& m = static_cast<PrintManagerWindow&>(d);
            ClickBox(m.OptionPrint[std::size_t(option)]);
            for (int box : clicks)
                ClickBox(m.CheckPrint[std::size_t(box)]);
            QTest::mouseClick(m.CommandOk, Qt::LeftButton);
        };
    }
    static Script Click(const char* button) {
        return [button](QDialog& d) {
            QTest::mouseClick(d.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        };
    }
    // Runs the progress window tick by tick, noting its label after each, until it closes or `cancelAfter`
    // ticks have passed.
    Script Progress(int cancelAfter = 1000) {
        return [this, cancelAfter](QDialog& d) {
            auto& w = static_cast<PrintWindow&>(d);
            for (int tick = 0; !w.Unloaded(); ++tick) {
                if (tick == cancelAfter) {
                    QTest::mouseClick(w.CommandCancel, Qt::LeftButton);
                    break;
                }
                w.Timer_Timer();
                labels << w.LabelProgress->text();
            }
        };
    }

    QStringList WriteFiles(int count, std::function<std::string(int)> text = {}) {
        return printing_test::WriteNumberedFiles(
            dir.path(), count, text ? text : [](int k) { return SpectrumFileText(k); });
    }
    void BatchScripts(int perPageClicks = 0, int cancelAfter = 1000) {
        scripts[QStringLiteral("PrintManagerWindow")] = Manager(1, {2});
        scripts[QStringLiteral("ScaleWindow")] = Click("CommandOk");
        scripts[QStringLiteral("FormatWindow")] = [perPageClicks](QDialog& d) {
            auto& f = static_cast<FormatWindow&>(d);
            if (perPageClicks >= 0)
                QTest::mouseClick(f.Picture[std::size_t(perPageClicks)], Qt::LeftButton);
            QTest::mouseClick(f.CommandOk, Qt::LeftButton);
        };
        scripts[QStringLiteral("PrintWindow")] = Progress(cancelAfter);
    }

    // The box, in points on the first page, around the printed title "Veltra (I) ...]", and the page's size.
    struct TitleOnPage {
        QRectF box;
        QSizeF page;
    };
    TitleOnPage PrintedTitle() const {
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), pdfPath, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        TitleOnPage title;
        const QRegularExpression pageTag(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
        if (const auto m = pageTag.match(html); m.hasMatch())
            title.page = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QRegularExpression wordTag(
            QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                           "yMax=\"([\\d.]+)\">([^<]*)</word>"));
        bool inTitle = false;
        for (auto it = wordTag.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            const QString word = m.captured(5);
            if (word == QLatin1String("Veltra"))
                inTitle = true;
            if (!inTitle)
                continue;
            const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            title.box = title.box.isNull() ? box : title.box.united(box);
            if (word.endsWith(QLatin1Char(']')))
                break;
        }
        return title;
    }

    QString PdfText() const {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The pages at 40 dpi without smoothing, kept beside the test build as artefacts.
    std::vector<QImage> PdfPictures(const QString& name) const {
        const QString artefacts = QStringLiteral(VELTRA_TEST_ARTEFACTS);
        QDir().mkpath(artefacts);
        const QString stem = artefacts + QLatin1Char('/') + name;
        QProcess p;
        p.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-aa"), QStringLiteral("no"),
                 QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-png"), pdfPath, stem});
        EXPECT_TRUE(p.waitForFinished(60000));
        std::vector<QImage> pages;
        for (const QString& file :
             QDir(artefacts).entryList({name + QStringLiteral("*.png")}, QDir::Files, QDir::Name))
            pages.emplace_back(artefacts + QLatin1Char('/') + file);
        return pages;
    }

    main_window::LaterParts savedParts;
    std::optional<MainWindow> window;
    QTemporaryDir dir;
    QString pdfPath;
    std::map<QString, Script> scripts;
    QStringList shown;
    QStringList labels;
    int printerDialogs = 0;
    bool printerAnswer = true;
    bool selectionOffered = false;
    bool selectionRange = false;
};

TEST_F(PrintCommandTest, PrintManagerBoxesAndOk) {
    PrintManagerWindow* seen = nullptr;
    // First opening with an amplitude spectrum: nothing ticked, OK enabled; OK then prints nothing.
    scripts[QStringLiteral("PrintManagerWindow")] = [&seen](QDialog& d) {
        auto& m = static_cast<PrintManagerWindow&>(d);
        seen = &m;
        EXPECT_TRUE(m.OptionPrint[0]->isChecked());
        for (auto* box : m.CheckPrint)
            EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(m.CheckPrint[1]->isEnabled());
        EXPECT_FALSE(m.CheckPrint[2]->isEnabled());
        EXPECT_TRUE(m.CommandOk->isEnabled());
        QTest::mouseClick(m.CommandOk, Qt::LeftButton);
    };
    Print();
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(S().print.nPrintSelection, 0);
    EXPECT_EQ(printerDialogs, 0);

    // Unticking the last ticked box of the chosen group disables OK; ticking one enables it again.
    scripts[QStringLiteral("PrintManagerWindow")] = [](QDialog& d) {
        auto& m = static_cast<PrintManagerWindow&>(d);
        ClickBox(m.CheckPrint[0]);
        EXPECT_TRUE(m.CommandOk->isEnabled());
        ClickBox(m.CheckPrint[0]);
        EXPECT_FALSE(m.CommandOk->isEnabled());
        ClickBox(m.OptionPrint[1]);
        EXPECT_FALSE(m.CheckPrint[0]->isEnabled());
        EXPECT_TRUE(m.CheckPrint[3]->isEnabled());
        EXPECT_FALSE(m.CommandOk->isEnabled());
        ClickBox(m.CheckPrint[3]);
        EXPECT_TRUE(m.CommandOk->isEnabled());
        QTest::mouseClick(m.CommandCancel, Qt::LeftButton);
    };
    Print();
    EXPECT_EQ(S().print.nPrintSelection, 0);
    EXPECT_EQ(S().print.PrintManagerChecks, 0); // Cancel keeps the last OK's boxes

    // Remembered file boxes show ticked but disabled; OK for the spectrum in memory keeps their bits.
    S().print.PrintManagerChecks = 8;
    printerAnswer = false;
    scripts[QStringLiteral("PrintManagerWindow")] = [](QDialog& d) {
        auto& m = static_cast<PrintManagerWindow&>(d);
        EXPECT_TRUE(m.CheckPrint[3]->isChecked());
        EXPECT_FALSE(m.CheckPrint[3]->isEnabled());
        ClickBox(m.CheckPrint[1]);
        QTest::mouseClick(m.CommandOk, Qt::LeftButton);
    };
    Print();
    EXPECT_EQ(S().print.nPrintSelection, 2);
    EXPECT_EQ(S().print.PrintManagerChecks, 10);
    EXPECT_EQ(printerDialogs, 1); // the current spectrum's printer dialog, offering the selection
    EXPECT_TRUE(selectionOffered);
    EXPECT_FALSE(QFile::exists(pdfPath)); // cancelled there: nothing printed, nothing shown
    EXPECT_TRUE(seams.messages.empty());

    // Without an amplitude spectrum the MCS box is ticked and the MCA box stays disabled.
    S().main.tSpectrum.tMcaState.nMcsInputType = 0;
    scripts[QStringLiteral("PrintManagerWindow")] = [](QDialog& d) {
        auto& m = static_cast<PrintManagerWindow&>(d);
        EXPECT_TRUE(m.CheckPrint[0]->isChecked());
        ClickBox(m.OptionPrint[1]);
        ClickBox(m.OptionPrint[0]);
        EXPECT_FALSE(m.CheckPrint[1]->isEnabled());
        EXPECT_TRUE(m.CommandOk->isEnabled());
        QTest::mouseClick(m.CommandCancel, Qt::LeftButton);
    };
    Print();
}

TEST_F(PrintCommandTest, ScaleAndArrangementDialogs) {
    const QStringList files = WriteFiles(5);
    seams.AnswerFileDialog(files);
    // Five cells propose 8 a page: picture 3 framed red; Right on picture 4 goes to OK; OK keeps 8.
    scripts[QStringLiteral("PrintManagerWindow")] = Manager(1, {2});
    scripts[QStringLiteral("ScaleWindow")] = [](QDialog& d) {
        auto& w = static_cast<ScaleWindow&>(d);
        EXPECT_TRUE(w.OptionScaleMode[0]->isChecked());
        EXPECT_LT(core::State().print.nPrintSelection, 0);
        ClickBox(w.OptionScaleMode[1]);
        QTest::mouseClick(w.CommandOk, Qt::LeftButton);
    };
    scripts[QStringLiteral("FormatWindow")] = [](QDialog& d) {
        auto& f = static_cast<FormatWindow&>(d);
        EXPECT_EQ(f.SelectedFormat(), 3);
        EXPECT_EQ(f.Shape[3]->BorderColour(), QColor(255, 0, 0));
        EXPECT_EQ(f.Shape[0]->BorderColour(), QColor(192, 192, 192));
        f.Picture[4]->setFocus();
        QTest::keyClick(f.Picture[4], Qt::Key_Right);
        EXPECT_EQ(f.focusWidget(), f.CommandOk);
        QTest::mouseClick(f.CommandOk, Qt::LeftButton);
    };
    printerAnswer = false;
    Print();
    EXPECT_EQ(S().print.PrintScaleMode, 2);
    EXPECT_EQ(S().print.nPrintSelection, 4);
    EXPECT_EQ(S().print.SpectraPerPage, 8);
    EXPECT_FALSE(selectionOffered);

    // Cancel in the scale dialog ends the printout with the selection negative; in the arrangement dialog
    // with the proposal negative.
    seams.AnswerFileDialog(files);
    scripts[QStringLiteral("PrintManagerWindow")] = Manager(1, {}); // its box is ticked from the last OK
    scripts[QStringLiteral("ScaleWindow")] = Click("CommandCancel");
    Print();
    EXPECT_EQ(S().print.nPrintSelection, -4);
    EXPECT_EQ(S().print.PrintScaleMode, 2);
    seams.AnswerFileDialog(files);
    scripts[QStringLiteral("ScaleWindow")] = Click("CommandOk");
    scripts[QStringLiteral("FormatWindow")] = [](QDialog& d) {
        auto& f = static_cast<FormatWindow&>(d);
        QTest::mouseClick(f.Picture[1], Qt::LeftButton);
        EXPECT_EQ(f.Shape[1]->BorderColour(), QColor(192, 0, 0));
        EXPECT_EQ(f.Shape[3]->BorderColour(), QColor(192, 192, 192));
        QTest::mouseClick(f.CommandCancel, Qt::LeftButton);
    };
    Print();
    EXPECT_EQ(S().print.SpectraPerPage, -8);
    EXPECT_EQ(printerDialogs, 1);
}

TEST_F(PrintCommandTest, TheCurrentSpectraGoIntoAPdfWithGraphsInsideTheirFrames) {
    scripts[QStringLiteral("PrintManagerWindow")] = Manager(0, {0, 1});
    Print();
    ASSERT_TRUE(QFile::exists(pdfPath));
    const QString text = PdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Veltra (I) [Measurement #081530]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MCS spectrum")));
    EXPECT_TRUE(text.contains(QStringLiteral("MCA spectrum")));
    EXPECT_TRUE(text.contains(QStringLiteral("ROI No. Begin")));
    EXPECT_TRUE(text.contains(QStringLiteral("Area Error")));
    EXPECT_TRUE(text.contains(QStringLiteral("Remarks:")));

    // Where the page put the graphs, for the picture at 40 dpi.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(300);
    printer.setPageMargins(QMarginsF(4.2333, 4.2333, 4.2333, 4.2333), QPageLayout::Millimeter);
    printing::RecordingCanvas canvas;
    const printing::PageMetrics metrics = printing::MetricsOf(printer);
    ASSERT_GT(metrics.offsetX, 0);
    auto layout =
        printing::DrawCurrentSpectrumPage(printing::CurrentPrintInputFromState(3, false), metrics, canvas);
    ASSERT_EQ(layout.graphs.size(), 2u);
    // The layout counts from the printable area, one offset inside the paper.
    for (auto& g : layout.graphs) {
        g.left += metrics.offsetX;
        g.right += metrics.offsetX;
        g.top += metrics.offsetY;
        g.bottom += metrics.offsetY;
    }
    const std::vector<QImage> pictures = PdfPictures(QStringLiteral("current-spectra"));
    ASSERT_EQ(pictures.size(), 1u);
    const QImage& page = pictures.front();
    const double f = 40.0 / 300.0;
    const double s = layout.printScale;
    int grey = 0, outside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - 160) > 8 || c.red() != c.green() || c.green() != c.blue())
                continue;
            ++grey;
            const bool inside = std::any_of(layout.graphs.begin(), layout.graphs.end(), [&](const auto& g) {
                return x >= (g.left - 2 * s) * f - 1 && x <= g.right * f + 1 && y >= (g.top - s) * f - 1 &&
                       y <= (g.bottom + s) * f + 1;
            });
            outside += inside ? 0 : 1;
        }
    EXPECT_GT(grey, 500);
    EXPECT_EQ(outside, 0);
    // The frames: black along their top and left edges.
    for (const auto& g : layout.graphs) {
        const int top = int((g.top - s) * f + 0.5);
        const int left = int((g.left - 2 * s) * f + 0.5);
        int black = 0, total = 0;
        for (int x = left + 2; x < int(g.right * f) - 2; ++x, ++total) {
            bool found = false;
            for (int dy = -1; dy <= 1; ++dy)
                found = found || page.pixelColor(x, top + dy).lightness() < 60;
            black += found;
        }
        EXPECT_GT(black, total * 9 / 10);
        int blackLeft = 0;
        for (int y = top + 2; y < int((g.bottom + s) * f) - 2; ++y)
            for (int dx = -1; dx <= 1; ++dx)
                if (page.pixelColor(left + dx, y).lightness() < 60) {
                    ++blackLeft;
                    break;
                }
        EXPECT_GT(blackLeft, int((g.bottom - g.top) * f) * 8 / 10);
    }
}

// The layout counts from the printable area: with margins, the title is centred on the paper across its
// width, and on the page turned for one spectrum a page along the paper's height.
TEST_F(PrintCommandTest, ThePrintedTitleIsCentredOnThePaperWithMargins) {
    // 4.2333 mm margins at 300 dpi: 50 pixels, 12 points.
    const double offset = 50.0 * 72.0 / 300.0;
    scripts[QStringLiteral("PrintManagerWindow")] = Manager(0, {0, 1});
    Print();
    TitleOnPage title = PrintedTitle();
    ASSERT_FALSE(title.box.isNull());
    EXPECT_NEAR(title.page.width(), 595.28, 0.5);
    EXPECT_NEAR(title.box.center().x(), title.page.width() / 2, 2.0) << "portrait, across";
    // The top of the title lies 10 units of the page's scale below the layout's top, which is one offset
    // inside the printable area, itself one offset inside the paper; the scale is 1/640 of the layout width.
    const double scale = (2480.0 - 4 * 50) / 640 * 72.0 / 300.0;
    EXPECT_NEAR(title.box.top(), 2 * offset + 10 * scale, 4.0) << "portrait, down";

    seams.AnswerFileDialog(WriteFiles(1));
    BatchScripts(-1); // one a page: the layout is turned on the portrait paper
    Print();
    title = PrintedTitle();
    ASSERT_FALSE(title.box.isNull());
    ASSERT_GT(title.box.height(), title.box.width()) << "the title runs up the paper";
    EXPECT_NEAR(title.box.center().y(), title.page.height() / 2, 2.0) << "turned, along the paper's height";
}

TEST_F(PrintCommandTest, SeventeenFilesAtSixteenAPageGiveTwoNumberedPages) {
    seams.AnswerFileDialog(WriteFiles(17));
    BatchScripts(4);
    Print();
    EXPECT_EQ(shown, (QStringList{"PrintManagerWindow", "ScaleWindow", "FormatWindow", "PrintWindow"}));
    const QString text = PdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 2")));
    EXPECT_EQ(labels.size(), 18);
    EXPECT_TRUE(labels.first().startsWith(QStringLiteral("Printing "))) << labels.first().toStdString();
    const std::vector<QImage> pictures = PdfPictures(QStringLiteral("batch-17"));
    ASSERT_EQ(pictures.size(), 2u);
    // A4 held portrait, turned for the landscape grid: the pages stay portrait.
    EXPECT_LT(pictures[0].width(), pictures[0].height());
}

TEST_F(PrintCommandTest, AnUnreadableFileIsReportedAndLeftOutWithoutAGap) {
    QStringList files = WriteFiles(
        3, [](int k) { return k == 1 ? std::string("$DATA:\r\n0 3\r\n1\r\n") : SpectrumFileText(k); });
    files << dir.filePath(QStringLiteral("gone.spe")); // vanished after it was chosen
    seams.AnswerFileDialog(files);
    BatchScripts(-1); // the proposal: 4 a page
    Print();
    EXPECT_EQ(seams.WarningSounds(), 2);
    EXPECT_TRUE(labels.contains(QStringLiteral("Error in ") + core::AbbreviatePath(dir.path()) +
                                QStringLiteral("/s01.spe")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Error in ") + core::AbbreviatePath(dir.path()) +
                                QStringLiteral("/gone.spe")));
    const QString text = PdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("s00.spe]")));
    EXPECT_TRUE(text.contains(QStringLiteral("s02.spe]")));
    EXPECT_FALSE(text.contains(QStringLiteral("s01.spe]")));
    EXPECT_FALSE(text.contains(QStringLiteral("Page "))); // one page
}

// The batch printout as the program runs it: the progress window is on screen before the first file is
// handled, so an unreadable one shows its red line for the whole pause.
TEST_F(PrintCommandTest, TheProgressWindowIsPaintedBeforeTheFirstFile) {
    seams.AnswerFileDialog(WriteFiles(1, [](int) { return std::string("$DATA:\r\n0 3\r\n1\r\n"); }));
    BatchScripts(-1);
    printing::SetBatchPauses({0, 3000});
    // The first paint of the window, on the clock that the file's pause moves on.
    struct FirstPaint : QObject {
        platform::ManualClock* clock = nullptr;
        int64_t atMs = -1;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && atMs < 0)
                atMs = clock->NowMs();
            return false;
        }
    } firstPaint;
    firstPaint.clock = &clock;
    scripts[QStringLiteral("PrintWindow")] = [&](QDialog& d) {
        auto& w = static_cast<PrintWindow&>(d);
        w.installEventFilter(&firstPaint);
        // Shown, but not yet painted: the window system paints it in the event loop.
        EXPECT_LT(firstPaint.atMs, 0);
        EXPECT_FALSE(w.Timer->isActive()) << "no file is due before the window is painted";
        // Its own event loop, as the program's modal run has it, until the run ends.
        QEventLoop loop;
        QObject::connect(&w, &QDialog::finished, &loop, &QEventLoop::quit);
        if (!w.Unloaded())
            loop.exec();
        labels << w.LabelProgress->text();
    };
    const int64_t startMs = clock.NowMs();
    Print();
    ASSERT_GE(firstPaint.atMs, 0) << "painted";
    EXPECT_EQ(firstPaint.atMs, startMs) << "no file and no pause before the first paint";
    EXPECT_EQ(clock.NowMs() - startMs, 3000) << "the red line's pause";
    EXPECT_EQ(seams.WarningSounds(), 1);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Error in ") + core::AbbreviatePath(dir.path()) +
                                  QStringLiteral("/s00.spe")});
}

// The progress window over a job of its own: the cells of the readable files follow each other on the pages
// and the footers count the pages that came out.
TEST_F(PrintCommandTest, CellsCloseUpOverUnreadableFilesAndFootersCountThePagesPrinted) {
    const QStringList files =
        WriteFiles(6, [](int k) { return k == 1 || k == 4 ? std::string("x") : SpectrumFileText(k); });
    QString selection = dir.path();
    for (const QString& file : files)
        selection += QChar(u'\0') + QFileInfo(file).fileName();
    struct Case {
        int16_t perPage;
        int pages;
    };
    for (const Case c : {Case{4, 1}, Case{1, 4}}) {
        SCOPED_TRACE(c.perPage);
        S().print.sFileSelection = selection;
        S().print.nPrintSelection = 4;
        const printing::PageMetrics a4{2480, 3508, 50, 50};
        printing::BatchPrintJob job(a4, printing::BatchSettings{c.perPage, 4, 0, 0});
        PrintWindow progress(job);
        while (!progress.Unloaded())
            progress.Timer_Timer();
        const auto pages = job.Finish();
        ASSERT_EQ(int(pages.size()), c.pages);
        std::vector<std::pair<int32_t, int32_t>> corners;
        QStringList footers;
        for (const auto& page : pages)
            for (const auto& p : page.primitives) {
                if (p.kind == printing::Primitive::Kind::Rectangle && p.hollow)
                    corners.emplace_back(p.x2, p.y1);
                if (p.text.startsWith(QStringLiteral("Page ")))
                    footers << p.text;
            }
        if (c.perPage == 4) {
            // Four cells in the 2 x 2 grid, in order: no place left for the two unreadable files.
            printing::BatchLayout expected(a4, 4);
            ASSERT_EQ(corners.size(), 4u);
            for (int k = 0; k < 4; ++k) {
                expected.PlaceCell(k);
                EXPECT_EQ(corners[std::size_t(k)].first, expected.right) << k;
            }
            EXPECT_TRUE(footers.isEmpty());
        } else {
            EXPECT_EQ(footers, (QStringList{"Page 1 of 4", "Page 2 of 4", "Page 3 of 4", "Page 4 of 4"}));
        }
    }
    EXPECT_EQ(seams.WarningSounds(), 4);
}

TEST_F(PrintCommandTest, CancelAfterTheThirdOfTenFilesPrintsThreeNumberedPages) {
    seams.AnswerFileDialog(WriteFiles(10));
    BatchScripts(0, 3); // one a page
    Print();
    const QString text = PdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3 of 3")));
    EXPECT_FALSE(text.contains(QStringLiteral("of 10")));
    EXPECT_FALSE(text.contains(QStringLiteral("s03.spe]")));
}

TEST_F(PrintCommandTest, APrinterThatCannotStartSaysSo) {
    pdfPath = dir.filePath(QStringLiteral("missing/dir/out.pdf"));
    scripts[QStringLiteral("PrintManagerWindow")] = Manager(0, {0});
    seams.ExpectMessage(QStringLiteral("Cannot print!"));
    Print();
    EXPECT_EQ(seams.messages.size(), 1u);
}

// Return presses the button that has the focus, reached by Tab as a person does, in the Print Manager, the
// scale dialog and the arrangement dialog.
class PrintDialogKeys : public testing_support::VeltraTest {};

TEST_F(PrintDialogKeys, ReturnPressesTheFocusedButton) {
    struct Case {
        const char* dialog;
        const char* button;
        int result;
    };
    const Case cases[] = {
        {"PrintManagerWindow", "CommandOk", QDialog::Accepted},
        {"PrintManagerWindow", "CommandCancel", QDialog::Rejected},
        {"ScaleWindow", "CommandOk", QDialog::Accepted},
        {"ScaleWindow", "CommandCancel", QDialog::Rejected},
        {"FormatWindow", "CommandOk", QDialog::Accepted},
        {"FormatWindow", "CommandCancel", QDialog::Rejected},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.dialog) + " " + c.button;
        std::unique_ptr<QDialog> dialog;
        if (c.dialog == std::string("PrintManagerWindow"))
            dialog = std::make_unique<PrintManagerWindow>(nullptr);
        else if (c.dialog == std::string("ScaleWindow"))
            dialog = std::make_unique<printing::ScaleWindow>(nullptr);
        else
            dialog = std::make_unique<FormatWindow>(nullptr);
        testing_support::UserInput input;
        input.AnswerNext({}, [&](QWidget& shown) {
            auto* button = shown.findChild<QPushButton*>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr) << name;
            ASSERT_TRUE(input.TabTo(*button)) << name;
            input.Key(Qt::Key_Return);
        });
        EXPECT_EQ(dialog->exec(), c.result) << name;
        EXPECT_TRUE(input.AllAnswered()) << name;
    }
}

} // namespace
