// File > Report table as the inspector uses it: the choice of files, the progress window reading them one a
// tick, the proposed name and the workbook saved there.
#include "printing/ReportTable.h"
#include "core/PathHelpers.h"
#include "core/UiSeams.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "tests/printing/ExportTestSupport.h"
#include "tests/support/DiskFilling.h"
#include "tests/support/SimFixture.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using main_window::MainWindow;
using printing::ReportWindow;

// A small spectrum file with one MCS ROI and one amplitude ROI over a peak, calibrated 2 keV a channel.
std::string SpectrumFileText(int k) {
    // Both data blocks announce channels 0 to 127, so each loop has to write exactly 128 lines.
    std::string text = "$MEAS_TIM:\r\n98 100\r\n$DATA:\r\n0 127\r\n";
    // The counts depend on k, so no two files are alike: file 2 has 902 in channels 60 to 67 and
    // 100 elsewhere. The ROI 55 to 70 leaves flat channels on both sides of that block.
    for (int c = 0; c < 128; ++c)
        text += std::to_string(c >= 60 && c < 68 ? 900 + k : 100) + "\r\n";
    text += "$MCS_AMP_DATA:\r\n0 127\r\n";
    // The peak is centred on channel 30, in the middle of the amplitude ROI 25 to 35.
    for (int c = 0; c < 128; ++c)
        text += std::to_string(c == 30 ? 700 : c == 29 || c == 31 ? 350 : 50) + "\r\n";
    text += "$ROI:\r\n1\r\n55 70\r\n$MCS_AMP_ROI:\r\n1\r\n25 35\r\n";
    // Offset 0 and slope 2, and both calibration pairs agree with it: channel 10 is 20 keV,
    // channel 50 is 100 keV.
    text += "$ENER_FIT:\r\n0.0 2.0\r\n$ENER_DATA:\r\n2\r\n10 20\r\n50 100\r\n";
    return text + "$END:\r\n";
}

// Runs the real menu command with no one at the screen: queued answers replace the file dialogs
// and a modal handler ticks the progress window. The handler fills labels and red, which the tests
// read once Report() has returned.
class ReportTableTest : public devlink::testing::SimTest {
protected:
    void SetUp() override {
        Use(std::vector<devlink::sim::Profile>{});
        // Later() hands out shared state, so the copy is kept and TearDown puts it back; otherwise
        // the empty ShowInOutWindow would stay in force for later tests.
        savedParts = main_window::Later();
        main_window::Later().ShowInOutWindow = [](QWidget&) {};
        // Takes the place of the dialog's own event loop. The lambda captures this, so it must not
        // outlive the fixture, and TearDown removes it.
        core::InstallModalHandler([this](QDialog& dialog) {
            auto* w = qobject_cast<ReportWindow*>(&dialog);
            // Any other dialog fails the test, but is still answered with Rejected so that the
            // command can run to its end.
            if (!w) {
                ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            dialog.show();
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Making report table"));
            EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
            // The cancel check comes before the tick: with cancelAfter = 1, tick 0 reads a file
            // and Esc is sent in place of tick 1. Label and colour are recorded after each tick,
            // so a cancelled pass adds no entry.
            for (int tick = 0; !w->Unloaded(); ++tick) {
                if (tick == cancelAfter) {
                    QTest::keyClick(w, Qt::Key_Escape); // Esc is the Cancel button's key
                    break;
                }
                w->Timer_Timer();
                labels << w->LabelProgress->text();
                red << w->LabelProgress->styleSheet().contains(QStringLiteral("red"));
            }
            return dialog.result();
        });
        printing::SetBatchPauses({0, 0});
        S().core.sFavoriteDataDirectory = dir.path();
        // Built last, once the replaced parts, the handler and the data directory are in place.
        window.emplace();
    }
    void TearDown() override {
        // The window goes first, while everything it was built with is still there.
        window.reset();
        core::InstallModalHandler(nullptr);
        printing::SetBatchPauses({});
        main_window::Later() = savedParts;
    }

    // An empty text function means the standard spectrum file for each k.
    QStringList WriteFiles(int count, std::function<std::string(int)> text = {}) {
        return printing_test::WriteNumberedFiles(
            dir.path(), count, text ? text : [](int k) { return SpectrumFileText(k); });
    }
    // The file dialog answers and expected messages have to be queued before this call, since the
    // command asks for them while it runs.
    void Report() { window->Command(QStringLiteral("CmdFileReport"))->trigger(); }
    // unzip -p writes the part to standard output, so nothing is unpacked on disk. A part that is
    // not found gives an empty text, on which a check for an absent name would pass too; the tests
    // therefore also look for a name that must be there.
    QString Part(const QString& archive, const QString& part) const {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, part});
        EXPECT_TRUE(unzip.waitForFinished(60000));
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }
    QString Shown(const QString& name) const {
        return core::AbbreviatePath(dir.path()) + QLatin1Char('/') + name;
    }

    main_window::LaterParts savedParts;
    std::optional<MainWindow> window;
    QTemporaryDir dir;
    // labels and red grow together, one entry a tick.
    QStringList labels;
    QList<bool> red;
    // Far above the number of ticks the tests need, so by default Esc is not sent; it also ends
    // the loop should the window never unload.
    int cancelAfter = 1000;
};

TEST_F(ReportTableTest, ChosenFilesAreListedAndSavedUnderTheProposedName) {
    // File 1 announces channels 0 to 3 but holds a single count, which makes it the unreadable
    // one.
    QStringList files = WriteFiles(
        3, [](int k) { return k == 1 ? std::string("$DATA:\r\n0 3\r\n1\r\n") : SpectrumFileText(k); });
    printing_test::WriteOld(dir.filePath(QStringLiteral("report000.xls")));
    const QString target = dir.filePath(QStringLiteral("report001.xlsx"));
    // The answers are used in order: the first for the choice of files, the second for the save
    // dialog.
    seams.AnswerFileDialog(files);
    seams.AnswerFileDialog({target});
    Report();

    ASSERT_EQ(seams.fileRequests.size(), 2u);
    const auto& open = seams.fileRequests[0];
    EXPECT_EQ(open.title, QStringLiteral("Select spectrum files for making report"));
    EXPECT_EQ(open.filter, QStringLiteral("Spectrum-Files (*.spe)"));
    EXPECT_TRUE(open.multiSelect);
    EXPECT_EQ(open.initialDirectory, dir.path());
    const auto& save = seams.fileRequests[1];
    EXPECT_EQ(save.title, QStringLiteral("Save report as"));
    EXPECT_EQ(save.fileName, QStringLiteral("report001.xlsx")) << "report000.xls is taken";
    EXPECT_EQ(save.filter, QStringLiteral("Excel-File (*.xlsx)"));
    EXPECT_EQ(save.defaultSuffix, QStringLiteral("xlsx"));

    // Four ticks for three files: the label of s02.spe is seen after two of them.
    EXPECT_EQ(labels, (QStringList{"Working on " + Shown("s00.spe"), "Error in " + Shown("s01.spe"),
                                   "Working on " + Shown("s02.spe"), "Working on " + Shown("s02.spe")}));
    EXPECT_EQ(red, (QList<bool>{false, true, false, false}));
    EXPECT_EQ(seams.WarningSounds(), 2) << "the unreadable file, then before the save dialog";
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);

    const QString strings = Part(target, QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(strings.contains(QStringLiteral("s00.spe")));
    EXPECT_TRUE(strings.contains(QStringLiteral("s02.spe")));
    EXPECT_FALSE(strings.contains(QStringLiteral("s01.spe")));
    EXPECT_FALSE(strings.contains(QStringLiteral("Energy Calibration is not determinate.")));
    const QString kev = Part(target, QStringLiteral("xl/worksheets/sheet3.xml"));
    // The energy of channel 25 at 2 keV a channel.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("<c r=\"C3\" s=\"\\d+\"><v>50</v></c>")).match(kev).hasMatch())
        << kev.toStdString();
    // Data starts in row 3, so two readable files with one amplitude ROI each fill rows 3 and 4
    // and leave row 5 unused.
    EXPECT_TRUE(kev.contains(QStringLiteral("r=\"C4\""))) << "one row for each readable file";
    EXPECT_FALSE(kev.contains(QStringLiteral("r=\"A5\"")));
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(ReportTableTest, OneChosenFileIsReadInOneTick) {
    const QStringList files = WriteFiles(1);
    const QString target = dir.filePath(QStringLiteral("one.xlsx"));
    seams.AnswerFileDialog(files);
    seams.AnswerFileDialog({target});
    Report();
    EXPECT_EQ(labels, QStringList{"Working on " + Shown("s00.spe")});
    EXPECT_TRUE(Part(target, QStringLiteral("xl/sharedStrings.xml")).contains(QStringLiteral("s00.spe")));
}

TEST_F(ReportTableTest, CancelKeepsTheRowsOfTheFilesRead) {
    const QStringList files = WriteFiles(3);
    const QString target = dir.filePath(QStringLiteral("cut.xlsx"));
    // One tick reads s00.spe, then Esc; the save dialog still follows, so its answer is queued as
    // well.
    cancelAfter = 1;
    seams.AnswerFileDialog(files);
    seams.AnswerFileDialog({target});
    Report();
    EXPECT_EQ(labels.size(), 1);
    const QString strings = Part(target, QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(strings.contains(QStringLiteral("s00.spe")));
    EXPECT_FALSE(strings.contains(QStringLiteral("s01.spe")));
}

TEST_F(ReportTableTest, NoReadableFileSavesNothing) {
    seams.AnswerFileDialog(WriteFiles(2, [](int) { return std::string("no spectrum"); }));
    seams.ExpectMessage(QStringLiteral("Could not read any spectrum file"));
    Report();
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0].icon, core::Icon::Exclamation);
    EXPECT_EQ(seams.messages[0].helpContext, 10901);
    EXPECT_EQ(seams.fileRequests.size(), 1u) << "no save dialog";

    // A cancelled choice ends the command quietly.
    labels.clear();
    // An empty list stands for a cancelled dialog. The message count stays at 1 because it still
    // includes the message of the first run.
    seams.AnswerFileDialog({});
    Report();
    EXPECT_TRUE(labels.isEmpty());
    EXPECT_EQ(seams.messages.size(), 1u);
}

TEST_F(ReportTableTest, AFailedSaveKeepsTheOldWorkbookAndSaysWhy) {
    // A folder apart from the spectrum files, so that the listing at the end can demand the old
    // workbook and nothing else.
    QTemporaryDir targetDir;
    const QString target = targetDir.filePath(QStringLiteral("report000.xlsx"));
    printing_test::WriteOld(target);
    seams.AnswerFileDialog(WriteFiles(1));
    seams.AnswerFileDialog({target});
    seams.ExpectMessage(QStringLiteral("Cannot make a report!\r\r"));
    testing_support::WithDiskFillingUp(
        [this] {
            Report();
            return true;
        },
        2000);
    ASSERT_EQ(seams.messages.size(), 1u);
    // Longer than the fixed opening, so a reason must follow the two line ends.
    EXPECT_GT(seams.messages[0].text.size(), QStringLiteral("Cannot make a report!\r\r").size());
    EXPECT_EQ(seams.messages[0].helpContext, 10902);
    EXPECT_EQ(printing_test::ReadAll(target), "the old file\r\n");
    EXPECT_EQ(printing_test::FilesIn(targetDir.path()), QStringList{"report000.xlsx"});
}

} // namespace
