// One cursor step by key in the main window: the columns the cursor leaves get their picture back, the
// cursor is drawn at its new place, the pointer is set and the cursor, ROI and counts labels and the ROI box
// are written. A held key repeats about every 30 ms; a step should cost well below 2 % of that (600 us).
// The full redraw of the same diagram is measured alongside.
#include "core/ProgramState.h"
#include "display/MainDisplay.h"
#include "display/Palette.h"
#include "display/ViewArithmetic.h"
#include "main_window/MainWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Scene {
    core::ScopedProgramState state;
    std::unique_ptr<main_window::MainWindow> window;

    explicit Scene(int32_t graphType) {
        auto& s = core::State();
        window = std::make_unique<main_window::MainWindow>();
        window->show();
        QCoreApplication::processEvents();
        display::StoreView(s.display, 1, display::WholeSpectrumView(16384));
        s.display.nPresentation = 1;
        s.display.lGraphType = graphType;
        display::SetColorLook(s.display);
        auto row = s.main.tSpectrum.lData[1];
        for (size_t c = 0; c < row.size(); ++c) {
            const double x = static_cast<double>(c);
            const double z = (x - 4100) / 12;
            row[c] = static_cast<uint32_t>(80000 * std::exp(-x / 1500) + 20 + 50000 * std::exp(-z * z / 2));
        }
        s.main.tSpectrum.dRealTime = 300;
        s.main.tSpectrum.nRoiCount[1] = 2;
        s.main.tSpectrum.Roi[1][0] = {4000, 4200};
        s.main.tSpectrum.Roi[1][1] = {6500, 6750};
        s.display.nCursorColumn[1] = 128; // channel 4096, inside the first ROI
        window->Display()->Diagram()->resize(1024, 400);
        window->OrganizeSpectrumDisplay();
    }

    void Key(Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &release);
    }
};

void BM_CursorStep(benchmark::State& st) {
    Scene scene(static_cast<int32_t>(st.range(0)));
    bool right = true;
    for (auto _ : st) {
        scene.Key(right ? Qt::Key_Right : Qt::Key_Left);
        right = !right;
        benchmark::DoNotOptimize(scene.window->Display()->Diagram()->BackBuffer().constBits());
    }
}
BENCHMARK(BM_CursorStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_FullRedrawOfTheSameDiagram(benchmark::State& st) {
    Scene scene(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        scene.window->Display()->RefreshDiagram();
        benchmark::DoNotOptimize(scene.window->Display()->Diagram()->BackBuffer().constBits());
    }
}
BENCHMARK(BM_FullRedrawOfTheSameDiagram)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

// Widgets need the application object for the whole run, and it must go before the program ends.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
