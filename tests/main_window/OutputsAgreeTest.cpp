// The outputs that name the spectrum in memory: the spectrum file saved with Ctrl+S and the report name the
// analyser of the file the spectrum came from.
#include "core/Rounding.h"
#include "core/SetupTakeOver.h"
#include "printing/FileRunWindow.h"
#include "printing/PrintDialogs.h"
#include "setup_dialogs/RemarksWindow.h"
#include "spectrum_file/ConfirmationWindows.h"
#include "tests/main_window/MeasurementFixture.h"
#include "tests/spectrum_file/SetupFileSupport.h"
#include "tests/support/UserInput.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using namespace measurement_test;
using spectrum_file_test::BlockFile;

// The blocks of a spectrum file: key line to value lines.
std::map<QString, QStringList> Blocks(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::map<QString, QStringList> blocks;
    QString key;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1Char('$')))
            key = line;
        else if (!key.isEmpty())
            blocks[key].append(line);
    }
    return blocks;
}

// The file the open rows read: measured on the ZEF with serial number 3120, 600.25 s real time of which
// 100 s dead, 11000 counts in its MCS ROI (channels 10 to 20 of 1000 counts), an amplitude ROI over a peak.
BlockFile MeasuredFile() {
    BlockFile file = spectrum_file_test::PlainZefFile();
    file.Set("$DEVICE_ID:", {"MCA-ZEF", "SN# 3120", "HW# 1001", "FW# 2003"});
    file.Set("$DATE_MEA:", {"03/02/2026 08:15:30", "03/02/2026 08:15:30 UTC"});
    file.Set("$MEAS_TIM:", {"500 600"}).Set("$RT:", {"600.2500"}).Set("$DT:", {"100000"});
    std::vector<std::string> mcs = {"0 511"};
    for (int c = 0; c < 512; ++c)
        mcs.push_back(std::to_string(c >= 10 && c <= 20 ? 1000 : 100));
    file.Set("$DATA:", mcs)
        .Set("$ROI:", {"1", "  10    20"})
        .Set("$ROI_INFO:", {" 1    10    20      11000"});
    std::vector<std::string> amplitude = {"0 127"};
    for (int c = 0; c < 128; ++c)
        amplitude.push_back(std::to_string(c >= 60 && c <= 68 ? 20000 : 50));
    file.Set("$MCS_AMP_DATA:", amplitude).Set("$MCS_AMP_ROI:", {"1", "  55    75"});
    file.Set("$COUNTS:", {"250000"});
    return file;
}
constexpr int kMeasuredSerial = 3120;

class OutputsTest : public MeasurementTest {
public:
    void SetUp() override {
        MeasurementTest::SetUp();
        core::InstallModalHandler([this](QDialog& dialog) { return Operate(dialog); });
        core::InstallPrinterHandler([this](QPrinter& printer, bool) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(Out("printout.pdf"));
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setResolution(300);
            return true;
        });
        printing::SetBatchPauses({0, 0});
    }
    void TearDown() override {
        input.reset();
        MeasurementTest::TearDown();
        core::InstallModalHandler(nullptr);
        core::InstallPrinterHandler(nullptr);
        printing::SetBatchPauses({});
    }

    // The dialogs the commands open, answered as an inspector does.
    int Operate(QDialog& dialog) {
        dialog.show();
        if (auto* inOut = dynamic_cast<core::InOutWindow*>(&dialog)) {
            QTest::mouseClick(inOut->CommandCancel, Qt::LeftButton);
        } else if (auto* remarks = dynamic_cast<setup_dialogs::RemarksWindow*>(&dialog)) {
            QTest::mouseClick(remarks->CommandOk, Qt::LeftButton);
        } else if (auto* safety = dynamic_cast<spectrum_file::SafetyWindow*>(&dialog)) {
            QTest::mouseClick(safety->CommandOk, Qt::LeftButton);
        } else if (auto* manager = dynamic_cast<printing::PrintManagerWindow*>(&dialog)) {
            // The spectrum in memory, its MCS view alone.
            QTest::mouseClick(manager->OptionPrint[0], Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
            for (int box = 0; box < 4; ++box)
                if (manager->CheckPrint[size_t(box)]->isChecked() != (box == 0))
                    QTest::mouseClick(manager->CheckPrint[size_t(box)], Qt::LeftButton, Qt::NoModifier,
                                      QPoint(6, 6));
            QTest::mouseClick(manager->CommandOk, Qt::LeftButton);
        } else if (auto* run = dynamic_cast<printing::FileRunWindow*>(&dialog)) {
            while (!run->Unloaded())
                run->Timer_Timer();
        } else {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
            dialog.reject();
        }
        return dialog.result();
    }

    QString Out(const char* name) const { return out.filePath(QString::fromLatin1(name)); }
    // An analyser set up for sweeps of `channels` MCS channels of `time100us` each, `sweeps` of them (0
    // endless), its high voltage up, ROIs over the MCS channels 2 to 8 and the amplitude channels 300 to 900;
    // then the program started on it.
    void Connect(devlink::sim::Profile profile, int16_t channels, uint32_t time100us, uint16_t sweeps) {
        profile.mainsPowered = true;
        profile.initialAppTag = QStringLiteral("VLTR");
        profile.portCode = 258;
        profile.baudRate = 3000000;
        UseAnalyser(std::move(profile));
        Open();
        const bool zef = Analyser().GetProfile().IsZef();
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(750, 0), 0);
        clock.Advance(60000);
        ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(1024, 20, 1023), 0);
        ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(channels), 0);
        if (zef)
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(time100us), 0);
        else
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNEL(uint16_t(time100us / 100)), 0);
        ASSERT_EQ(devlink::QORN_SET_REPEAT(sweeps), 0);
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(core::UserDataMcsRois, qornfncs::IntegersToUserData(8, 2)), 0);
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(core::UserDataMcaRois, qornfncs::IntegersToUserData(900, 300)),
                  0);
        const uint16_t serial = Analyser().SerialNumber();
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Communication"), QStringLiteral("Mca number"), QString::number(serial));
        ASSERT_TRUE(store.Save());
        Start();
        Show();
    }
    // The program started with no analyser to be found.
    void StartOffline() {
        installed.reset();
        injector.reset();
        Use(std::vector<devlink::sim::Profile>{});
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt to save"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        window = std::make_unique<MainWindow>();
        (void)window->Form_Load(QString());
        ASSERT_FALSE(S().core.bMcaOnline);
        S().core.bPromptForRemarks = false;
        Show();
    }
    void Show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        input.emplace();
    }
    // A key to the program. Here no window has the keyboard once a dialog has gone; a desktop gives it back
    // to the main window.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (!QApplication::activeWindow() && !QApplication::activeModalWidget())
            QApplication::setActiveWindow(window.get());
        input->Key(key, modifiers);
    }

    // File > Open (Ctrl+O) or Setup > Read setup file of `path`.
    void OpenFile(const QString& path, bool asSetup) {
        seams.AnswerFileDialog({path});
        if (asSetup)
            window->Command(QStringLiteral("CmdSetupRead"))->trigger();
        else
            Press(Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(S().main.tSpectrum.sTitle.section(QLatin1Char('/'), -1), QFileInfo(path).fileName() + "]");
    }

    std::optional<testing_support::UserInput> input;
    QTemporaryDir out;
};

// The lines of the report from `heading` on: the heading, its empty line and `count` more.
QStringList ReportSection(const QString& path, const char* heading, int count) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    const qsizetype at = lines.indexOf(QString::fromLatin1(heading));
    return at < 0 ? QStringList() : lines.mid(at, 2 + count);
}

QString Blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

// A file opened and saved again as spectrum file and as report: both name the analyser that measured it, not
// the one connected, nor none offline; the report's high-voltage and supply figures are those of the file's
// status block, as the spectrum file carries it.
TEST_F(OutputsTest, AReportOfAnOpenedFileNamesTheAnalyserItsSpectrumFileNames) {
    const struct {
        const char* name;
        bool online;
        std::vector<std::string> identity; // the file's "$DEVICE_ID:" lines
        QStringList spectrumFile;          // the saved spectrum file's
        QStringList report;                // the report's lines below "MCA INFO:"
    } cases[] = {
        {"offline",
         false,
         {"MCA-ZEF", "SN# 3120", "HW# 1001", "FW# 2003"},
         {"MCA-ZEF", "SN# 3120", "HW# 1001", "FW# 2003"},
         {" SN# 3120", " HW# 1001", " FW# 2003"}},
        {"offline, a file without its serial and hardware lines",
         false,
         {"MCA-ZEF", "FW# 2003"},
         {"MCA-ZEF", "SN#    0", "HW# 0000", "FW# 2003"},
         {" SN#    0", " HW# 0000", " FW# 2003"}},
        {"online, another ZEF connected",
         true,
         {"MCA-ZEF", "SN# 3120", "HW# 1001", "FW# 2003"},
         {"MCA-ZEF", "SN# 3120", "HW# 1001", "FW# 2003"},
         {" SN# 3120", " HW# 1001", " FW# 2003"}},
    };
    // The file's "$POWER_STATE:": I+12= 35mA, I-12= -3mA, I+24= 120mA, I-24= 0mA, IBAT= 450mA, IHV = 1mA,
    // ICHR= 0mA, UBAT=7400mV, UHVs=3000V.
    const QStringList highVoltage = {"HIGH VOLTAGE:", "", " Voltage =" + Blanks(10) + "3000  V",
                                     " Current =" + Blanks(13) + "1 mA"};
    const QStringList currents = {"PREAMPLIFIER CURRENT:", "", " I+12V =    35 mA   I+24V =   120 mA",
                                  " I-12V =    -3 mA   I-24V =     0 mA"};
    const QStringList battery = {"BATTERY:", "", " Voltage =" + Blanks(20) + "7.400  V",
                                 " Current =" + Blanks(22) + "450 mA"};
    const QStringList charger = {"CHARGER:", "", " Current =" + Blanks(24) + "0 mA"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.reset();
        window.reset();
        if (c.online)
            Connect(devlink::sim::ZefProfile(devlink::Edition::Fesk), 20, 10000, 1);
        else
            StartOffline();
        ASSERT_NE(int(S().main.tSpectrum.tMcaState.nSerialNumber), kMeasuredSerial);
        BlockFile file = MeasuredFile();
        file.Set("$DEVICE_ID:", c.identity);
        OpenFile(spectrum_file_test::WriteTestFile(file, QStringLiteral("ZEF3120.spe")), false);
        seams.AnswerFileDialog({Out("again.spe")});
        Press(Qt::Key_S, Qt::ControlModifier);
        seams.AnswerFileDialog({Out("again.rep")});
        Press(Qt::Key_S, Qt::ControlModifier);

        EXPECT_EQ(Blocks(Out("again.spe"))[QStringLiteral("$DEVICE_ID:")], c.spectrumFile);
        EXPECT_EQ(ReportSection(Out("again.rep"), "MCA INFO:", 3).mid(2), c.report);
        EXPECT_EQ(ReportSection(Out("again.rep"), "HIGH VOLTAGE:", 2), highVoltage);
        EXPECT_EQ(ReportSection(Out("again.rep"), "PREAMPLIFIER CURRENT:", 2), currents);
        EXPECT_EQ(ReportSection(Out("again.rep"), "BATTERY:", 2), battery);
        EXPECT_EQ(ReportSection(Out("again.rep"), "CHARGER:", 1), charger);
        EXPECT_TRUE(input->messages.empty());
    }
}

} // namespace
