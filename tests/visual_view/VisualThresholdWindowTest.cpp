// The visual threshold window on a simulated analyser, driven by its keys and buttons: the steps and what
// they send, the held buttons on the repeat timer, the restore on cancel, and what a raised threshold does
// to the spectrum and the dead time.
#include "visual_view/VisualThresholdWindow.h"
#include "tests/visual_view/ViewFixture.h"
#include "visual_view/ThresholdRules.h"

#include <QLabel>
#include <QTimer>

using namespace visual_view;
using visual_view_test::ViewFixture;

namespace {

class ThresholdWindowTest : public ViewFixture {
protected:
    // An analyser of the given model with its threshold set in its own unit.
    void ReadyAt(bool zef, int16_t threshold) {
        Ready(zef ? devlink::sim::DefaultProfile() : devlink::sim::KibProfile());
        ASSERT_EQ(
            zef ? devlink::QORN_SET_THRESHOLD_TENTHS(threshold) : devlink::QORN_SET_THRESHOLD(threshold), 0);
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        faults->ClearLog();
    }
    int Open(const std::function<void(VisualThresholdWindow&)>& drive) {
        return RunAs<VisualThresholdWindow>(ViewKind::Threshold, drive);
    }
    // What the window sent since the log was last cleared, without the opening's calls.
    std::vector<std::string> Sent(size_t from = 0) const {
        const std::vector<std::string> all = Settings();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    static std::string Hint(const VisualThresholdWindow& w) { return w.LabelThreshold->text().toStdString(); }
    static bool Enabled(const VisualThresholdWindow& w, int index) {
        return w.CommandFunctionButton[static_cast<size_t>(index)]->isEnabled();
    }
    static void Hold(VisualThresholdWindow& w, int index) {
        QTest::mousePress(w.CommandFunctionButton[static_cast<size_t>(index)], Qt::LeftButton);
    }
    static void Let(VisualThresholdWindow& w, int index) {
        QTest::mouseRelease(w.CommandFunctionButton[static_cast<size_t>(index)], Qt::LeftButton);
    }
    static constexpr const char* kStart = "QORN_START_ACQUIRE(1, stamp)";
};

TEST_F(ThresholdWindowTest, KeysStepTheThresholdWithinItsBoundsAndSendEachStep) {
    // KIB at 0: only F5; one step up is sent at once, and the key-up sends the value again.
    ReadyAt(false, 0);
    Open([&](VisualThresholdWindow& w) {
        EXPECT_EQ(w.LabelFunctionButtons[3]->text(), "Minus");
        EXPECT_EQ(w.LabelFunctionButtons[4]->text(), "Plus");
        EXPECT_EQ(Hint(w), "Change threshold 0 % with F5 (+)");
        EXPECT_FALSE(Enabled(w, 3));
        EXPECT_TRUE(Enabled(w, 4));
        faults->ClearLog();
        Press(w, Qt::Key_F4);
        EXPECT_TRUE(Sent().empty()) << "F4 is disabled at 0";
        Press(w, Qt::Key_F5);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"QORN_SET_THRESHOLD(1)", kStart}));
        Release(w, Qt::Key_F5);
        EXPECT_EQ(Sent(2), (std::vector<std::string>{"QORN_SET_THRESHOLD(1)", kStart}));
        EXPECT_EQ(Hint(w), "Change threshold 1 % with F4 (-) or F5 (+)");
        EXPECT_TRUE(Enabled(w, 3));
        EXPECT_TRUE(w.TimerComm->isActive());
        // The minus key steps down like F4.
        faults->ClearLog();
        Key(w, Qt::Key_Minus);
        EXPECT_EQ(Sent()[0], "QORN_SET_THRESHOLD(0)");
        Key(w, Qt::Key_F11);
    });
    ASSERT_TRUE(core::QueryDeviceStatus(main));
    EXPECT_EQ(Live().nThreshold, 0) << "OK keeps the threshold last sent";

    // ZEF at its maximum: only F4, which steps a tenth of a per cent.
    ReadyAt(true, 600);
    Open([&](VisualThresholdWindow& w) {
        EXPECT_EQ(Hint(w), "Change threshold 60.0 % with F4 (-)");
        EXPECT_FALSE(Enabled(w, 4));
        faults->ClearLog();
        Press(w, Qt::Key_F5);
        Press(w, Qt::Key_Plus);
        EXPECT_TRUE(Sent().empty());
        Key(w, Qt::Key_F4);
        EXPECT_EQ(Sent()[0], "QORN_SET_THRESHOLD_TENTHS(599)");
        EXPECT_EQ(Hint(w), "Change threshold 59.9 % with F4 (-) or F5 (+)");
        Key(w, Qt::Key_F11);
    });

    // A KIB threshold above the window's maximum: the maximum's hint, F5 does nothing, F4 steps from it.
    ReadyAt(false, 75);
    Open([&](VisualThresholdWindow& w) {
        EXPECT_EQ(Hint(w), "Change threshold 60 % with F4 (-)");
        faults->ClearLog();
        Press(w, Qt::Key_F5);
        EXPECT_TRUE(Sent().empty());
        Press(w, Qt::Key_F4);
        EXPECT_EQ(Sent()[0], "QORN_SET_THRESHOLD(74)");
        Key(w, Qt::Key_Escape);
    });
}

TEST_F(ThresholdWindowTest, EveryWayButOkSendsTheOldThresholdBack) {
    for (const Qt::Key close : {Qt::Key_F12, Qt::Key_Escape, Qt::Key_F11}) {
        SCOPED_TRACE(close);
        ReadyAt(true, 30);
        Open([&](VisualThresholdWindow& w) {
            Key(w, Qt::Key_F5);
            Key(w, Qt::Key_F5);
            faults->ClearLog();
            Key(w, close);
        });
        const std::vector<std::string> closing = Sent();
        const bool restored =
            std::find(closing.begin(), closing.end(), "QORN_SET_THRESHOLD_TENTHS(30)") != closing.end();
        EXPECT_EQ(restored, close != Qt::Key_F11);
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        EXPECT_EQ(S().main.tSpectrum.tMcaStateZef.nThreshold, close == Qt::Key_F11 ? 32 : 30);
    }
}

TEST_F(ThresholdWindowTest, AHeldButtonRepeatsUnsentAndSendsOnRelease) {
    ReadyAt(true, 0);
    Open([&](VisualThresholdWindow& w) {
        faults->ClearLog();
        Hold(w, 4);
        EXPECT_TRUE(w.bStepButtonHeld);
        EXPECT_TRUE(w.TimerButtons->isActive());
        EXPECT_EQ(w.TimerButtons->interval(), 200);
        for (int i = 0; i < 3; ++i) {
            w.TimerButtons_Timer();
        }
        EXPECT_EQ(w.TimerButtons->interval(), 50) << "after the first repetition, every 50 ms";
        EXPECT_EQ(w.nNewThreshold, 3);
        EXPECT_EQ(Hint(w), "Change threshold 0.3 % with F4 (-) or F5 (+)");
        EXPECT_TRUE(Sent().empty()) << "nothing is sent while the button is held";
        EXPECT_FALSE(w.TimerComm->isActive()) << "no poll while the button repeats";
        // The release sends what was reached; the click that follows sends one more step.
        Let(w, 4);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"QORN_SET_THRESHOLD_TENTHS(3)", kStart,
                                                    "QORN_SET_THRESHOLD_TENTHS(4)", kStart}));
        EXPECT_FALSE(w.bStepButtonHeld);
        EXPECT_FALSE(w.TimerButtons->isActive());
        EXPECT_TRUE(w.TimerComm->isActive());

        // A click without holding sends the unchanged value, then one step.
        faults->ClearLog();
        Click(w, 3);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"QORN_SET_THRESHOLD_TENTHS(4)", kStart,
                                                    "QORN_SET_THRESHOLD_TENTHS(3)", kStart}));
        Key(w, Qt::Key_F11);
    });

    // Holding up to the maximum stops the repetition there and sends it.
    ReadyAt(true, 598);
    Open([&](VisualThresholdWindow& w) {
        faults->ClearLog();
        Hold(w, 4);
        w.TimerButtons_Timer();
        EXPECT_TRUE(Sent().empty());
        w.TimerButtons_Timer();
        EXPECT_EQ(w.nNewThreshold, 600);
        EXPECT_FALSE(w.TimerButtons->isActive());
        EXPECT_EQ(Sent(), (std::vector<std::string>{"QORN_SET_THRESHOLD_TENTHS(600)", kStart}));
        EXPECT_FALSE(Enabled(w, 4));
        Key(w, Qt::Key_F11);
    });
}

TEST_F(ThresholdWindowTest, AutoRepeatKeyReleasesSendNothing) {
    ReadyAt(false, 10);
    Open([&](VisualThresholdWindow& w) {
        faults->ClearLog();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        for (int i = 0; i < 2; ++i) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&w, &release);
            QKeyEvent again(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(&w, &again);
        }
        // Three steps, each sent once; no release was real.
        EXPECT_EQ(Sent(),
                  (std::vector<std::string>{"QORN_SET_THRESHOLD(11)", kStart, "QORN_SET_THRESHOLD(12)",
                                            kStart, "QORN_SET_THRESHOLD(13)", kStart}));
        Release(w, Qt::Key_F5);
        EXPECT_EQ(Sent(6), (std::vector<std::string>{"QORN_SET_THRESHOLD(13)", kStart}));
        Key(w, Qt::Key_F11);
    });
}

TEST_F(ThresholdWindowTest, RaisingTheThresholdEmptiesTheLowChannelsAndLowersTheDeadTime) {
    ReadyAt(false, 3);
    const auto lowCounts = [](const VisualThresholdWindow& w) {
        // 4096 channels over 512 points: points below 150 hold channels below 1200.
        uint64_t sum = 0;
        for (int p = 20; p < 150; ++p) {
            sum += w.lPointCounts[static_cast<size_t>(p)];
        }
        return sum;
    };
    const auto deadTime = [](const VisualThresholdWindow& w) {
        QString text = w.LabelDeadTime[1]->text();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" %"))) << text.toStdString();
        return text.chopped(2).toDouble();
    };
    Open([&](VisualThresholdWindow& w) {
        EXPECT_EQ(w.LabelDeadTime[0]->text(), "dt = ");
        Tick(w);
        Tick(w);
        const uint64_t before = lowCounts(w);
        const double deadBefore = deadTime(w);
        EXPECT_GT(before, 0u);
        EXPECT_EQ(w.LabelDeadTime[1]->text(), DeadTimeText(Live().nDeadTimeRate));
        for (int i = 0; i < 27; ++i) {
            Key(w, Qt::Key_F5);
        }
        Tick(w);
        Tick(w);
        EXPECT_EQ(Live().nThreshold, 30);
        EXPECT_EQ(lowCounts(w), 0u) << "30 % of 4096 channels is channel 1229";
        EXPECT_LT(deadTime(w), deadBefore);
        Key(w, Qt::Key_F11);
    });
}

} // namespace
