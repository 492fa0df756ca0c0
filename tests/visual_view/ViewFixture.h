#pragma once
// The fixture of the setup spectrum view and the windows that carry it: a simulated analyser ready to
// measure, a window opened as its opener does and driven while it is shown, and the calls it sent.
#include "core/DeviceLink.h"
#include "core/UiSeams.h"
#include "display/Palette.h"
#include "platform/devlink/Devlink.h"
#include "tests/core/CoreDeviceFixture.h"
#include "visual_view/SetupSpectrumView.h"
#include "visual_view/ViewMath.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace visual_view_test {

using visual_view::SetupSpectrumView;
using visual_view::ViewKind;

class ViewFixture : public core_device_test::CoreDeviceTest {
protected:
    ~ViewFixture() override { core::InstallModalHandler({}); }

    // An analyser in MCA mode with its detector at its voltage and Cs-137 in front of it, a spectrum of
    // `channels` channels with LLD 20, and the view showing the whole spectrum.
    void Ready(core_device_test::Profile profile = devlink::sim::DefaultProfile(), int16_t channels = 4096) {
        display::SetColorLook(S().display);
        Connect(std::move(profile));
        core::AdoptModelOf(S().core.tConnectMcaState);
        const auto& p = Analyser().GetProfile();
        int16_t zero = 0;
        ASSERT_EQ(devlink::QORN_SET_MODE_MCA(), 0);
        ASSERT_EQ(devlink::QORN_SET_PZC_VALUE(int16_t(p.pzcOptimum), zero), 0);
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(int16_t(p.operatingVoltage), 0), 0);
        clock.Advance(60000);
        ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(channels, 20, int16_t(channels - 1)), 0);
        ASSERT_TRUE(core::QueryDeviceStatus(main));
        ShowWholeSpectrum(S().visual, channels);
        S().visual.nVisualScaleMode = 0;
        faults->ClearLog();
    }

    // Opens a window carrying the view; `drive` works it while it is shown.
    template <class View> static std::unique_ptr<View> Make(ViewKind kind) {
        if constexpr (std::is_constructible_v<View, ViewKind>) {
            return std::make_unique<View>(kind);
        } else {
            (void)kind;
            return std::make_unique<View>();
        }
    }
    template <class View> int RunAs(ViewKind kind, const std::function<void(View&)>& drive) {
        shown = 0;
        finished = 0;
        core::InstallModalHandler([&](QDialog& dialog) {
            ++shown;
            dialog.show();
            if (drive) {
                drive(static_cast<View&>(dialog));
            }
            return dialog.result();
        });
        auto view = Make<View>(kind);
        QObject::connect(view.get(), &QDialog::finished, [this] { ++finished; });
        const int result = view->ShowModal();
        core::InstallModalHandler({});
        return result;
    }
    int Run(ViewKind kind, const std::function<void(SetupSpectrumView&)>& drive) {
        return RunAs<SetupSpectrumView>(kind, drive);
    }

    void Tick(SetupSpectrumView& view) {
        clock.Advance(2000);
        view.TimerComm_Timer();
    }
    static void Key(SetupSpectrumView& view, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&view, key, mods);
    }
    static void Press(SetupSpectrumView& view, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyPress(&view, key, mods);
    }
    static void Release(SetupSpectrumView& view, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyRelease(&view, key, mods);
    }
    // A key typed while Shift is held down (QTest would press and release Shift around it).
    static void KeyWithShiftHeld(SetupSpectrumView& view, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier);
        QApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ShiftModifier);
        QApplication::sendEvent(&view, &release);
    }
    static void Click(SetupSpectrumView& view, int index) {
        QTest::mouseClick(view.CommandFunctionButton[static_cast<size_t>(index)], Qt::LeftButton);
    }

    // The calls that change the analyser, the start stamp written as "stamp".
    std::vector<std::string> Settings() const {
        std::vector<std::string> calls;
        for (const auto& entry : faults->Log()) {
            std::string text = entry.Text();
            if (text.rfind("QORN_QUERY", 0) == 0 || text.rfind("GET_", 0) == 0) {
                continue;
            }
            if (text.rfind("QORN_START_ACQUIRE(1, ", 0) == 0 && text != "QORN_START_ACQUIRE(1, 0)") {
                text = "QORN_START_ACQUIRE(1, stamp)";
            }
            calls.push_back(text);
        }
        return calls;
    }

    devlink::McaState& Live() { return S().main.tSpectrum.tMcaState; }
    int shown = 0;
    int finished = 0;
};

} // namespace visual_view_test
