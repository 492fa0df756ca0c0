// Return in the setup dialogs, each reached as the inspector reaches it (a menu command, a key, or a button
// of the dialog it opens from): a new value typed into its first text box (or a choice made where it has
// none), then Return, runs its OK, and what its OK stores is found stored: closing alone proves nothing.
#include "amplifier/AmplifierTools.h"
#include "amplifier/AmplifierZefWindow.h"
#include "amplifier/AutomaticPzcWindow.h"
#include "amplifier/PZCWindow.h"
#include "calibration/ECalWindow.h"
#include "calibration/VisualEcalWindow.h"
#include "core/ProgramState.h"
#include "extension_port/ExtWindow.h"
#include "main_window/SetupViewOpeners.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/support/SetupDialogFixture.h"
#include "tests/support/UserInput.h"
#include "visual_view/SetupSpectrumView.h"
#include "visual_view/VisualAmplifierWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::UserInput;

// What the inspector does in a dialog before going on: `input` for the keys and the mouse, `tick` for a poll
// of the analyser on the test's clock.
using Prepare = std::function<void(QDialog&, UserInput& input, const std::function<void()>& tick)>;

// One dialog of the way: its name, and how the inspector goes on from it to the next one (a button, or a key
// in the views), after `prepare`, the choices the next one needs. In the dialog under test `prepare` runs
// before its box is typed into.
struct Step {
    const char* dialog;
    const char* button = nullptr;
    Qt::Key key = Qt::Key_unknown;
    Prepare prepare = {};
    // How the inspector leaves it when the next one has closed.
    Qt::Key leave = Qt::Key_Escape;
    // What the next one's OK left here, seen as soon as it has closed.
    std::function<void(QDialog&)> stored = {};
};

struct Row {
    const char* name;
    bool zef;
    const char* command;         // the menu command that opens the first dialog
    std::vector<Step> steps;     // the dialogs on the way, the one under test last unless `underTest` says
    const char* box = nullptr;   // its first text box; none when it has none
    const char* typed = nullptr; // typed over what the box shows
    // What its OK stored, seen once every dialog has closed.
    std::function<void()> stored = {};
    // The program's state before the command, where the program's start leaves none that OK takes.
    std::function<void()> before = {};
    // A detector at its voltage.
    bool detectorOn = false;
    // And before a Cs-137 source, for the peak of the visual amplifier window.
    bool peak = false;
    // The step of the dialog under test, where the dialogs go on after it.
    int underTest = -1;
    // Its OK stores nothing that Esc would not: the arrangement is taken on every way out, and Accepted
    // alone tells OK from Esc.
    bool okOnlyCloses = false;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

core::SpectrumRecord& Live() {
    return core::State().main.tSpectrum;
}

// The analyser's own records, read past the program.
devlink::McaState AnalyserState() {
    devlink::McaState s{};
    EXPECT_EQ(devlink::QORN_QUERY_STATE(s), 0);
    return s;
}
devlink::McaStateZef AnalyserZefState() {
    devlink::McaStateZef s{};
    EXPECT_EQ(devlink::QORN_QUERY_STATEZEF(s), 0);
    return s;
}
devlink::McaStateZefEx AnalyserZefStateEx() {
    devlink::McaStateZefEx s{};
    EXPECT_EQ(devlink::QORN_QUERY_STATEZEF_EX(s), 0);
    return s;
}

// Chooses an entry of a combo box as the inspector does: Tab to the box, then the arrow keys.
void Choose(QDialog& d, UserInput& input, const char* combo, const QString& entry) {
    auto* box = d.findChild<QComboBox*>(QString::fromLatin1(combo));
    ASSERT_NE(box, nullptr) << combo;
    const int target = box->findText(entry);
    ASSERT_GE(target, 0) << entry.toStdString();
    ASSERT_TRUE(input.TabTo(*box)) << combo;
    while (box->currentIndex() != target) {
        const int before = box->currentIndex();
        input.Key(before < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(box->currentIndex(), before) << combo << " takes no arrow key";
    }
}

void ClickButton(QDialog& d, UserInput& input, const char* name) {
    auto* button = d.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    input.Click(*button);
}

// The text a box shows: a line edit's, or an editable combo box's.
QString Shown(const QWidget& box) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&box))
        return line->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(&box))
        return combo->currentText();
    ADD_FAILURE() << "no text box: " << box.objectName().toStdString();
    return {};
}

class ReturnPressesOkTest : public testing_support::ToolWindowsTest,
                            public ::testing::WithParamInterface<Row> {
protected:
    // The dialog under test: its first text box typed over, then Return.
    void TypeAndReturn(QDialog& d, UserInput& input) {
        const Row& row = GetParam();
        if (row.box) {
            auto* box = d.findChild<QWidget*>(QString::fromLatin1(row.box));
            ASSERT_NE(box, nullptr) << row.box;
            const QString typed = QString::fromLatin1(row.typed);
            ASSERT_NE(Shown(*box), typed) << row.box << ": the value typed is the one it shows already";
            input.Click(*box);
            ASSERT_TRUE(box->hasFocus()) << row.box;
            input.Key(Qt::Key_End);
            for (qsizetype n = Shown(*box).size(); n > 0; --n)
                input.Key(Qt::Key_Backspace);
            ASSERT_TRUE(Shown(*box).isEmpty()) << row.box;
            testing_support::TypeText(typed);
            EXPECT_EQ(Shown(*box), typed) << row.box;
        }
        const auto* ok = d.findChild<QPushButton*>(QStringLiteral("CommandOk"));
        EXPECT_TRUE(!ok || ok->isEnabled()) << "OK locked: Return has nothing to press";
        returned = true;
        input.Key(Qt::Key_Return);
        EXPECT_FALSE(d.isVisible()) << "Return left the dialog open";
        EXPECT_EQ(d.result(), QDialog::Accepted) << "Return did not run OK";
        if (d.isVisible())
            d.done(QDialog::Rejected);
    }

    bool returned = false;
};

TEST_P(ReturnPressesOkTest, TypingIntoTheFirstBoxThenReturnStoresWhatOkStores) {
    const Row& row = GetParam();
    bool proves = bool(row.stored) || row.okOnlyCloses;
    for (const Step& step : row.steps)
        proves = proves || bool(step.stored);
    ASSERT_TRUE(proves) << "the row looks at nothing its OK stores";

    devlink::sim::Profile profile = row.zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile();
    if (row.detectorOn)
        profile.initialHighVoltage = int16_t(profile.operatingVoltage);
    if (row.peak)
        profile.sources = {{devlink::sim::Source::Cs137, 12}};
    StartLastUsed(profile, [&] {
        if (row.detectorOn) {
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(int16_t(Analyser().GetProfile().operatingVoltage), 0),
                      0);
            clock.Advance(60000);
        }
        if (row.peak) {
            ASSERT_EQ(devlink::QORN_SET_GAIN(10, 10000), 0);
        }
    });
    if (row.before)
        row.before();
    UserInput input;
    const std::function<void()> tick = [this] { clock.Advance(2000); };
    for (size_t i = 0; i < row.steps.size(); ++i) {
        operators.push_back([this, &input, &row, &tick, i](QDialog& d) {
            const Step& step = row.steps[i];
            EXPECT_EQ(d.objectName().toStdString(), step.dialog);
            if (step.prepare)
                step.prepare(d, input, tick);
            if (int(i) == (row.underTest < 0 ? int(row.steps.size()) - 1 : row.underTest)) {
                TypeAndReturn(d, input);
                return;
            }
            if (step.button)
                ClickButton(d, input, step.button);
            else if (step.key != Qt::Key_unknown)
                input.Key(step.key);
            if (step.stored)
                step.stored(d);
            if (d.isVisible())
                input.Key(step.leave);
            if (d.isVisible())
                d.done(QDialog::Rejected);
        });
    }
    window->Command(QString::fromLatin1(row.command))->trigger();
    EXPECT_TRUE(returned) << "the dialog under test never opened";
    if (row.stored)
        row.stored();
}

std::vector<Row> Rows() {
    const auto option = [](const char* name) {
        return [name = QString::fromLatin1(name)](QDialog& d, UserInput& input, const auto&) {
            auto* button = d.findChild<QAbstractButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            // On its mark: an option's caption ends short of its box's right edge.
            input.Click(*button, QPoint(button->height() / 2, button->height() / 2));
            ASSERT_TRUE(!button->isCheckable() || button->isChecked()) << name.toStdString();
        };
    };
    const auto choose = [](const char* combo, const char* entry) {
        return [combo, entry = QString::fromLatin1(entry)](QDialog& d, UserInput& input, const auto&) {
            Choose(d, input, combo, entry);
        };
    };
    // Ticks a check box that is clear, by Tab and the space bar.
    const auto tickBox = [](const char* name) {
        return [name = QString::fromLatin1(name)](QDialog& d, UserInput& input, const auto&) {
            auto* check = d.findChild<QAbstractButton*>(name);
            ASSERT_NE(check, nullptr) << name.toStdString();
            ASSERT_FALSE(check->isChecked()) << name.toStdString();
            ASSERT_TRUE(input.TabTo(*check)) << name.toStdString();
            input.Key(Qt::Key_Space);
            ASSERT_TRUE(check->isChecked()) << name.toStdString();
        };
    };
    // Two polls measure the centroid that F10 offers as the target.
    const Prepare centroid = [](QDialog& d, UserInput&, const std::function<void()>& tick) {
        auto& view = dynamic_cast<visual_view::SetupSpectrumView&>(d);
        for (int i = 0; i < 2; ++i) {
            tick();
            view.TimerComm_Timer();
        }
    };
    // F10 of the visual amplifier window wants a ROI around the KIB's Cs-137 peak with the cursor in it, set
    // in the view state the amplifier dialog hands on.
    const Prepare roiAroundPeak = [](QDialog&, UserInput&, const std::function<void()>&) {
        auto& v = core::State().visual;
        v.nVisualRoiCount = 1;
        v.tVisualRoiTable[0] = {1330, 1570};
        v.nVisualCursorColumn = int16_t(1448 / 8);
    };
    const auto ecal = [](QDialog& d) -> calibration::ECalWindow& {
        return dynamic_cast<calibration::ECalWindow&>(d);
    };
    const auto ext = [](QDialog& d) -> extension_port::ExtWindow& {
        return dynamic_cast<extension_port::ExtWindow&>(d);
    };

    // The pole-zero value one step up from the one the dialog opened with; the poll sends the slider's value.
    auto pzcUp = std::make_shared<int>(-1);
    const Prepare sliderUp = [pzcUp](QDialog& d, UserInput& input, const std::function<void()>&) {
        auto& pzc = dynamic_cast<amplifier::PZCWindow&>(d);
        ASSERT_TRUE(input.TabTo(*pzc.SliderPzcValue));
        *pzcUp = pzc.SliderPzcValue->value() + 1;
        input.Key(Qt::Key_Up);
        ASSERT_EQ(pzc.SliderPzcValue->value(), *pzcUp);
        ASSERT_TRUE(pzc.SetPzcAndReadOffset());
    };

    // The data directory the preferences show, and the directory above it, chosen in the list.
    auto dataDir = std::make_shared<QString>();
    const Prepare upOneDirectory = [](QDialog& d, UserInput& input, const std::function<void()>&) {
        auto* list = d.findChild<QWidget*>(QStringLiteral("DirList"));
        auto* drive = d.findChild<QComboBox*>(QStringLiteral("Drive"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(drive, nullptr);
        ASSERT_TRUE(input.TabTo(*list));
        input.Key(Qt::Key_Home); // the parent directory's entry heads the list
        input.Key(Qt::Key_Return);
        ASSERT_TRUE(input.TabTo(*drive));
    };

    // Two points in memory, 100 at 300 keV and 200 at 600 keV, by pairs: a calibration OK can take.
    const auto calibrated = [] {
        core::SpectrumRecord& r = Live();
        r.nECalMethod = 0;
        r.nECalPoints = 2;
        r.fECalManCh = {100, 200, 0};
        r.fECalManKev = {300, 600, 0};
        r.fECalActSlope = 3;
        r.fECalActOffset = 0;
        r.fECalActSquare = 0;
    };

    return {
        {.name = "HighVoltage",
         .zef = true,
         .command = "CmdSetupHighVoltage",
         .steps = {{"HighVoltageWindow"}},
         .box = "TextHighVoltage",
         .typed = "0",
         .stored = [] { EXPECT_EQ(AnalyserState().nHighVoltage, 0); },
         .detectorOn = true},
        {.name = "Mca",
         .zef = true,
         .command = "CmdSetupMca",
         .steps = {{"McaWindow"}},
         .box = "TextThreshold",
         .typed = "12.3",
         .stored = [] { EXPECT_EQ(AnalyserZefState().nThreshold, 123) << "tenths of a percent"; }},
        {.name = "Mcs",
         .zef = true,
         .command = "CmdSetupMcs",
         .steps = {{"McsWindow"}},
         .box = "TextTimePerChannel",
         .typed = "25",
         .stored = [] { EXPECT_EQ(AnalyserZefState().lTimePerChannel, 25u) << "in 100 us"; }},
        {.name = "Gating",
         .zef = true,
         .command = "CmdSetupGating",
         .steps = {{"GatingWindow", nullptr, Qt::Key_unknown, choose("ComboMode", "Sort by state")}},
         .box = "TextShift",
         .typed = "1.5",
         .stored =
             [] {
                 const devlink::McaStateZef zef = AnalyserZefState();
                 EXPECT_EQ(zef.byGatingMode, 2) << "sort by state";
                 EXPECT_EQ(zef.lGatingShift & 0xFF, 15) << "tenths of a microsecond";
             }},
        {.name = "AmplifierKib",
         .zef = false,
         .command = "CmdSetupAmplifier",
         .steps = {{"AmplifierWindow"}},
         .box = "TextFineGain",
         .typed = "0.8",
         .stored = [] { EXPECT_EQ(AnalyserState().nFineGain, 8000); }},
        {.name = "AmplifierZef",
         .zef = true,
         .command = "CmdSetupAmplifier",
         .steps = {{"AmplifierZefWindow"}},
         .box = "TextFineGain",
         .typed = "0.8",
         .stored = [] { EXPECT_EQ(AnalyserState().nFineGain, 8000); }},
        {.name = "PoleZero",
         .zef = true,
         .command = "CmdSetupAmplifier",
         // Cancel would put the opening's value back; so does the amplifier dialog's Esc, later.
         .steps = {{"AmplifierZefWindow",
                    "CommandPzc",
                    Qt::Key_unknown,
                    {},
                    Qt::Key_Escape,
                    [pzcUp](QDialog&) { EXPECT_EQ(AnalyserState().nPzcValue, *pzcUp); }},
                   {"PZCWindow", nullptr, Qt::Key_unknown, sliderUp}}},
        {.name = "PresetForPzc",
         .zef = false,
         .command = "CmdSetupAmplifier",
         .steps = {{"AmplifierWindow", "CommandPzc"},
                   {"PZCWindow", "CommandSWAutoPZC"},
                   {"AutomaticPzcWindow", nullptr, Qt::Key_F3,
                    // F3 is offered once the reference spectrum has been measured.
                    [](QDialog& d, UserInput&, const std::function<void()>& tick) {
                        auto& view = dynamic_cast<visual_view::SetupSpectrumView&>(d);
                        for (int guard = 0; core::State().main.bAcquiring && guard < 2000; ++guard) {
                            tick();
                            view.TimerComm_Timer();
                        }
                        ASSERT_FALSE(core::State().main.bAcquiring);
                    },
                    Qt::Key_F12,
                    [](QDialog& d) {
                        EXPECT_EQ(dynamic_cast<amplifier::AutomaticPzcWindow&>(d).lPzcPresetArea, 60000u);
                    }},
                   {"PresetForPzcWindow"}},
         .box = "TextPresetValue",
         .typed = "60000",
         .detectorOn = true,
         .peak = true},
        {.name = "TriggerThreshold",
         .zef = true,
         .command = "CmdSetupAmplifier",
         .steps = {{"AmplifierZefWindow", "CommandTriggerThreshold", Qt::Key_unknown,
                    option("CommandAdvanced"), Qt::Key_Escape,
                    [](QDialog& d) {
                        EXPECT_EQ(dynamic_cast<amplifier::AmplifierZefWindow&>(d).tTempTrigger.coefficient,
                                  200)
                            << "12.5 in sixteenths";
                    }},
                   {"TriggerThrWndw"}},
         .box = "TextLevelShaping",
         .typed = "12.5"},
        {.name = "TargetCentroid",
         .zef = false,
         .command = "CmdSetupAmplifier",
         .steps = {{"AmplifierWindow", "CommandAmplifier", Qt::Key_unknown, roiAroundPeak},
                   {"VisualAmplifierWindow", nullptr, Qt::Key_F10, centroid, Qt::Key_F12,
                    [](QDialog& d) {
                        EXPECT_TRUE(dynamic_cast<visual_view::VisualAmplifierWindow&>(d).bAutoGainRunning)
                            << "the gain setting runs towards the target";
                    }},
                   {"TargetCentroidWindow"}},
         .box = "TextTargetCentroid",
         .typed = "1450",
         .detectorOn = true,
         .peak = true},
        {.name = "Stabilisation",
         .zef = true,
         .command = "CmdSetupStabilization",
         .steps = {{"StabWindow", nullptr, Qt::Key_unknown, tickBox("CheckStabilization")}},
         .stored = [] { EXPECT_NE(AnalyserState().nStabCentroid, 0) << "stabilisation on"; }},
        {.name = "StabilisationAreaAndTime",
         .zef = true,
         .command = "CmdSetupStabilization",
         .steps = {{"StabWindow", "CommandParameter", Qt::Key_unknown, tickBox("CheckStabilization"),
                    Qt::Key_Escape,
                    [](QDialog& d) {
                        auto* area = d.findChild<QLabel*>(QStringLiteral("LabelStabArea"));
                        ASSERT_NE(area, nullptr);
                        EXPECT_EQ(area->text(), "2000");
                    }},
                   {"StabPresetWindow"}},
         .box = "TextAreaPreset",
         .typed = "2000"},
        {.name = "Repeat",
         .zef = true,
         .command = "CmdSetupRepeatMode",
         .steps = {{"RepeatWindow", nullptr, Qt::Key_unknown, tickBox("CheckOnOff")}},
         .box = "TextRepeat",
         .typed = "7",
         .stored =
             [] {
                 EXPECT_NE(core::State().main.nRepeatMode, 0);
                 EXPECT_EQ(AnalyserState().nSweeps, 7);
             }},
        {.name = "Preferences",
         .zef = true,
         .command = "CmdFilePreferences",
         .steps = {{"PreferencesWndw", nullptr, Qt::Key_unknown, option("OptionType(2)")}},
         .stored = [] { EXPECT_EQ(core::State().display.lGraphType, 2) << "pixels"; }},
        {.name = "ToolbarSetup",
         .zef = true,
         .command = "CmdFilePreferences",
         .steps = {{"PreferencesWndw", "CommandTB(0)"}, {"ToolbarSetupWindow"}},
         .okOnlyCloses = true},
        {.name = "Directory",
         .zef = true,
         .command = "CmdFilePreferences",
         .steps = {{"PreferencesWndw", "CommandDataDir", Qt::Key_unknown,
                    [dataDir](QDialog& d, UserInput&, const auto&) {
                        auto* box = d.findChild<QLineEdit*>(QStringLiteral("TextDataDir"));
                        ASSERT_NE(box, nullptr);
                        testing_support::ShowPageOf(*box);
                        ASSERT_TRUE(box->isVisible());
                        *dataDir = box->text();
                        ASSERT_TRUE(QDir(*dataDir).exists()) << dataDir->toStdString();
                        ASSERT_FALSE(QDir(*dataDir).isRoot());
                    },
                    Qt::Key_Escape,
                    [dataDir](QDialog& d) {
                        auto* box = d.findChild<QLineEdit*>(QStringLiteral("TextDataDir"));
                        QDir above(*dataDir);
                        ASSERT_TRUE(above.cdUp());
                        EXPECT_EQ(QDir(box->text()).absolutePath(), above.absolutePath());
                    }},
                   {"DirectoryWindow", nullptr, Qt::Key_unknown, upOneDirectory}}},
        {.name = "AdditionalDevice",
         .zef = true,
         .command = "CmdFileConnect2",
         .steps = {{"Connect2Dialog", nullptr, Qt::Key_unknown,
                    [](QDialog&, UserInput&, const auto&) {
                        // Nothing chosen yet: OK stores the one device offered.
                        core::State().core.nAdditionalDeviceChoice = 0;
                    }}},
         .stored = [] { EXPECT_EQ(core::State().core.nAdditionalDeviceChoice, 1); }},
        {.name = "Trend",
         .zef = true,
         .command = "CmdAnalysisTrend",
         .steps = {{"TrendWindow"}},
         .box = "TextMinPulseRate",
         .typed = "123",
         .stored =
             [] {
                 EXPECT_EQ(Live().Trend99.lMinCountingRate, 123);
                 EXPECT_TRUE(Live().bTrendAnalysisOn);
             }},
        {.name = "EnergyCalibration",
         .zef = true,
         .command = "CmdAnalysisECalibration",
         .steps = {{"ECalWindow", nullptr, Qt::Key_unknown, tickBox("CheckUseECal")}},
         .stored = [] { EXPECT_TRUE(Live().bEnergyAxis); },
         .before = calibrated},
        {.name = "EnergyPairs",
         .zef = true,
         .command = "CmdAnalysisECalibration",
         .steps = {{"ECalWindow", "CommandECal", Qt::Key_unknown, option("OptionMethod(0)"), Qt::Key_Escape,
                    [ecal](QDialog& d) { EXPECT_EQ(ecal(d).fTempECalManCh1, 123.5f); }},
                   {"ECal1Window"}},
         .box = "TextChannel(0)",
         .typed = "123.5",
         .before = calibrated},
        {.name = "EnergyQuestion",
         .zef = true,
         .command = "CmdAnalysisECalibration",
         .steps = {{"ECalWindow", "CommandECal", Qt::Key_unknown, option("OptionMethod(1)")},
                   // The first question comes by itself once the window shows.
                   {"VisualEcalWindow", nullptr, Qt::Key_unknown,
                    [](QDialog& d, UserInput&, const auto&) {
                        dynamic_cast<calibration::VisualEcalWindow&>(d).TimerSequence_Timer();
                    },
                    Qt::Key_F12,
                    [](QDialog& d) {
                        EXPECT_EQ(dynamic_cast<calibration::VisualEcalWindow&>(d).LabelEnergy[0][1]->text(),
                                  "59.541 keV");
                    }},
                   {"ECal4Window"}},
         .box = "ComboEnergy",
         .typed = "59.541"},
        {.name = "PeakPosition",
         .zef = true,
         .command = "CmdAnalysisECalibration",
         .steps = {{"ECalWindow", "CommandECal", Qt::Key_unknown, option("OptionMethod(1)")},
                   {"VisualEcalWindow", nullptr, Qt::Key_F11,
                    [](QDialog& d, UserInput&, const auto&) {
                        auto& w = dynamic_cast<calibration::VisualEcalWindow&>(d);
                        w.TimerSequence_Timer();
                        // The cursor on channel 1392 (8 channels a column), in the ROI, left of its peak.
                        core::State().visual.nVisualCursorColumn = 174;
                        w.UpdateCursorInfo();
                    },
                    Qt::Key_F12,
                    [](QDialog& d) {
                        EXPECT_EQ(dynamic_cast<calibration::VisualEcalWindow&>(d).LabelChannel[0][1]->text(),
                                  "1410.00")
                            << "the centroid, as preselected; the cursor stood on 1392";
                    }},
                   {"ECal4Window", "CommandOk"},
                   {"ECal5Window"},
                   {"ECal4Window", "CommandOk"}},
         .before =
             [calibrated] {
                 calibrated();
                 // 100 counts in each of the channels 1400 to 1420 and a ROI around them: its centroid is
                 // 1410.
                 core::SpectrumRecord& r = Live();
                 for (int c = 0; c < 4096; ++c)
                     r.lData[core::row::Mca][size_t(c)] = c >= 1400 && c <= 1420 ? 100u : 0u;
                 r.nRoiCount[core::view::Mca] = 1;
                 r.Roi[core::view::Mca][0] = {1380, 1440};
             },
         .underTest = 3},
        {.name = "EnergyCoefficients",
         .zef = true,
         .command = "CmdAnalysisECalibration",
         .steps = {{"ECalWindow", "CommandECal", Qt::Key_unknown, option("OptionMethod(2)"), Qt::Key_Escape,
                    [ecal](QDialog& d) { EXPECT_EQ(ecal(d).fTempECalInpSlope, 0.5f); }},
                   {"ECal2Window"}},
         .box = "TextSlope",
         .typed = "0.5"},
        {.name = "ExtensionPort",
         .zef = true,
         .command = "CmdSetupExtension",
         .steps = {{"ExtWindow", nullptr, Qt::Key_unknown,
                    choose("ComboA", "RS232 (TX/RX, with data buffering)")}},
         .stored = [] { EXPECT_EQ(AnalyserZefStateEx().byExtPortFeature[0], 5); }},
        {.name = "Rs232",
         .zef = true,
         .command = "CmdSetupExtension",
         .steps = {{"ExtWindow", "CommandA", Qt::Key_unknown,
                    choose("ComboA", "RS232 (TX/RX, with data buffering)"), Qt::Key_Escape,
                    [](QDialog&) { EXPECT_EQ(AnalyserZefStateEx().nExtRs232Divisor, 1302); }},
                   {"Rs232SetupWindow", nullptr, Qt::Key_unknown, choose("ComboBaudrate", "4800")}}},
        {.name = "Pulser",
         .zef = true,
         .command = "CmdSetupExtension",
         .steps = {{"ExtWindow", "CommandD", Qt::Key_unknown, choose("ComboD", "Pulser 1 (common start)"),
                    Qt::Key_Escape,
                    [](QDialog&) { EXPECT_EQ(AnalyserZefStateEx().lExtPulser2Period, 5000) << "part D's"; }},
                   {"ExtPulserSetupWindow"}},
         .box = "TextPeriod",
         .typed = "5000"},
        {.name = "ExtPolarity",
         .zef = true,
         .command = "CmdSetupExtension",
         .steps = {{"ExtWindow", "CommandE", Qt::Key_unknown, choose("ComboE", "Input 1"), Qt::Key_Escape,
                    [ext](QDialog& d) {
                        EXPECT_EQ(ext(d).nPolarity, 1);
                        EXPECT_NE(Live().tMcaStateZefEx.byExtPolarity[0] & 0x10, 0) << "line 4 active low";
                    }},
                   {"ExtPolaritySetupWindow", nullptr, Qt::Key_unknown,
                    choose("ComboPolarity", "active low / falling edge")}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ReturnPressesOkTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
