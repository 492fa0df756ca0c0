// The outputs that name the spectrum in memory, read back each by a reader of its own: the spectrum file
// saved with Ctrl+S, the report, the printout of Ctrl+P, the batch printout of the saved file, the report
// table's row of the file and the window title. For every path by which a spectrum reaches memory they show
// the start, the real and live time, the analyser, the total counts, the PD counts and BT, the time per
// channel and the first MCS ROI's integral of the measurement they name, and those of the file it came from
// where there is one.
#include "core/PathHelpers.h"
#include "core/Rounding.h"
#include "core/SetupTakeOver.h"
#include "core/TextHelpers.h"
#include "printing/FileRunWindow.h"
#include "printing/PrintDialogs.h"
#include "setup_dialogs/RemarksWindow.h"
#include "spectrum_file/ConfirmationWindows.h"
#include "tests/main_window/KeyboardSession.h"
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

// A time as an output shows it: the form it was read from, its value, and the step of that form.
struct Seconds {
    QString form;
    double value = 0;
    double step = 0;
};

// The figures of one output; what it does not show stays empty.
struct Figures {
    std::optional<QString> start;      // "MM/dd/yyyy hh:mm:ss"
    std::optional<QString> startClock; // "hh:mm:ss", where only the time of day is shown
    std::vector<Seconds> real;
    std::vector<Seconds> live;
    // The analyser: its serial number in decimal, its versions in hexadecimal, without leading zeros.
    std::optional<QString> serial;
    std::optional<QString> hardware;
    std::optional<QString> firmware;
    std::optional<qulonglong> counts;
    std::optional<qulonglong> pdCounts;
    std::optional<qlonglong> bt;
    std::optional<double> dwell; // the time per channel in ms
    std::optional<qulonglong> roiIntegral;
    std::optional<QString> file; // the name of the file it names
    // The report table's first amplitude ROI: its area and its area per second.
    std::optional<std::pair<double, double>> areaPerSecond;
};

QString TimesText(const std::vector<Seconds>& times) {
    QStringList parts;
    for (const Seconds& t : times)
        parts << QStringLiteral("%1 (%2)").arg(t.value, 0, 'f', 4).arg(t.form);
    return parts.join(QStringLiteral(", "));
}

// The figures as a line of the table, "not shown" where the output shows none.
QString CellText(const Figures& f) {
    QStringList parts;
    const auto add = [&parts](const char* name, const std::optional<QString>& text) {
        parts << QString::fromLatin1(name) + QLatin1Char(' ') + text.value_or(QStringLiteral("not shown"));
    };
    const auto number = [](const auto& value) {
        return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
    };
    add("start", f.start ? f.start : f.startClock);
    add("real", f.real.empty() ? std::nullopt : std::optional<QString>(TimesText(f.real)));
    add("live", f.live.empty() ? std::nullopt : std::optional<QString>(TimesText(f.live)));
    add("SN", f.serial);
    add("HW", f.hardware);
    add("FW", f.firmware);
    add("counts", number(f.counts));
    add("PD counts", number(f.pdCounts));
    add("BT", number(f.bt));
    add("dwell (ms)", number(f.dwell));
    add("ROI 1 integral", number(f.roiIntegral));
    if (f.file)
        add("names", f.file);
    if (f.areaPerSecond)
        parts << QStringLiteral("amplitude ROI 1: area %1, Area (CPS) %2")
                     .arg(f.areaPerSecond->first)
                     .arg(f.areaPerSecond->second);
    return parts.join(QStringLiteral("; "));
}

// The figure after `key` in an identity line ("SN# 3120", "HW# 0203"), read in `base` and written again in it
// without leading zeros, so that forms with and without them compare.
std::optional<QString> IdentityNumber(const QString& line, const char* key, int base) {
    const qsizetype at = line.indexOf(QLatin1String(key));
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const int value = line.mid(at + qsizetype(std::strlen(key))).trimmed().toInt(&ok, base);
    return ok ? std::optional<QString>(QString::number(value, base).toUpper()) : std::nullopt;
}

void TakeIdentity(Figures& f, const QString& line) {
    if (!f.serial)
        f.serial = IdentityNumber(line, "SN#", 10);
    if (!f.hardware)
        f.hardware = IdentityNumber(line, "HW#", 16);
    if (!f.firmware)
        f.firmware = IdentityNumber(line, "FW#", 16);
}

Figures FromSpectrumFile(const QString& path) {
    auto blocks = Blocks(path);
    Figures f;
    if (blocks.count(QStringLiteral("$DATE_MEA:")))
        f.start = blocks[QStringLiteral("$DATE_MEA:")].value(0).left(19);
    if (blocks.count(QStringLiteral("$RT:"))) {
        const double real = blocks[QStringLiteral("$RT:")].value(0).toDouble();
        f.real.push_back({QStringLiteral("$RT:"), real, 0.0001});
        if (blocks.count(QStringLiteral("$DT:")))
            f.live.push_back({QStringLiteral("$RT: - $DT:"),
                              real - blocks[QStringLiteral("$DT:")].value(0).toDouble() / 1000, 0.001});
    }
    const QStringList times =
        blocks[QStringLiteral("$MEAS_TIM:")].value(0).simplified().split(QLatin1Char(' '));
    if (times.size() == 2) {
        f.live.push_back({QStringLiteral("$MEAS_TIM:"), times[0].toDouble(), 1});
        f.real.push_back({QStringLiteral("$MEAS_TIM:"), times[1].toDouble(), 1});
    }
    for (const QString& line : blocks[QStringLiteral("$DEVICE_ID:")])
        TakeIdentity(f, line);
    if (blocks.count(QStringLiteral("$COUNTS:")))
        f.counts = blocks[QStringLiteral("$COUNTS:")].value(0).trimmed().toULongLong();
    if (blocks.count(QStringLiteral("$PD_COUNTS:")))
        f.pdCounts = blocks[QStringLiteral("$PD_COUNTS:")].value(0).trimmed().toULongLong();
    if (blocks.count(QStringLiteral("$BT:")))
        f.bt = blocks[QStringLiteral("$BT:")].value(0).trimmed().toLongLong();
    if (blocks.count(QStringLiteral("$MCS_TIME:")))
        f.dwell = blocks[QStringLiteral("$MCS_TIME:")].value(0).trimmed().toDouble();
    const QStringList roi =
        blocks[QStringLiteral("$ROI_INFO:")].value(0).simplified().split(QLatin1Char(' '));
    if (roi.size() == 4 && roi[0] == QLatin1String("1"))
        f.roiIntegral = roi[3].toULongLong();
    return f;
}

// The first row of the ROI table that follows `heading`: its fields.
QStringList FirstRoiRow(const QStringList& lines, const QString& heading) {
    const qsizetype at = lines.indexOf(heading);
    for (qsizetype i = at + 1; at >= 0 && i < lines.size() && i < at + 6; ++i) {
        const QStringList fields = lines[i].simplified().split(QLatin1Char(' '));
        if (fields.size() >= 4 && fields[0] == QLatin1String("1"))
            return fields;
    }
    return {};
}

Figures FromReport(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    Figures f;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String(" Start Time = ")))
            f.start = line.mid(14, 19);
        else if (line.startsWith(QLatin1String(" Real Time  =")))
            f.real.push_back({QStringLiteral("Real Time"),
                              line.mid(13).section(QLatin1Char(' '), 0, 0).toDouble(), 0.0001});
        else if (line.startsWith(QLatin1String(" SN#")) || line.startsWith(QLatin1String(" HW#")) ||
                 line.startsWith(QLatin1String(" FW#")))
            TakeIdentity(f, line);
    }
    const QStringList roi = FirstRoiRow(lines, QStringLiteral("ROI INFO (MCS Spectrum):"));
    if (!roi.isEmpty())
        f.roiIntegral = roi[3].toULongLong();
    return f;
}

// What a title names: a file, or a measurement not saved by its start.
void TakeTitle(Figures& f, const QString& title) {
    if (title.startsWith(QLatin1String("Measurement #"))) {
        const QString t = title.mid(13, 6);
        f.startClock = t.left(2) + QLatin1Char(':') + t.mid(2, 2) + QLatin1Char(':') + t.mid(4, 2);
    } else if (!title.isEmpty()) {
        f.file = title.section(QLatin1Char('/'), -1);
    }
}

QString PdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// `realStep`: the batch printout prints the real time of "$MEAS_TIM:", in whole seconds.
Figures FromPrintout(const QString& pdf, double realStep = 0.001) {
    const QString text = PdfText(pdf);
    Figures f;
    const auto match = [&text](const char* pattern) {
        return QRegularExpression(QString::fromLatin1(pattern)).match(text);
    };
    if (const auto m = match("Start Time = (\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)"); m.hasMatch())
        f.start = m.captured(1);
    if (const auto m = match("Real Time = ([\\d.]+) s"); m.hasMatch())
        f.real.push_back({QStringLiteral("Real Time"), m.captured(1).toDouble(), realStep});
    if (const auto m = match("Dwell Time = ([\\d.]+) ms"); m.hasMatch())
        f.dwell = m.captured(1).toDouble();
    if (const auto m = match("Veltra \\(I\\) \\[([^\\]]*)\\]"); m.hasMatch())
        TakeTitle(f, m.captured(1));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.simplified();
    const qsizetype header =
        lines.indexOf(QRegularExpression(QStringLiteral("^ROI No\\. Begin End Integral.*")));
    if (header >= 0) {
        const QStringList roi = FirstRoiRow(lines, lines[header]);
        if (!roi.isEmpty())
            f.roiIntegral = roi[3].toULongLong();
    }
    return f;
}

Figures FromTitle(const QString& caption) {
    Figures f;
    const auto m = QRegularExpression(QStringLiteral("^Veltra \\(I\\) \\[([^\\]]*)\\]")).match(caption);
    if (m.hasMatch())
        TakeTitle(f, m.captured(1));
    return f;
}

QString Unzipped(const QString& archive, const QString& part) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, part});
    EXPECT_TRUE(unzip.waitForFinished(60000));
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The cells of the rows of a sheet that hold `name` in column A: column letters to texts.
std::vector<std::map<QString, QString>> WorkbookRows(const QString& archive, int sheet, const QString& name) {
    QStringList strings;
    const QRegularExpression si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto it = si.globalMatch(Unzipped(archive, QStringLiteral("xl/sharedStrings.xml"))); it.hasNext();)
        strings << it.next().captured(1);
    std::map<QString, std::map<QString, QString>> rows;
    const QRegularExpression cell(
        QStringLiteral("<c r=\"([A-Z]+)(\\d+)\"([^>]*?)(?:/>|>(?:<v>([^<]*)</v>)?</c>)"));
    const QString xml = Unzipped(archive, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet));
    for (auto it = cell.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        QString value = m.captured(4);
        if (m.captured(3).contains(QLatin1String("t=\"s\"")))
            value = strings.value(value.toInt());
        rows[m.captured(2)][m.captured(1)] = value;
    }
    std::vector<std::map<QString, QString>> found;
    for (const auto& [row, cells] : rows)
        if (cells.count(QStringLiteral("A")) && cells.at(QStringLiteral("A")) == name)
            found.push_back(cells);
    return found;
}

Figures FromWorkbook(const QString& archive, const QString& name) {
    Figures f;
    const auto mcs = WorkbookRows(archive, 1, name);
    if (!mcs.empty() && mcs.front().count(QStringLiteral("E")))
        f.roiIntegral = mcs.front().at(QStringLiteral("E")).toULongLong();
    const auto mca = WorkbookRows(archive, 2, name);
    if (!mca.empty() && mca.front().count(QStringLiteral("G")) && mca.front().count(QStringLiteral("I")))
        f.areaPerSecond = {mca.front().at(QStringLiteral("G")).toDouble(),
                           mca.front().at(QStringLiteral("I")).toDouble()};
    return f;
}

// Whether two readings of one time agree to the precision of the coarser form.
bool Agree(const Seconds& a, const Seconds& b) {
    return std::abs(a.value - b.value) < std::max(a.step, b.step) + 1e-9;
}

// The figures an output shows equal those of the source.
void ExpectAgree(const Figures& shown, const Figures& source) {
    if (shown.start) {
        EXPECT_EQ(shown.start, source.start) << "start";
    }
    if (shown.startClock) {
        EXPECT_EQ(*shown.startClock, source.start.value_or(QString()).mid(11)) << "start";
    }
    for (const auto& [times, sourceTimes, what] : {std::tuple{&shown.real, &source.real, "real time"},
                                                   std::tuple{&shown.live, &source.live, "live time"}})
        for (const Seconds& t : *times) {
            ASSERT_FALSE(sourceTimes->empty()) << what;
            EXPECT_TRUE(Agree(t, sourceTimes->front()))
                << what << " " << t.value << " (" << t.form.toStdString() << ") where the source has "
                << sourceTimes->front().value;
        }
    const auto same = [](const auto& a, const auto& b, const char* what) {
        if (a) {
            EXPECT_EQ(a, b) << what;
        }
    };
    same(shown.serial, source.serial, "serial number");
    same(shown.hardware, source.hardware, "hardware version");
    same(shown.firmware, source.firmware, "firmware version");
    same(shown.counts, source.counts, "total counts");
    same(shown.pdCounts, source.pdCounts, "PD counts");
    same(shown.bt, source.bt, "BT");
    same(shown.dwell, source.dwell, "time per channel");
    same(shown.roiIntegral, source.roiIntegral, "ROI 1 integral");
    same(shown.file, source.file, "the file named");
    if (shown.areaPerSecond) {
        // The report table reads the real time from "$MEAS_TIM:", in whole seconds.
        ASSERT_FALSE(source.real.empty());
        const double real = std::floor(source.real.front().value + 1e-9);
        EXPECT_EQ(shown.areaPerSecond->second, core::RoundHalfEven(shown.areaPerSecond->first / real))
            << "Area (CPS): the area by the real time of " << real << " s";
    }
}

// The outputs, and which figures each shows: a reader that finds less fails, so that "not shown" is checked.
enum Shows : unsigned {
    kStart = 1,
    kReal = 2,
    kLive = 4,
    kIdentity = 8,
    kCounts = 16,
    kRoi = 32,
    kNamed = 64, // the file, or the start of a measurement not saved
    kAreaPerSecond = 128,
    kPdCountsAndBt = 256,
    kDwell = 512,
};

struct Output {
    const char* name;
    unsigned shows;
    // What the cell says of the figures it does not show or shows by another definition.
    const char* otherwise;
};

const Output kSpectrumFile{"spectrum file (Ctrl+S)",
                           kStart | kReal | kLive | kIdentity | kCounts | kPdCountsAndBt | kDwell | kRoi,
                           "names no file"};
const Output kReport{"report", kStart | kReal | kIdentity | kRoi,
                     "live time, counts, PD counts, BT, time per channel: not shown"};
const Output kPrintout{"printout (Ctrl+P)", kStart | kReal | kDwell | kRoi | kNamed,
                       "live time, analyser, counts, PD counts, BT: not shown"};
const Output kBatchPrintout{"batch printout of the saved file", kStart | kReal | kDwell,
                            "names the file it printed; the real time in whole seconds; live time, analyser, "
                            "counts, PD counts, BT, ROI: not shown"};
const Output kWorkbookRow{"report table row", kRoi | kAreaPerSecond,
                          "start, times, analyser, counts, PD counts, BT, time per channel: not shown; Area "
                          "(CPS) divides the area by the real time (the screen divides by the live time)"};
const Output kTitle{"window title", kNamed,
                    "the start's time of day only for a measurement not saved; times, analyser, counts, time "
                    "per channel, ROI: not shown"};

unsigned ShownOf(const Figures& f) {
    const auto bit = [](bool shown, Shows figure) { return shown ? unsigned(figure) : 0u; };
    return bit(f.start.has_value(), kStart) | bit(!f.real.empty(), kReal) | bit(!f.live.empty(), kLive) |
           bit(f.serial && f.hardware && f.firmware, kIdentity) | bit(f.counts.has_value(), kCounts) |
           bit(f.pdCounts && f.bt, kPdCountsAndBt) | bit(f.dwell.has_value(), kDwell) |
           bit(f.roiIntegral.has_value(), kRoi) | bit(f.file || f.startClock, kNamed) |
           bit(f.areaPerSecond.has_value(), kAreaPerSecond);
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

class OutputsTest : public KeyboardSessionTest {
public:
    void SetUp() override {
        KeyboardSessionTest::SetUp();
        core::InstallModalHandler([this](QDialog& dialog) { return Operate(dialog); });
        core::InstallPrinterHandler([this](QPrinter& printer, bool) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(Out(pdf));
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setResolution(300);
            return true;
        });
        printing::SetBatchPauses({0, 0});
    }
    void TearDown() override {
        KeyboardSessionTest::TearDown();
        core::InstallModalHandler(nullptr);
        core::InstallPrinterHandler(nullptr);
        core::InstallDriveSpaceQuery(nullptr);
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
            // The spectrum in memory or, for a batch, spectrum files: the MCS spectrum alone.
            const int option = batch ? 1 : 0;
            QTest::mouseClick(manager->OptionPrint[size_t(option)], Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, 6));
            for (int box = 0; box < 4; ++box) {
                QCheckBox* check = manager->CheckPrint[size_t(box)];
                if (check->isEnabled() && check->isChecked() != (box == 2 * option))
                    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
            }
            QTest::mouseClick(manager->CommandOk, Qt::LeftButton);
        } else if (auto* scale = dynamic_cast<printing::ScaleWindow*>(&dialog)) {
            QTest::mouseClick(scale->CommandOk, Qt::LeftButton);
        } else if (auto* format = dynamic_cast<printing::FormatWindow*>(&dialog)) {
            // Two spectra a page: an A4 page stays upright.
            QTest::mouseClick(format->Picture[1], Qt::LeftButton);
            QTest::mouseClick(format->CommandOk, Qt::LeftButton);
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
    core::ProgramState& State() { return S(); }
    devlink::sim::SimAnalyser& Connected() { return Analyser(); }

    // An analyser set up for sweeps of `channels` MCS channels of `time100us` each, `sweeps` of them (0
    // endless), its high voltage up, ROIs over the MCS channels 2 to 8 and the amplitude channels 300 to 900;
    // then the program started on it.
    void Connect(devlink::sim::Profile profile, int16_t channels, uint32_t time100us, uint16_t sweeps) {
        PrepareSeries(std::move(profile), channels, time100us, sweeps, [] {
            ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(1024, 20, 1023), 0);
            ASSERT_EQ(devlink::QORN_SET_USER_DATA(core::UserDataMcsRois, qornfncs::IntegersToUserData(8, 2)),
                      0);
            ASSERT_EQ(
                devlink::QORN_SET_USER_DATA(core::UserDataMcaRois, qornfncs::IntegersToUserData(900, 300)),
                0);
        });
        StartOn(serial);
        Show();
    }
    // The program started with no analyser to be found.
    void StartOffline() {
        KeyboardSessionTest::StartOffline();
        S().core.bPromptForRemarks = false;
        Show();
    }

    // F4, then the poll at its pace until the measurement or the series has ended.
    void Measure() {
        Press(Qt::Key_F4);
        ASSERT_TRUE(S().main.bAcquiring);
        PollUntil([this] { return !S().main.bAcquiring && S().main.nActiveRepeatMode == 0; });
        ASSERT_FALSE(S().main.bAcquiring);
    }
    // The poll at its pace until `done`.
    void PollUntil(const std::function<bool()>& done) {
        for (int n = 0; n < 100000 && !done(); ++n) {
            clock.Advance(window->TimerComm->interval());
            Acq().Procedures().TimerComm_Timer();
        }
    }
    void Wait(int64_t ms) { clock.Advance(ms); }
    // A repeat series of the kind `mode` into the repeat directory, as the repeat dialog leaves it.
    void SetUpSeries(int16_t mode) {
        core::ProgramState& s = S();
        s.main.nRepeatMode = mode;
        s.main.bRepeatSetupPending = false;
        s.core.bPromptForRemarks = false;
        s.core.nRepeatAutomation = 1;
        s.core.sFavoriteRepeatDirectory = QDir::homePath() + QStringLiteral("/Repeat");
        s.main.sRepeatDirectory = QDir::homePath() + QStringLiteral("/Repeat/Series");
        s.main.sRepeatFilenameBegin = QStringLiteral("RPT");
        s.main.lRepeatFilenameCount = 0;
        core::UpdateSweepTiming();
    }
    QString SeriesFile(int k) {
        return S().main.sRepeatDirectory + QStringLiteral("/RPT%1.spe").arg(k, 6, 10, QLatin1Char('0'));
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

    // The outputs of the spectrum in memory, each as its reader finds it; `tableFile` is the file whose
    // report-table row is read, none for the spectrum file saved here.
    std::map<const Output*, Figures> Outputs(const QString& tableFile = {}) {
        std::map<const Output*, Figures> shown;
        shown[&kTitle] = FromTitle(window->windowTitle());
        Press(Qt::Key_P, Qt::ControlModifier);
        shown[&kPrintout] = FromPrintout(Out("printout.pdf"));
        seams.AnswerFileDialog({Out("saved.rep")});
        Press(Qt::Key_S, Qt::ControlModifier);
        shown[&kReport] = FromReport(Out("saved.rep"));
        seams.AnswerFileDialog({Out("saved.spe")});
        Press(Qt::Key_S, Qt::ControlModifier);
        shown[&kSpectrumFile] = FromSpectrumFile(Out("saved.spe"));
        batch = true;
        pdf = "batch.pdf";
        seams.AnswerFileDialog({Out("saved.spe")});
        Press(Qt::Key_P, Qt::ControlModifier);
        batch = false;
        pdf = "printout.pdf";
        Figures printed = FromPrintout(Out("batch.pdf"), 1);
        EXPECT_EQ(printed.file, QStringLiteral("saved.spe"))
            << "the batch printout names the file it printed";
        printed.file.reset();
        shown[&kBatchPrintout] = printed;
        const QString table = tableFile.isEmpty() ? Out("saved.spe") : tableFile;
        seams.AnswerFileDialog({table});
        seams.AnswerFileDialog({Out("table.xlsx")});
        window->Command(QStringLiteral("CmdFileReport"))->trigger();
        shown[&kWorkbookRow] = FromWorkbook(Out("table.xlsx"), QFileInfo(table).fileName());
        return shown;
    }

    // The analyser's PD counts and BT as it reports them now, of a measurement it has ended.
    void TakeAnalysersLiveFigures(Figures& source) {
        devlink::McaState state{};
        devlink::McaSystemData system{};
        ASSERT_EQ(devlink::QORN_QUERY_STATE(state), 0);
        ASSERT_EQ(devlink::QORN_QUERY_SYSTEM_DATA(system), 0);
        source.pdCounts = qulonglong(uint32_t(system.lPdCountsHigh)) * 65536 + system.nPdCountsLow;
        source.bt = state.lBt;
    }
    // Ticks of the poll after a series has stopped: the live records take what the analyser does next.
    void IdlePolls() {
        int ticks = 0;
        PollUntil([&ticks] { return ticks++ == 3; });
    }

    QTemporaryDir out;
    bool batch = false;               // the print command prints spectrum files
    const char* pdf = "printout.pdf"; // where the printer writes
};

// A path by which a spectrum reaches memory: it leaves the spectrum there and gives the figures it must
// show (those of the file it came from, or of the analyser that measured it) and the outputs.
struct Path {
    const char* id;
    const char* name;
    std::function<void(OutputsTest&, Figures& source, std::map<const Output*, Figures>& shown)> take;
};

void PrintTo(const Path& path, std::ostream* os) {
    *os << path.name;
}

// The identity of the analyser connected.
void TakeConnectedIdentity(OutputsTest& t, Figures& source) {
    const devlink::sim::Profile& p = t.Connected().GetProfile();
    source.serial = QString::number(p.serialNumber);
    source.hardware = QString::number(p.hardwareVersion, 16).toUpper();
    source.firmware = QString::number(p.firmwareVersion, 16).toUpper();
}

// A file of a cycle or a file opened: its figures are the source's, and its name.
Figures SourceFile(const QString& path) {
    Figures source = FromSpectrumFile(path);
    source.file = QFileInfo(path).fileName();
    return source;
}

// A start stamp of the analyser as the outputs write it.
QString StartText(int32_t stamp) {
    return core::FormatDateEnglish(
        qornfncs::SecondsToDouble2(static_cast<uint32_t>(stamp), qornfncs::NowAsDateValue()),
        QStringLiteral("mm/dd/yyyy hh:nn:ss"));
}

// A measurement not saved: its ROI integral as the spectrum file keeps it, everything else from the analyser
// that measured it and from its setup, `time100us` a channel.
Figures MeasuredSource(OutputsTest& t, const std::map<const Output*, Figures>& shown, uint32_t time100us) {
    Figures source = shown.at(&kSpectrumFile);
    TakeConnectedIdentity(t, source);
    t.TakeAnalysersLiveFigures(source);
    source.dwell = time100us / 10.0;
    return source;
}

// A measurement on the default ZEF of `channels` channels of `time100us`, not saved: its start, times and
// counts as the spectrum file keeps them.
std::function<void(OutputsTest&, Figures&, std::map<const Output*, Figures>&)> Measured(int16_t channels,
                                                                                        uint32_t time100us) {
    return [channels, time100us](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
        t.Connect(devlink::sim::DefaultProfile(), channels, time100us, 1);
        t.Measure();
        shown = t.Outputs();
        source = MeasuredSource(t, shown, time100us);
    };
}

// The analyser's repeat of five sweeps of 5.12 s, ended by `end` in its fourth sweep: the fragment of that
// sweep in memory, unsaved, began one sweep (5.12 s, 5 whole seconds) after the third.
std::function<void(OutputsTest&, Figures&, std::map<const Output*, Figures>&)>
EndedMidSeries(std::function<void(OutputsTest&)> end) {
    return [end](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
        t.Connect(devlink::sim::DefaultProfile(), 512, 100, 5);
        t.SetUpSeries(1);
        t.Press(Qt::Key_F4);
        t.PollUntil([&t] { return QFileInfo::exists(t.SeriesFile(2)); });
        ASSERT_TRUE(QFileInfo::exists(t.SeriesFile(2)));
        t.Wait(1500); // the report table's Area (CPS) needs a whole second of real time
        ASSERT_NO_FATAL_FAILURE(end(t));
        ASSERT_EQ(t.State().main.nActiveRepeatMode, 0);
        ASSERT_EQ(t.State().main.lRepeatFilenameCount, 3);
        t.IdlePolls();
        shown = t.Outputs();
        source = MeasuredSource(t, shown, 100);
        const QString third = Blocks(t.SeriesFile(2))[QStringLiteral("$DATE_MEA:")].value(0);
        source.start = QDateTime::fromString(third, QStringLiteral("MM/dd/yyyy HH:mm:ss"))
                           .addSecs(5)
                           .toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    };
}

const Path kPaths[] = {
    {"Measurement", "a measurement", Measured(20, 10000)}, // 20 channels of 1 s
    {"MeasurementAtOneMillisecondPerChannel", "a measurement on a ZEF at 1 ms per channel",
     Measured(1024, 10)},
    {"ProgramsRepeatCycle", "a cycle of the program's repeat",
     [](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
         t.Connect(devlink::sim::DefaultProfile(), 20, 5000, 2); // two sweeps of 10 s
         t.SetUpSeries(100);
         t.Measure();
         ASSERT_EQ(t.State().main.lRepeatFilenameCount, 2);
         source = SourceFile(t.SeriesFile(1));
         shown = t.Outputs(t.SeriesFile(1));
     }},
    {"AnalysersRepeatAfterItsLastSweep", "the analyser's repeat after its last sweep",
     [](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
         t.Connect(devlink::sim::DefaultProfile(), 1024, 100, 3); // three sweeps of 10.24 s
         t.SetUpSeries(1);
         t.Measure();
         ASSERT_EQ(t.State().main.lRepeatFilenameCount, 3);
         source = SourceFile(t.SeriesFile(2));
         shown = t.Outputs(t.SeriesFile(2));
     }},
    {"AnalysersRepeatStoppedForWantOfRoom", "the analyser's repeat stopped for want of room",
     [](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
         t.Connect(devlink::sim::DefaultProfile(), 256, 100, 5); // five sweeps of 2.56 s
         t.SetUpSeries(1);
         // Room for two cycle files: the third cycle finds none and stays in memory.
         const QString directory = QDir::cleanPath(t.State().main.sRepeatDirectory);
         core::InstallDriveSpaceQuery([directory](const QString& asked) {
             const bool full =
                 QDir::cleanPath(asked) == directory && QDir(directory).entryList(QDir::Files).size() >= 2;
             return full ? core::DriveSpace{0, 4096} : core::DriveSpace{1 << 20, 4096};
         });
         t.Measure();
         ASSERT_EQ(t.State().main.lRepeatFilenameCount, 2);
         t.IdlePolls();
         core::InstallDriveSpaceQuery(nullptr); // room made
         shown = t.Outputs();
         // The kept cycle as the analyser reports its last finished one: its start, its 256 channels of
         // 10 ms, its times and counts.
         devlink::McaSystemData cycle{};
         ASSERT_EQ(devlink::QORN_QUERY_SYSTEM_DATA(cycle), 0);
         source = shown[&kSpectrumFile];
         TakeConnectedIdentity(t, source);
         source.start = StartText(cycle.lCycleStartTime);
         source.real = {{QStringLiteral("256 x 10 ms"), 2.56, 0.0001}};
         source.live = {{QStringLiteral("256 x 10 ms - the cycle's dead time"),
                         2.56 - cycle.lCycleDeadTime / 1000.0, 0.001}};
         source.counts = qulonglong(uint32_t(cycle.lCycleCountsHigh)) * 65536 + cycle.nCycleCountsLow;
         source.pdCounts = qulonglong(uint32_t(cycle.lCyclePdCountsHigh)) * 65536 + cycle.nCyclePdCountsLow;
         source.bt = cycle.lCycleBt;
         source.dwell = 10.0;
     }},
    {"AnalysersRepeatStoppedByF4MidSeries", "F4 in mid-series of the analyser's repeat",
     EndedMidSeries([](OutputsTest& t) {
         t.Press(Qt::Key_F4);
         ASSERT_FALSE(t.State().main.bAcquiring);
     })},
    {"AnalysersRepeatEndedByAPowerFailureMidSeries", "a power failure in mid-series of the analyser's repeat",
     EndedMidSeries([](OutputsTest& t) {
         t.Connected().SetPowerFail(true);
         t.PollUntil([&t] { return t.State().main.nActiveRepeatMode == 0; });
     })},
    {"AnalysersRepeatStoppedAtTheAnalyserMidSeries", "a stop at the analyser in mid-series of its repeat",
     EndedMidSeries([](OutputsTest& t) {
         t.Connected().StopAtAnalyser();
         devlink::McaState state{};
         ASSERT_EQ(devlink::QORN_QUERY_STATE(state), 0);
         ASSERT_EQ(state.nAcquisitionState, 0) << "neither a hardware nor a power failure";
         t.PollUntil([&t] { return t.State().main.nActiveRepeatMode == 0; });
     })},
    {"FileOpenOffline", "File > Open offline",
     [](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
         t.StartOffline();
         const QString path =
             spectrum_file_test::WriteTestFile(MeasuredFile(), QStringLiteral("ZEF3120.spe"));
         t.OpenFile(path, false);
         source = SourceFile(path);
         shown = t.Outputs(path);
     }},
    {"FileOpenOnline", "File > Open online",
     [](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
         t.Connect(devlink::sim::ZefProfile(devlink::Edition::Fesk), 20, 10000, 1);
         const QString path =
             spectrum_file_test::WriteTestFile(MeasuredFile(), QStringLiteral("ZEF3120.spe"));
         t.OpenFile(path, false);
         source = SourceFile(path);
         shown = t.Outputs(path);
     }},
    {"ReadSetupFile", "Setup > Read setup file",
     [](OutputsTest& t, Figures& source, std::map<const Output*, Figures>& shown) {
         t.Connect(devlink::sim::ZefProfile(devlink::Edition::Fesk), 20, 10000, 1);
         const QString path =
             spectrum_file_test::WriteTestFile(MeasuredFile(), QStringLiteral("ZEF3120.spe"));
         t.OpenFile(path, true);
         source = SourceFile(path);
         shown = t.Outputs(path);
     }},
};

class EveryOutputTest : public OutputsTest, public ::testing::WithParamInterface<Path> {};

// The table: a row a path, a cell an output; each cell's figures equal the source's.
TEST_P(EveryOutputTest, ShowsTheFiguresOfTheMeasurementItNames) {
    Figures source;
    std::map<const Output*, Figures> shown;
    GetParam().take(*this, source, shown);
    ASSERT_FALSE(HasFatalFailure());
    const Output* const outputs[] = {&kSpectrumFile,  &kReport,      &kPrintout,
                                     &kBatchPrintout, &kWorkbookRow, &kTitle};
    QStringList row{QStringLiteral("source: ") + CellText(source)};
    for (const Output* output : outputs)
        row << QString::fromLatin1(output->name) + QStringLiteral(": ") + CellText(shown[output]) +
                   QStringLiteral(" (") + QString::fromLatin1(output->otherwise) + QLatin1Char(')');
    SCOPED_TRACE(row.join(QLatin1Char('\n')).toStdString());
    RecordProperty("cells", row.join(QStringLiteral(" | ")).toStdString());
    for (const Output* output : outputs) {
        SCOPED_TRACE(output->name);
        EXPECT_EQ(ShownOf(shown[output]), output->shows) << "the figures its reader found";
        ExpectAgree(shown[output], source);
    }
    EXPECT_TRUE(input->messages.empty()) << input->messages.front().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryOutputTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path>& row) { return std::string(row.param.id); });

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
