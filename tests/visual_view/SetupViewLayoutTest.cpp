// The device-style setup windows and the tool windows they open, reached as the inspector reaches them, on a
// KIB and on a ZEF, laid out as usual and with "-scale_up": every control is shown whole, and every readout
// value stands on the line of its name.
#include "amplifier/AmplifierTools.h"
#include "amplifier/AmplifierWindow.h"
#include "amplifier/AmplifierZefWindow.h"
#include "amplifier/AutomaticPzcWindow.h"
#include "amplifier/HistogramWindow.h"
#include "amplifier/PZCWindow.h"
#include "amplifier/PresetForPzcWindow.h"
#include "calibration/ECalWindow.h"
#include "calibration/PointDialogs.h"
#include "calibration/VisualEcalWindow.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/WindowPlacement.h"
#include "display/BufferedCanvas.h"
#include "main_window/SetupViewOpeners.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/McaWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "stabilisation/StabWindow.h"
#include "stabilisation/VisualStabWindow.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/SetupDialogFixture.h"
#include "visual_view/DiscriminatorWindow.h"
#include "visual_view/SetupSpectrumView.h"
#include "visual_view/TargetCentroidWindow.h"
#include "visual_view/VisualAmplifierWindow.h"
#include "visual_view/VisualThresholdWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

#include <cmath>

#include <map>
#include <string>
#include <vector>

namespace {

using devlink::Routine;
using visual_view::SetupSpectrumView;

struct Case {
    const char* name;
    bool zef;
    bool scaleUp;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// Where the text of a plain label stands: the y of its baseline in the window, as the label paints it.
int Baseline(const QLabel& label, const QWidget& window) {
    const int m = label.margin();
    const QRect room = label.contentsRect().adjusted(m, m, -m, -m);
    const QFontMetrics metrics(label.font());
    const QRect text = label.style()->itemTextRect(metrics, room, int(label.alignment()), label.isEnabled(),
                                                   label.text());
    return label.mapTo(&window, QPoint(0, text.top() + metrics.ascent())).y();
}

// The readouts of a view that are placed on one line (the same top, the same font) but whose texts do not
// share their baseline: a value below or above its name.
std::vector<std::string> ReadoutLineFaults(const SetupSpectrumView& view) {
    std::map<int, std::vector<const QLabel*>> lines;
    for (const QLabel* label : view.Diagram->parentWidget()->findChildren<QLabel*>()) {
        const bool scale = label->objectName().startsWith(QStringLiteral("LabelXScale")) ||
                           label->objectName().startsWith(QStringLiteral("LabelYScale"));
        if (scale || label->text().isEmpty() || !label->isVisibleTo(&view) ||
            label->textFormat() == Qt::RichText)
            continue;
        lines[label->mapTo(&view, QPoint(0, 0)).y()].push_back(label);
    }
    std::vector<std::string> faults;
    for (const auto& [top, labels] : lines) {
        for (const QLabel* label : labels) {
            const int offset = Baseline(*label, view) - Baseline(*labels.front(), view);
            if (offset != 0)
                faults.push_back(testing_support::WidgetName(label) + " stands " + std::to_string(offset) +
                                 " px below " + testing_support::WidgetName(labels.front()));
        }
    }
    return faults;
}

class SetupViewLayoutTest : public testing_support::SetupDialogTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        main_window::InstallSetupViewOpeners();
        visual_view::OverrideLayoutCommandLine(
            GetParam().scaleUp ? QStringList{QStringLiteral("veltra"), QStringLiteral("-scale_up")}
                               : QStringList{QStringLiteral("veltra")});
    }
    void TearDown() override {
        visual_view::OverrideLayoutCommandLine(std::nullopt);
        amplifier::Tools() = {};
        setup_dialogs::Visual() = {};
        zef_tools::InstallOscilloscopeViewer(nullptr);
        SetupDialogTest::TearDown();
    }

    // The analyser of the case, last used with this program, its detector at its voltage before a Cs-137
    // source strong enough for the pole-zero search, an energy calibration in force (so that F9 offers the energy axis).
    void PlugAnalyser() {
        devlink::sim::Profile profile = GetParam().zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile();
        profile.initialHighVoltage = int16_t(profile.operatingVoltage);
        profile.sources = {{devlink::sim::Source::Cs137, 12}};
        StartLastUsed(profile, [&] {
            const auto& p = Analyser().GetProfile();
            int16_t zero = 0;
            ASSERT_EQ(devlink::QORN_SET_PZC_VALUE(int16_t(p.pzcOptimum), zero), 0);
            ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(int16_t(p.operatingVoltage), 0), 0);
            clock.Advance(60000);
            ASSERT_EQ(devlink::QORN_SET_GAIN(10, 10000), 0);
            ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(4096, 20, 3900), 0);
        });
        ASSERT_TRUE(core::State().core.bMcaOnline);
        S().main.tSpectrum.fECalActSlope = 0.5f;
        S().main.tSpectrum.fECalActOffset = 1.25f;
        injector->ClearLog();
    }

    // The window as it stands, whole.
    static void ExpectWhole(const QWidget& window, const char* when) {
        auto faults = testing_support::LayoutFaults(window);
        // The calibration panel stands over the diagram's edge on purpose: its outer border lies beyond it.
        std::erase(faults, std::string("ECalInfo reaches out of Diagram"));
        EXPECT_TRUE(faults.empty()) << window.objectName().toStdString() << " " << when << ":" << Joined(faults);
    }
    static void ExpectReadoutsOnTheirLines(const SetupSpectrumView& view, const char* when) {
        const auto faults = ReadoutLineFaults(view);
        EXPECT_TRUE(faults.empty()) << view.objectName().toStdString() << " " << when << ":" << Joined(faults);
    }
    // The view after a poll, and again on the energy axis when F9 offers it; both checks.
    void CheckView(SetupSpectrumView& view) {
        if (view.TimerComm) {
            clock.Advance(2000);
            view.TimerComm_Timer();
        }
        ExpectWhole(view, "on the channel axis");
        ExpectReadoutsOnTheirLines(view, "on the channel axis");
        if (view.CommandFunctionButton[8]->isEnabled() && !core::State().visual.bVisualEnergyAxis) {
            QTest::keyClick(&view, Qt::Key_F9);
            ExpectWhole(view, "on the energy axis");
            ExpectReadoutsOnTheirLines(view, "on the energy axis");
        }
        // Up to the top of the vertical scale by hand: the longest counts of the y labels.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(&view, Qt::Key_Up);
        ExpectWhole(view, "at the top of the vertical scale");
    }

    // Setup > MCA, then the button that opens the view.
    template <class View> void FromMcaDialog(QPushButton* setup_dialogs::McaWindow::*button) {
        Operate<setup_dialogs::McaWindow>([&, button](setup_dialogs::McaWindow& mca) {
            Operate<View>([&](View& view) {
                CheckView(view);
                QTest::keyClick(&view, Qt::Key_F12);
            });
            Click(mca.*button);
            Click(mca.CommandCancel);
        });
        Command("CmdSetupMca");
    }
    // Setup > Amplifier; `operate` works the KIB's or the ZEF's dialog.
    void FromAmplifierDialog(const std::function<void(QDialog&, QPushButton* visual, QPushButton* pzc)>& operate) {
        if (GetParam().zef) {
            Operate<amplifier::AmplifierZefWindow>([&](amplifier::AmplifierZefWindow& d) {
                operate(d, d.CommandAmplifier, d.CommandPzc);
                Click(d.CommandCancel);
            });
        } else {
            Operate<amplifier::AmplifierWindow>([&](amplifier::AmplifierWindow& d) {
                operate(d, d.CommandAmplifier, d.CommandPzc);
                Click(d.CommandCancel);
            });
        }
        Command("CmdSetupAmplifier");
    }
};

TEST_P(SetupViewLayoutTest, VisualThresholdWindow) {
    PlugAnalyser();
    FromMcaDialog<visual_view::VisualThresholdWindow>(&setup_dialogs::McaWindow::CommandThr);
}

TEST_P(SetupViewLayoutTest, VisualLldUldWindow) {
    PlugAnalyser();
    FromMcaDialog<visual_view::DiscriminatorWindow>(&setup_dialogs::McaWindow::CommandLldUld);
}

TEST_P(SetupViewLayoutTest, VisualAmplifierWindowAndItsTargetDialog) {
    PlugAnalyser();
    FromAmplifierDialog([&](QDialog&, QPushButton* visual, QPushButton*) {
        Operate<visual_view::VisualAmplifierWindow>([&](visual_view::VisualAmplifierWindow& view) {
            CheckView(view);
            if (GetParam().zef) {
                QTest::keyClick(&view, Qt::Key_F12);
                return;
            }
            for (int i = 0; i < 2; ++i) {
                clock.Advance(2000);
                view.TimerComm_Timer();
            }
            ExpectWhole(view, "with a centroid");
            ExpectReadoutsOnTheirLines(view, "with a centroid");
            ASSERT_TRUE(view.CommandFunctionButton[9]->isEnabled());
            Operate<visual_view::TargetCentroidWindow>([&](visual_view::TargetCentroidWindow& target) {
                ExpectWhole(target, "opened");
                // As far from its box as the design puts them: 108 twips.
                EXPECT_GE(testing_support::RoomAfterText(*target.Label, *target.TextTargetCentroid),
                          core::TwipsToPixels(108))
                    << "\"Target centroid:\" touches its value box";
                Click(target.CommandCancel);
            });
            QTest::keyClick(&view, Qt::Key_F10);
            QTest::keyClick(&view, Qt::Key_F12);
        });
        // A ROI around the KIB's Cs-137 peak with the cursor in it: F10 offers the automatic fine gain.
        auto& v = S().visual;
        v.nVisualRoiCount = 1;
        v.tVisualRoiTable[0] = {1330, 1570};
        v.nVisualCursorColumn = int16_t(1448 / 8);
        Click(visual);
    });
}

TEST_P(SetupViewLayoutTest, AutomaticPzcWindowAndItsPresetDialog) {
    PlugAnalyser();
    FromAmplifierDialog([&](QDialog&, QPushButton*, QPushButton* pzcButton) {
        Operate<amplifier::PZCWindow>([&](amplifier::PZCWindow& pzc) {
            Operate<amplifier::AutomaticPzcWindow>([&](amplifier::AutomaticPzcWindow& view) {
                ExpectWhole(view, "measuring the reference");
                ExpectReadoutsOnTheirLines(view, "measuring the reference");
                for (int i = 0; i < 2000 && S().main.bAcquiring; ++i) {
                    clock.Advance(2000);
                    view.TimerComm_Timer();
                }
                ASSERT_FALSE(view.bReferencePhase);
                CheckView(view);
                Operate<amplifier::PresetForPzcWindow>([&](amplifier::PresetForPzcWindow& preset) {
                    ExpectWhole(preset, "opened");
                    Click(preset.CommandCancel);
                });
                QTest::keyClick(&view, Qt::Key_F3);
                QTest::keyClick(&view, Qt::Key_F12);
            });
            Click(pzc.CommandSWAutoPZC);
            Click(pzc.CommandCancel);
        });
        Click(pzcButton);
    });
}

TEST_P(SetupViewLayoutTest, GraphicalEnergyCalibrationAndItsQuestions) {
    PlugAnalyser();
    auto& record = S().main.tSpectrum;
    record.nRoiCount[core::view::Mca] = 1;
    record.Roi[core::view::Mca][0] = {100, 152};
    // A peak in the ROI, so that its centroid is offered.
    for (int c = 0; c < 4096; ++c)
        record.lData[core::row::Mca][size_t(c)] = uint32_t(20 + std::lround(3000 * std::exp(-(c - 126) * (c - 126) / 32.0)));
    Operate<calibration::ECalWindow>([&](calibration::ECalWindow& d) {
        Click(d.OptionMethod[1]);
        Operate<calibration::VisualEcalWindow>([&](calibration::VisualEcalWindow& view) {
            CheckView(view);
            Operate<calibration::ECal4Window>([&](calibration::ECal4Window& energy) {
                ExpectWhole(energy, "asking the first energy");
                energy.ComboEnergy->setCurrentIndex(1);
                Click(energy.CommandOk);
            });
            view.TimerSequence_Timer();
            ExpectWhole(view, "awaiting the first channel");
            ExpectReadoutsOnTheirLines(view, "awaiting the first channel");
            // The cursor into the ROI: F11 asks whether the centroid or the cursor is meant.
            const auto& v = S().visual;
            ASSERT_EQ(v.fVisualChannelsPerColumn, 8.0F);
            while (v.nVisualCursorColumn < 16)
                QTest::keyClick(&view, Qt::Key_Right);
            Operate<calibration::ECal5Window>([&](calibration::ECal5Window& position) {
                ExpectWhole(position, "asking the peak position");
                Click(position.CommandOk);
            });
            Operate<calibration::ECal4Window>([&](calibration::ECal4Window& energy) {
                ExpectWhole(energy, "asking the second energy");
                energy.ComboEnergy->setCurrentIndex(2);
                Click(energy.CommandOk);
            });
            QTest::keyClick(&view, Qt::Key_F11);
            QTest::keyClick(&view, Qt::Key_F12);
        });
        Click(d.CommandECal);
        Click(d.CommandCancel);
    });
    Command("CmdAnalysisECalibration");
}

TEST_P(SetupViewLayoutTest, VisualStabilisationWindow) {
    PlugAnalyser();
    // The menu offers the stabilisation dialog on a ZEF only; on a KIB the dialog is opened as the menu would.
    Operate<stabilisation::StabWindow>([&](stabilisation::StabWindow& d) {
        Operate<stabilisation::VisualStabWindow>([&](stabilisation::VisualStabWindow& view) {
            CheckView(view);
            QTest::keyClick(&view, Qt::Key_F12);
        });
        if (!d.CheckStabilization->isChecked())
            d.CheckStabilization->click();
        Click(d.CommandStabilization);
        Click(d.CommandCancel);
    });
    if (GetParam().zef) {
        Command("CmdSetupStabilization");
    } else {
        stabilisation::StabWindow dialog(window.get());
        (void)core::RunModal(dialog);
    }
}

TEST_P(SetupViewLayoutTest, DacOffsetWindowOfTheZef) {
    if (!GetParam().zef)
        GTEST_SKIP() << "a KIB has no DAC offset";
    PlugAnalyser();
    Operate<amplifier::AmplifierZefWindow>([&](amplifier::AmplifierZefWindow& d) {
        Operate<amplifier::HistogramWindow>([&](amplifier::HistogramWindow& histogram) {
            ExpectWhole(histogram, "opened");
            QTest::keyClick(&histogram, Qt::Key_F12);
        });
        Click(d.CommandAdvanced);
        Click(d.CommandDacOffset);
        Click(d.CommandCancel);
    });
    Command("CmdSetupAmplifier");
}

INSTANTIATE_TEST_SUITE_P(Analysers, SetupViewLayoutTest,
                         ::testing::Values(Case{"Kib", false, false}, Case{"KibScaledUp", false, true},
                                           Case{"Zef", true, false}, Case{"ZefScaledUp", true, true}),
                         [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

} // namespace
