// A full redraw of the main diagram: 16384 channels into 512 columns, bars, logarithmic scale, offscreen. The
// poll redraws every 2000 ms; the redraw should cost well below 1 % of that (20 ms).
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

// A gamma spectrum of 16384 channels: a falling continuum with a few peaks, up to some 10^5 counts.
void FillSpectrum(std::span<uint32_t> row) {
    for (size_t c = 0; c < row.size(); ++c) {
        const double x = static_cast<double>(c);
        double counts = 80000 * std::exp(-x / 1500) + 20;
        for (const double peak : {1200.0, 4100.0, 6620.0, 11730.0, 13320.0}) {
            const double z = (x - peak) / 12;
            counts += 50000 * std::exp(-z * z / 2);
        }
        row[c] = static_cast<uint32_t>(counts);
    }
}

struct Scene {
    core::ScopedProgramState state;
    std::unique_ptr<display::MainDisplay> display;

    Scene() {
        auto& s = core::State();
        display::StoreView(s.display, 1, display::WholeSpectrumView(16384));
        s.display.nPresentation = 1;
        s.display.nScaleMode[1] = 2;
        s.display.lGraphType = 0;
        display::SetColorLook(s.display);
        FillSpectrum(s.main.tSpectrum.lData[1]);
        s.main.tSpectrum.nRoiCount[1] = 2;
        s.main.tSpectrum.Roi[1][0] = {4000, 4200};
        s.main.tSpectrum.Roi[1][1] = {6500, 6750};
        display = std::make_unique<display::MainDisplay>();
        display->resize(512 + 116, 200 + 142); // a 512 x 200 diagram
        display->show();
        QCoreApplication::processEvents();
    }
};

void BM_FullDiagramRedraw(benchmark::State& st) {
    Scene scene;
    for (auto _ : st) {
        scene.display->ConvertGraph(display::GraphSource::SpectrumTable);
        scene.display->RefreshDiagram();
        benchmark::DoNotOptimize(scene.display->Diagram()->BackBuffer().constBits());
    }
}
BENCHMARK(BM_FullDiagramRedraw)->Unit(benchmark::kMicrosecond);

// Everything OrganizeSpectrumDisplay does: conversion, diagram, ticks, labels and captions.
void BM_OrganizeSpectrumDisplay(benchmark::State& st) {
    Scene scene;
    for (auto _ : st) {
        scene.display->OrganizeSpectrumDisplay();
        benchmark::DoNotOptimize(scene.display->Diagram()->BackBuffer().constBits());
    }
}
BENCHMARK(BM_OrganizeSpectrumDisplay)->Unit(benchmark::kMicrosecond);

// One cursor step by key in the main window: the columns the cursor leaves get their picture back, the
// cursor is drawn at its new place, the pointer is set and the cursor, ROI and counts labels and the ROI box
// are written. A held key repeats about every 30 ms; a step should cost well below 2 % of that (600 us).
// The full redraw of the same diagram is measured alongside.
struct CursorScene {
    core::ScopedProgramState state;
    std::unique_ptr<main_window::MainWindow> window;

    explicit CursorScene(int32_t graphType) {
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
    CursorScene scene(static_cast<int32_t>(st.range(0)));
    bool right = true;
    for (auto _ : st) {
        scene.Key(right ? Qt::Key_Right : Qt::Key_Left);
        right = !right;
        benchmark::DoNotOptimize(scene.window->Display()->Diagram()->BackBuffer().constBits());
    }
}
BENCHMARK(BM_CursorStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_FullRedrawOfTheSameDiagram(benchmark::State& st) {
    CursorScene scene(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        scene.window->Display()->RefreshDiagram();
        benchmark::DoNotOptimize(scene.window->Display()->Diagram()->BackBuffer().constBits());
    }
}
BENCHMARK(BM_FullRedrawOfTheSameDiagram)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
