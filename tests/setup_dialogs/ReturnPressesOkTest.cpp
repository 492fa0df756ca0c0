// Return in the setup dialogs, each reached as the inspector reaches it (a menu command, a key, or a button
// of the dialog it opens from): the text typed into its first text box, then Return, runs its OK.
#include "amplifier/AmplifierTools.h"
#include "core/ProgramState.h"
#include "main_window/SetupViewOpeners.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/support/SetupDialogFixture.h"
#include "tests/support/UserInput.h"
#include "visual_view/SetupSpectrumView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

using testing_support::UserInput;

// What the inspector does in a dialog before going on: `input` for the keys and the mouse, `tick` for a poll
// of the analyser on the test's clock.
using Prepare = std::function<void(QDialog&, UserInput& input, const std::function<void()>& tick)>;

// One dialog of the way: its name, and how the inspector goes on from it to the next one (a button, or a key
// in the views), after `prepare`, the choices the next one needs.
struct Step {
    const char* dialog;
    const char* button = nullptr;
    Qt::Key key = Qt::Key_unknown;
    Prepare prepare = {};
    // How the inspector leaves it when the next one has closed.
    Qt::Key leave = Qt::Key_Escape;
};

struct Row {
    const char* name;
    bool zef;
    const char* command;     // the menu command that opens the first dialog
    std::vector<Step> steps; // the dialogs on the way, the one under test last
    const char* box;         // its first text box, typed over with what it shows; none when it has none
    // A detector at its voltage before a Cs-137 source, for the peak of the visual amplifier window.
    bool roiAroundPeak = false;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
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

class ReturnPressesOkTest : public testing_support::ToolWindowsTest,
                            public ::testing::WithParamInterface<Row> {
protected:
    // The dialog under test: its first text box typed over, then Return.
    void TypeAndReturn(QDialog& d, UserInput& input) {
        const Row& row = GetParam();
        if (row.box) {
            auto* box = d.findChild<QLineEdit*>(QString::fromLatin1(row.box));
            ASSERT_NE(box, nullptr) << row.box;
            const QString shown = box->text();
            input.Click(*box);
            ASSERT_TRUE(box->hasFocus()) << row.box;
            input.Key(Qt::Key_End);
            for (qsizetype n = box->text().size(); n > 0; --n)
                input.Key(Qt::Key_Backspace);
            ASSERT_TRUE(box->text().isEmpty()) << row.box;
            testing_support::TypeText(shown);
            EXPECT_EQ(box->text(), shown) << row.box;
        }
        returned = true;
        // A dialog that refuses its OK as things stand (the button locked) refuses Return too.
        const auto* ok = d.findChild<QPushButton*>(QStringLiteral("CommandOk"));
        const bool refused = ok && !ok->isEnabled();
        input.Key(Qt::Key_Return);
        if (refused) {
            EXPECT_TRUE(d.isVisible()) << "Return went past the locked OK";
            input.Key(Qt::Key_Escape);
        } else {
            EXPECT_FALSE(d.isVisible()) << "Return left the dialog open";
            EXPECT_EQ(d.result(), QDialog::Accepted) << "Return did not run OK";
        }
        if (d.isVisible())
            d.done(QDialog::Rejected);
    }

    bool returned = false;
};

TEST_P(ReturnPressesOkTest, TypingIntoTheFirstBoxThenReturnRunsOk) {
    const Row& row = GetParam();
    devlink::sim::Profile profile = row.zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile();
    if (row.roiAroundPeak) {
        profile.initialHighVoltage = int16_t(profile.operatingVoltage);
        profile.sources = {{devlink::sim::Source::Cs137, 12}};
    }
    StartLastUsed(profile, [&] {
        if (row.roiAroundPeak) {
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(int16_t(Analyser().GetProfile().operatingVoltage), 0),
                      0);
            clock.Advance(60000);
            ASSERT_EQ(devlink::QORN_SET_GAIN(10, 10000), 0);
        }
    });
    UserInput input;
    for (size_t i = 0; i < row.steps.size(); ++i) {
        operators.push_back([this, &input, &row, i](QDialog& d) {
            const Step& step = row.steps[i];
            EXPECT_EQ(d.objectName().toStdString(), step.dialog);
            if (i + 1 == row.steps.size()) {
                TypeAndReturn(d, input);
                return;
            }
            if (step.prepare)
                step.prepare(d, input, [this] { clock.Advance(2000); });
            if (step.button)
                ClickButton(d, input, step.button);
            else
                input.Key(step.key);
            if (d.isVisible())
                input.Key(step.leave);
            if (d.isVisible())
                d.done(QDialog::Rejected);
        });
    }
    window->Command(QString::fromLatin1(row.command))->trigger();
    EXPECT_TRUE(returned) << "the dialog under test never opened";
}

std::vector<Row> Rows() {
    const auto option = [](const char* name) {
        return [name = QString::fromLatin1(name)](QDialog& d, UserInput& input, const auto&) {
            auto* button = d.findChild<QAbstractButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            input.Click(*button);
        };
    };
    const auto choose = [](const char* combo, const char* entry) {
        return [combo, entry = QString::fromLatin1(entry)](QDialog& d, UserInput& input, const auto&) {
            Choose(d, input, combo, entry);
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
    return {
        {"HighVoltage", true, "CmdSetupHighVoltage", {{"HighVoltageWindow"}}, "TextHighVoltage"},
        {"Mca", true, "CmdSetupMca", {{"McaWindow"}}, "TextThreshold"},
        {"Mcs", true, "CmdSetupMcs", {{"McsWindow"}}, "TextTimePerChannel"},
        {"Gating",
         true,
         "CmdSetupGating",
         {{"GatingWindow"}},
         nullptr}, // its box is locked while gating is off
        {"AmplifierKib", false, "CmdSetupAmplifier", {{"AmplifierWindow"}}, "TextFineGain"},
        {"AmplifierZef", true, "CmdSetupAmplifier", {{"AmplifierZefWindow"}}, "TextFineGain"},
        {"PoleZero",
         true,
         "CmdSetupAmplifier",
         {{"AmplifierZefWindow", "CommandPzc"}, {"PZCWindow"}},
         nullptr},
        {"TriggerThreshold",
         true,
         "CmdSetupAmplifier",
         {{"AmplifierZefWindow", "CommandTriggerThreshold", Qt::Key_unknown, option("CommandAdvanced")},
          {"TriggerThrWndw"}},
         "TextLevelShaping"},
        {"TargetCentroid",
         false,
         "CmdSetupAmplifier",
         {{"AmplifierWindow", "CommandAmplifier", Qt::Key_unknown, roiAroundPeak},
          {"VisualAmplifierWindow", nullptr, Qt::Key_F10, centroid, Qt::Key_F12},
          {"TargetCentroidWindow"}},
         "TextTargetCentroid",
         true},
        {"Stabilisation", true, "CmdSetupStabilization", {{"StabWindow"}}, nullptr},
        {"StabilisationAreaAndTime",
         true,
         "CmdSetupStabilization",
         {{"StabWindow", "CommandParameter", Qt::Key_unknown,
           [](QDialog& d, UserInput& input, const auto&) {
               auto* check = d.findChild<QAbstractButton*>(QStringLiteral("CheckStabilization"));
               if (!check->isChecked()) {
                   ASSERT_TRUE(input.TabTo(*check));
                   input.Key(Qt::Key_Space);
               }
           }},
          {"StabPresetWindow"}},
         "TextAreaPreset"},
        {"Repeat", true, "CmdSetupRepeatMode", {{"RepeatWindow"}}, "TextRepeat"},
        {"Preferences", true, "CmdFilePreferences", {{"PreferencesWndw"}}, nullptr},
        {"ToolbarSetup",
         true,
         "CmdFilePreferences",
         {{"PreferencesWndw", "CommandTB(0)"}, {"ToolbarSetupWindow"}},
         nullptr},
        {"AdditionalDevice", true, "CmdFileConnect2", {{"Connect2Dialog"}}, nullptr},
        {"Trend", true, "CmdAnalysisTrend", {{"TrendWindow"}}, "TextMinPulseRate"},
        {"EnergyCalibration", true, "CmdAnalysisECalibration", {{"ECalWindow"}}, nullptr},
        {"EnergyPairs",
         true,
         "CmdAnalysisECalibration",
         {{"ECalWindow", "CommandECal", Qt::Key_unknown, option("OptionMethod(0)")}, {"ECal1Window"}},
         "TextChannel(0)"},
        {"EnergyCoefficients",
         true,
         "CmdAnalysisECalibration",
         {{"ECalWindow", "CommandECal", Qt::Key_unknown, option("OptionMethod(2)")}, {"ECal2Window"}},
         "TextSlope"},
        {"ExtensionPort", true, "CmdSetupExtension", {{"ExtWindow"}}, nullptr},
        {"Rs232",
         true,
         "CmdSetupExtension",
         {{"ExtWindow", "CommandA", Qt::Key_unknown, choose("ComboA", "RS232 (TX/RX, with data buffering)")},
          {"Rs232SetupWindow"}},
         nullptr},
        {"Pulser",
         true,
         "CmdSetupExtension",
         {{"ExtWindow", "CommandD", Qt::Key_unknown, choose("ComboD", "Pulser 1 (common start)")},
          {"ExtPulserSetupWindow"}},
         "TextPeriod"},
    };
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ReturnPressesOkTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
