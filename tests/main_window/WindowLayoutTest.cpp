// Every window and dialog the main window's menus and keys open, at scale 1, on a ZEF and on a KIB, each tab
// of a tabbed window: each shows its controls whole (nothing outside its window, its frame or the screen, no
// text cut), also with the longest texts the program puts into them while it runs. ctest runs these on a
// screen of 1280 x 1024 and on one of 1024 x 768.
#include "calibration/ECal1Window.h"
#include "calibration/ECalWindow.h"
#include "core/InOutWindow.h"
#include "core/UiSeams.h"
#include "display/RoiTableWindow.h"
#include "extension_port/DebugWindow.h"
#include "extension_port/DiagnosticsWindow.h"
#include "extension_port/ExtInputWindow.h"
#include "extension_port/ExtPortWindows.h"
#include "extension_port/ExtWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/MessageWindow.h"
#include "main_window/SetupViewOpeners.h"
#include "main_window/SpecialMessage.h"
#include "printing/PrintDialogs.h"
#include "setup_dialogs/NumericBox.h"
#include "spectrum_file/SpectrumFileWriter.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/SetupDialogFixture.h"
#include "tests/support/UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>

#include <map>
#include <set>

namespace {

using Faults = std::vector<std::string>;

class WindowLayout : public testing_support::SetupDialogTest {
protected:
    using Steps = std::function<void(QDialog&)>;

    void SetUp() override {
        SetupDialogTest::SetUp();
        seams.AllowAnyMessage();
        // The amplifier dialog's oscilloscope and pole-zero buttons, as the program installs them.
        main_window::InstallSetupViewOpeners();
        // The real start and quit dialogs; printing goes into a file.
        main_window::Later().ShowInOutWindow = nullptr;
        core::InstallPrinterHandler([this](QPrinter& printer, bool) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(home.path() + QStringLiteral("/out.pdf"));
            return true;
        });
        core::InstallModalHandler([this](QDialog& dialog) {
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            Check(dialog);
            const auto steps = inside.find(ClassName(dialog));
            if (steps != inside.end())
                steps->second(dialog);
            else
                dialog.reject();
            return dialog.result();
        });
    }
    void TearDown() override {
        core::InstallPrinterHandler(nullptr);
        SetupDialogTest::TearDown();
    }

    static std::string ClassName(const QWidget& w) { return w.metaObject()->className(); }

    // The window as it stands, each page of each tab control it holds.
    void Check(QWidget& w, const std::string& how = {}) {
        // As the event loop would before anyone sees it: a window sizes itself to a changed text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const std::string name = ClassName(w) + (how.empty() ? "" : " (" + how + ")");
        seen.insert(ClassName(w));
        const QList<QTabWidget*> tabs = w.findChildren<QTabWidget*>();
        if (tabs.isEmpty()) {
            Note(name, testing_support::LayoutFaults(w));
            return;
        }
        for (QTabWidget* tab : tabs) {
            const int was = tab->currentIndex();
            for (int t = 0; t < tab->count(); ++t) {
                tab->setCurrentIndex(t);
                Note(name + " tab \"" + tab->tabText(t).toStdString() + "\"",
                     testing_support::LayoutFaults(w));
            }
            tab->setCurrentIndex(was);
        }
    }
    void Note(const std::string& name, const Faults& found) {
        if (!found.empty())
            faults[name] = found;
    }
    // Every window the main window holds open beside it.
    void CheckOpenWindows(const std::string& how = {}) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != window.get())
                Check(*w, how);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), key, modifiers);
    }
    static void Choose(QComboBox* combo, const QString& text) {
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        combo->setCurrentIndex(target);
        emit combo->activated(target);
    }
    template <class W> static W& As(QDialog& d) { return dynamic_cast<W&>(d); }
    static QPushButton* Button(QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // Opens the dialog behind each button in turn, then leaves by Cancel (or the close box).
    static Steps OpenEach(std::vector<const char*> buttons) {
        return [buttons](QDialog& d) {
            for (const char* name : buttons)
                if (QPushButton* b = Button(d, name); b && b->isEnabled())
                    b->click(); // also on a tab page not shown
            d.reject();
        };
    }

    // The whole round: each command of the menus, with the windows those windows open.
    void VisitEveryWindow() {
        inside["extension_port::ExtWindow"] = [this](QDialog& d) {
            auto& w = As<extension_port::ExtWindow>(d);
            Choose(w.Combo[0], QStringLiteral("RS232 (TX/RX, with data buffering)"));
            QTest::mouseClick(w.Command[0], Qt::LeftButton);
            if (w.Combo[3]->isEnabled()) {
                Choose(w.Combo[3], QStringLiteral("Pulser 1 (common start)"));
                QTest::mouseClick(w.Command[3], Qt::LeftButton);
            }
            if (w.Combo[4]->isEnabled() && w.Combo[4]->findText(QStringLiteral("Trigger 1")) >= 0) {
                Choose(w.Combo[4], QStringLiteral("Trigger 1"));
                QTest::mouseClick(w.Command[4], Qt::LeftButton);
            }
            d.reject();
        };
        inside["setup_dialogs::PreferencesWndw"] = OpenEach({"CommandTB(0)", "CommandDataDir"});
        inside["setup_dialogs::InspectionWindow"] = [this](QDialog& d) {
            if (QPushButton* page = Button(d, "CommandPage")) {
                QTest::mouseClick(page, Qt::LeftButton);
                Check(d, "page 2");
            }
            d.reject();
        };
        inside["amplifier::AmplifierZefWindow"] = [this](QDialog& d) {
            if (QPushButton* advanced = Button(d, "CommandAdvanced")) {
                QTest::mouseClick(advanced, Qt::LeftButton);
                Check(d, "advanced");
            }
            OpenEach({"CommandTriggerThreshold", "CommandDacOffset", "CommandPzc", "CommandOscilloscope"})(d);
        };
        inside["amplifier::AmplifierWindow"] = OpenEach({"CommandPzc"});
        inside["stabilisation::StabWindow"] = OpenEach({"CommandParameter"});
        inside["calibration::ECalWindow"] = [](QDialog& d) {
            auto& w = As<calibration::ECalWindow>(d);
            for (int m : {0, 2}) {
                QTest::mouseClick(w.OptionMethod[size_t(m)], Qt::LeftButton, {},
                                  QPoint(6, w.OptionMethod[size_t(m)]->height() / 2));
                if (w.CommandECal->isEnabled())
                    QTest::mouseClick(w.CommandECal, Qt::LeftButton);
            }
            d.reject();
        };
        // The progress windows of the report table and of printing: their Esc cancels.
        for (const char* run : {"printing::ReportWindow", "printing::PrintWindow"})
            inside[run] = [](QDialog& d) {
                QTest::keyClick(&d, Qt::Key_Escape);
                if (d.isVisible())
                    d.reject();
            };
        // Printing spectrum files: their scale, then their format.
        inside["printing::PrintManagerWindow"] = [](QDialog& d) {
            auto& m = As<printing::PrintManagerWindow>(d);
            QTest::mouseClick(m.OptionPrint[1], Qt::LeftButton, {},
                              QPoint(6, m.OptionPrint[1]->height() / 2));
            QTest::mouseClick(m.CheckPrint[2], Qt::LeftButton, {}, QPoint(6, m.CheckPrint[2]->height() / 2));
            QTest::mouseClick(m.CommandOk, Qt::LeftButton);
        };
        for (const char* step : {"printing::ScaleWindow", "printing::FormatWindow"})
            inside[step] = [](QDialog& d) { QTest::mouseClick(Button(d, "CommandOk"), Qt::LeftButton); };
        // The trend parameters taken as they stand, so that the inspection information is asked for.
        inside["trend::TrendWindow"] = [](QDialog& d) {
            if (QPushButton* ok = Button(d, "CommandOk"); ok && ok->isEnabled())
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                d.reject();
        };
        inside["core::InOutWindow"] = [](QDialog& d) {
            auto& w = As<core::InOutWindow>(d);
            if (w.CommandOk->isVisible())
                QTest::mouseClick(w.CommandOk, Qt::LeftButton);
            else
                d.reject();
        };

        const QString spectrum = home.path() + QStringLiteral("/layout.spe");
        ASSERT_TRUE(spectrum_file::WriteSpectrumFile(spectrum));
        seams.AnswerFileDialog({spectrum});
        Command("CmdFileReport");
        seams.AnswerFileDialog({spectrum});
        Command("CmdFilePrint");
        seams.AnswerFileDialog({});
        Command("CmdFileSave");
        for (const char* command :
             {"CmdFilePreferences", "CmdFileConnect2", "CmdSetupHighVoltage", "CmdSetupInspection",
              "CmdSetupMcs", "CmdSetupMca", "CmdSetupAmplifier", "CmdSetupGating", "CmdSetupStabilization",
              "CmdSetupRepeatMode", "CmdSetupExtension", "CmdSetupSummary", "CmdAnalysisECalibration",
              "CmdAnalysisSmooth", "CmdHelpAbout"}) {
            SCOPED_TRACE(command);
            Command(command);
        }
        for (const char* command : {"CmdAnalysisRoiTable", "CmdAnalysisExtDataInput", "CmdHelpDiagnostics"}) {
            SCOPED_TRACE(command);
            Command(command);
            CheckOpenWindows();
        }
        Key(Qt::Key_D, Qt::ControlModifier);
        CheckOpenWindows();
        // The trend analysis: its parameters and the inspection information it asks for again, then its
        // evaluation as a measurement's end shows it.
        S().core.bPromptInspectionInfo = true;
        Command("CmdAnalysisTrend");
        if (auto& show = window->Acquisition().Procedures().Hooks().ShowTrendWindow)
            show();
        // A spectrum file opened, and read as a setup: its remarks and the setup's safety check.
        seams.AnswerFileDialog({spectrum});
        Command("CmdFileOpen");
        seams.AnswerFileDialog({spectrum});
        Command("CmdSetupRead");
        // The quit question.
        Command("CmdFileExit");
    }

    // Each window the round should reach was shown, and had no fault.
    void ExpectEveryWindowWhole(const std::vector<const char*>& alsoShown) {
        std::vector<const char*> shown = {"core::InOutWindow",
                                          "printing::ReportWindow",
                                          "printing::PrintManagerWindow",
                                          "printing::ScaleWindow",
                                          "printing::FormatWindow",
                                          "printing::PrintWindow",
                                          "setup_dialogs::PreferencesWndw",
                                          "setup_dialogs::ToolbarSetupWindow",
                                          "setup_dialogs::DirectoryWindow",
                                          "setup_dialogs::Connect2Dialog",
                                          "setup_dialogs::HighVoltageWindow",
                                          "setup_dialogs::McsWindow",
                                          "setup_dialogs::McaWindow",
                                          "setup_dialogs::RepeatWindow",
                                          "calibration::ECalWindow",
                                          "calibration::ECal1Window",
                                          "calibration::ECal2Window",
                                          "main_window::SmoothWindow",
                                          "main_window::InfoWindow",
                                          "display::RoiTableWindow",
                                          "extension_port::DiagnosticsWindow",
                                          "trend::TrendWindow",
                                          "setup_dialogs::InspectionWindow",
                                          "trend::Trend2Window"};
        shown.insert(shown.end(), alsoShown.begin(), alsoShown.end());
        for (const char* expected : shown)
            EXPECT_TRUE(seen.count(expected)) << expected << " was never shown";
        ExpectNoFaults();
    }
    // The data window, opened from its menu, with a GPS receiver on part A (4800 baud, 8 bits).
    void OpenDataWindowOfAGpsReceiverOnPartA(extension_port::ExtInputWindow*& data) {
        StartLastUsed(devlink::sim::DefaultProfile(), [] {
            ASSERT_EQ(devlink::QORN_SET_EXTENSION_RS232(1302, 3), 0);
            ASSERT_EQ(devlink::QORN_SET_EXTENSION_PORT(5, 0, 0, 0, 0, 0), 0);
        });
        Command("CmdAnalysisExtDataInput");
        data = extension_port::ExtInput();
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->SSTab->currentIndex(), 1);
    }
    // Each window with a fault, all its faults listed.
    void ExpectNoFaults() {
        for (const auto& [name, found] : faults) {
            std::string all;
            for (const std::string& f : found)
                all += "\n  " + f;
            ADD_FAILURE() << name << ":" << all;
        }
    }
    std::map<std::string, Steps> inside;
    std::set<std::string> seen;
    std::map<std::string, Faults> faults;
};

TEST_F(WindowLayout, EveryWindowOfAZefShowsItsControlsWhole) {
    // Stabilising, so that its area and time can be set too.
    StartLastUsed(devlink::sim::DefaultProfile(), [] {
        ASSERT_EQ(devlink::QORN_SET_STABILISATION(int16_t(0x8384), 850, 950), 0);
        ASSERT_EQ(devlink::QORN_SET_STAB_PARAM(30, 5000), 0);
    });
    VisitEveryWindow();
    ExpectEveryWindowWhole(
        {"setup_dialogs::GatingWindow", "stabilisation::StabWindow", "amplifier::AmplifierZefWindow",
         "amplifier::HistogramWindow", "amplifier::TriggerThrWndw", "extension_port::ExtWindow",
         "extension_port::Rs232SetupWindow", "extension_port::ExtPulserSetupWindow",
         "extension_port::ExtPolaritySetupWindow", "extension_port::SummaryZefWindow",
         "extension_port::ExtInputWindow", "extension_port::DebugWindow", "stabilisation::StabPresetWindow",
         "amplifier::OscilloscopeWindow", "amplifier::PZCWindow"});
}

TEST_F(WindowLayout, EveryWindowOfAKibShowsItsControlsWhole) {
    devlink::sim::Profile kib = devlink::sim::KibProfile();
    kib.initialHighVoltage = 700;
    StartLastUsed(kib);
    VisitEveryWindow();
    ExpectEveryWindowWhole(
        {"amplifier::AmplifierWindow", "amplifier::PZCWindow", "extension_port::SummaryWindow"});
}

// A GPS receiver on part A: the position, in the larger font, shows whole to "above sea level".
TEST_F(WindowLayout, TheDataWindowShowsAWholeGpsPosition) {
    extension_port::ExtInputWindow* data = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDataWindowOfAGpsReceiverOnPartA(data));
    Choose(data->ComboInterpretation, QStringLiteral("Interpret as GPS"));
    clock.Advance(1500 - clock.NowMs() % 1000); // the receiver's sentences of a second have all arrived
    clock.Advance(2000);
    window->Acquisition().Procedures().TimerComm_Timer();
    ASSERT_TRUE(data->LabelOutput->text().endsWith(QStringLiteral("meter above sea level")))
        << data->LabelOutput->text().toStdString();
    // As it stands: going through the tabs would clear the text.
    Note("data window with a GPS position", testing_support::LayoutFaults(*data));
    ExpectNoFaults();
}

// Each message the program shows in its own message window, with its check box where the program offers it:
// the text, the check box and the buttons whole, the window on the screen.
TEST_F(WindowLayout, EveryMessageOfTheMessageWindowShowsWhole) {
    StartLastUsed(devlink::sim::DefaultProfile());
    main_window::MessageWindowService messages(window.get());
    const QString file = home.path() + QStringLiteral("/Veltra/DATA/FC01/FC01_0001.spe");
    // A repeat directory deep down: the last file of the series named by a path of 200 characters.
    QString deep = home.path() + QStringLiteral("/Veltra/DATA");
    while (deep.size() < 200 - 15)
        deep += QStringLiteral("/inspection");
    const QString longFile = deep.left(200 - 14) + QStringLiteral("/RPT000123.spe");
    ASSERT_EQ(longFile.size(), 200);
    struct Shown {
        const char* name;
        QString text;
        int32_t helpContext;
        bool checkBox;
    };
    const Shown shown[] = {
        {"HV inhibit", QStringLiteral("HV inhibit! Check detector.\r\rHV is turned off."), 10007, false},
        {"power fail", QStringLiteral("MCA power fail! Charge battery.\r\rHV is turned off."), 10006, false},
        {"battery", QStringLiteral("Battery capacity is only 10%!\r\rCharge Battery."), 10008, false},
        {"slow clock",
         QStringLiteral(
             "The MCA-ZEF runs too slow to analyze all ADC samples!\r\rIncrease the processor clock."),
         10012, true},
        {"ADC overflow", QStringLiteral("The ADC overflow rate is very high!\r\rReduce the coarse gain."),
         10013, true},
        {"trend rate", QStringLiteral("TREND99: counting rate has exceeded the maximum."), 10405, false},
        {"neutron sweep",
         QStringLiteral("The neutron detector has not finished its sweep.\r\rThe cycle is saved without the "
                        "neutron trace."),
         10022, false},
        {"series stopped",
         QStringLiteral("The repeat series has been stopped.\r\rThe file ") + file +
             QStringLiteral(" already exists."),
         10021, false},
        {"cycle not saved",
         QStringLiteral("Cannot save the cycle.\r\rThe file ") + file +
             QStringLiteral(" could not be written.\rNo space left on device"),
         10020, false},
        {"disk full",
         QStringLiteral(
             "The repeat series has been stopped: the disk is full.\r\rThe last file written is ") +
             longFile + QLatin1Char('.'),
         10023, false},
        {"sweeps not read, at the series' end",
         QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser finished sweeps "
                        "2147483640 to 2147483646 before the program could read them; it keeps only its last "
                        "sweep.\r\rThe series has ended after sweep 2147483647: 2147483647 sweeps have not "
                        "been read, and 2147483647 files have been written."),
         10024, false},
        {"sweeps not read, at the end of a series the link could not keep up with",
         QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser finished sweeps "
                        "2147483600 to 2147483601, 2147483603 to 2147483604, 2147483606 to 2147483607, "
                        "2147483609 to 2147483610, 2147483612 to 2147483613, 2147483615 to 2147483616, "
                        "2147483618 to 2147483619, 2147483621 to 2147483622, 2147483624 to 2147483625, "
                        "2147483627 to 2147483628 and 1073741823 more before the program could read them; it "
                        "keeps only its last sweep.\r\rReading a cycle takes 2147483.65 s, longer than a "
                        "sweep of 2147483.64 s. Choose a longer dwell time or fewer ADC channels; with the "
                        "setting \"Interface ID\" (Communication) not 0, the repeat by firmware is offered "
                        "only where the link's speed allows it.\r\rThe series has ended after sweep "
                        "2147483647: 2147483647 sweeps have not been read, and 2147483647 files have been "
                        "written."),
         10024, false},
        {"cycle not saved for want of room",
         QStringLiteral("Cannot save the cycle.\r\rThe file ") + longFile +
             QStringLiteral(" could not be written.\rNo space left on device\r\rThe repeat series has been "
                            "stopped: the disk is full.\r\rThe last file written is ") +
             longFile + QLatin1Char('.'),
         10020, false},
    };
    for (const Shown& m : shown) {
        main_window::SpecialMsgBox(m.text, m.helpContext, false, 0, m.checkBox);
        main_window::MessageWindow* w = messages.Window();
        ASSERT_NE(w, nullptr) << m.name;
        ASSERT_EQ(w->CheckNoMore->isVisible(), m.checkBox) << m.name;
        Check(*w, m.name);
    }
    ExpectNoFaults();
}

// A path too long for one line breaks where the line is full: whatever its letters (the home folder's name
// differs from run to run), the window that holds it stays on the screen.
TEST_F(WindowLayout, AMessageWithALongPathShowsWholeWhateverItsLetters) {
    StartLastUsed(devlink::sim::DefaultProfile());
    main_window::MessageWindowService messages(window.get());
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.");
    for (int n = 0; n < 48; ++n) {
        // 300 characters, a folder name with no place to break it: each line ends where the room does.
        QString path = QStringLiteral("/media/disk/");
        for (int i = 0; path.size() < 300; ++i)
            path += letters[(n * 7 + i * (n % 5 + 1)) % letters.size()];
        const QString text = QStringLiteral("The repeat series has been stopped: the disk is full.\r\rThe last file "
                                            "written is ") +
                             path + QLatin1Char('.');
        main_window::SpecialMsgBox(text, 10023, false, 0, false);
        main_window::MessageWindow* w = messages.Window();
        ASSERT_NE(w, nullptr);
        Check(*w, "path " + std::to_string(n));
    }
    ExpectNoFaults();
}

// The calibration formula at its longest: two points a hundredth of a channel apart at the ADC's end, their
// energies at the ends of the energy boxes' range, typed as the boxes take them.
TEST_F(WindowLayout, TheLongestCalibrationFormulaShowsWhole) {
    StartLastUsed(devlink::sim::DefaultProfile());
    ASSERT_EQ(S().main.tSpectrum.tMcaState.nAdcChannels, 4096);
    inside["calibration::ECalWindow"] = [this](QDialog& d) {
        auto& w = As<calibration::ECalWindow>(d);
        QTest::mouseClick(w.OptionMethod[0], Qt::LeftButton, {}, QPoint(6, w.OptionMethod[0]->height() / 2));
        QTest::mouseClick(w.CommandECal, Qt::LeftButton);
        // 9999.998 keV over 0.01 channels, from 4094.99 channels on.
        EXPECT_TRUE(w.LabelECal->text().startsWith(QStringLiteral("E = 999")))
            << w.LabelECal->text().toStdString();
        EXPECT_TRUE(w.LabelECal->text().contains(QStringLiteral(" keV/Ch * N - 40")))
            << w.LabelECal->text().toStdString();
        Check(d, "with the longest formula");
        d.reject();
    };
    inside["calibration::ECal1Window"] = [](QDialog& d) {
        auto& pairs = As<calibration::ECal1Window>(d);
        testing_support::TypeInto(*pairs.TextChannel[0], QStringLiteral("4094.99"));
        testing_support::TypeInto(*pairs.ComboEnergy[0], QStringLiteral("0.001"));
        testing_support::TypeInto(*pairs.TextChannel[1], QStringLiteral("4095.00"));
        testing_support::TypeInto(*pairs.ComboEnergy[1], QStringLiteral("9999.999"));
        ASSERT_TRUE(pairs.CommandOk->isEnabled());
        QTest::mouseClick(pairs.CommandOk, Qt::LeftButton);
    };
    Command("CmdAnalysisECalibration");
    EXPECT_TRUE(seen.count("calibration::ECal1Window"));
    ExpectNoFaults();
}

// The debug window at the screen's right edge, its frame within the screen, and every line of its texts,
// values included, in sight without scrolling sideways.
TEST_F(WindowLayout, TheDebugWindowShowsEveryValueWithinTheScreen) {
    StartLastUsed(devlink::sim::DefaultProfile());
    Key(Qt::Key_D, Qt::ControlModifier);
    extension_port::DebugWindow* debug = extension_port::Debug();
    ASSERT_NE(debug, nullptr);
    const QRect screen = debug->screen()->availableGeometry();
    EXPECT_EQ(debug->frameGeometry().right(), screen.right());
    EXPECT_EQ(debug->frameGeometry().top(), screen.top());
    EXPECT_EQ(debug->frameGeometry().bottom(), screen.bottom());
    EXPECT_GE(debug->frameGeometry().width(), screen.width() / 4);
    const auto linesCut = [](const QPlainTextEdit& text) {
        std::string cut;
        const int room = text.viewport()->width() - 2 * int(text.document()->documentMargin());
        for (QTextBlock line = text.document()->begin(); line.isValid(); line = line.next())
            if (text.fontMetrics().horizontalAdvance(line.text()) > room)
                cut += "\n  \"" + line.text().toStdString() + "\"";
        return cut;
    };
    for (int tab = 0; tab < 2; ++tab) {
        QTabBar* bar = debug->SSTabGroups->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        clock.Advance(2000);
        window->Acquisition().Procedures().TimerComm_Timer();
        const QPlainTextEdit& text = tab == 0 ? *debug->TextInfo1 : *debug->TextInfo2;
        ASSERT_TRUE(text.isVisible());
        EXPECT_GT(text.document()->blockCount(), 10) << text.objectName().toStdString();
        EXPECT_EQ(linesCut(text), "")
            << text.objectName().toStdString() << " is " << text.viewport()->width() << " pixels wide";
        Check(*debug, "tab " + std::to_string(tab + 1));
    }
    ExpectNoFaults();
}

// The data window showing the raw sentences of a GPS receiver on part A grows to show them, but never beyond
// the screen.
TEST_F(WindowLayout, TheDataWindowWithRawSentencesStaysWithinTheScreen) {
    extension_port::ExtInputWindow* data = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDataWindowOfAGpsReceiverOnPartA(data));
    Choose(data->ComboInterpretation, QStringLiteral("Show raw data"));
    for (int second = 0; second < 4; ++second) {
        clock.Advance(2000);
        window->Acquisition().Procedures().TimerComm_Timer();
    }
    ASSERT_GT(data->LabelOutput->text().count(QStringLiteral("$GP")), 8)
        << data->LabelOutput->text().toStdString();
    Note("data window with raw sentences", testing_support::LayoutFaults(*data));
    ExpectNoFaults();
}

// The ROI table of the amplitude spectrum: each row's "±" in the table's own font, whole in its place.
TEST_F(WindowLayout, TheRoiTableShowsItsPlusMinusSignsWhole) {
    StartLastUsed(devlink::sim::DefaultProfile());
    auto& spectrum = S().main.tSpectrum;
    spectrum.nRoiCount[core::view::Mca] = 2;
    spectrum.Roi[core::view::Mca][0] = {100, 200};
    spectrum.Roi[core::view::Mca][1] = {300, 420};
    if ((S().display.nPresentation & 1) != 1)
        Key(Qt::Key_F3); // the amplitude spectrum
    ASSERT_EQ(S().display.nPresentation & 1, 1);
    Command("CmdAnalysisRoiTable");
    display::RoiTableWindow* table = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<display::RoiTableWindow*>(w); t && t->isVisible())
            table = t;
    ASSERT_NE(table, nullptr);
    int signs = 0;
    for (int row = 0; row < 16; ++row) {
        const QLabel& sign = *table->Cell(row, 6);
        if (!sign.isVisible())
            continue;
        ASSERT_EQ(sign.text(), QStringLiteral("\u00b1"));
        ++signs;
        EXPECT_EQ(sign.font().pointSizeF(), table->Picture()->font().pointSizeF()) << "row " << row;
        EXPECT_LE(sign.fontMetrics().horizontalAdvance(sign.text()), sign.width()) << "row " << row;
    }
    EXPECT_GT(signs, 0);
    CheckOpenWindows();
    ExpectNoFaults();
}

} // namespace
