#pragma once
// The main window's measurement and keyboard: the poll timer's tick, the measurement keys, the key dispatcher
// with its busy flag and queue, and the function-key bar, joined to the main window and its display.
#include "keyboard/CursorEditor.h"
#include "keyboard/FunctionKeyBar.h"
#include "keyboard/KeyDispatcher.h"
#include "keyboard/KeyEvents.h"
#include "main_window/Acquisition.h"

#include <functional>
#include <memory>

namespace main_window {

class MainWindow;

// Windows of later parts that the keys reach.
struct KeyboardWindows {
    std::function<void()> UnloadDebugWindow;
    std::function<void()> UnloadDiagnosticsWindow;
    std::function<void()> ShowDebugWindow;
    std::function<void()> FocusDebugWindow;
    // Cursor, ROI marking and vertical scale by Shift, the arrow keys and Delete.
    std::function<void(int16_t keyCode, int16_t shift)> NavigationKeyDown;
    std::function<void(int16_t keyCode, int16_t shift)> NavigationKeyUp;
};

class MainWindowAcquisition final : public AcquisitionHost,
                                    public keyboard::KeyboardHost,
                                    public keyboard::CursorEditorHost {
public:
    // Takes over the poll timer's tick, the display's hooks for the bar, the labels and the live read, the
    // prompt window's keys and the keys that reach the main window.
    explicit MainWindowAcquisition(MainWindow& window);
    ~MainWindowAcquisition() override;
    MainWindowAcquisition(const MainWindowAcquisition&) = delete;
    MainWindowAcquisition& operator=(const MainWindowAcquisition&) = delete;

    Acquisition& Procedures() { return acquisition_; }
    keyboard::KeyDispatcher& Keys() { return keys_; }
    keyboard::BusyGate& Gate() { return gate_; }
    MeasurementHooks& Hooks() { return acquisition_.Hooks(); }
    KeyboardWindows& Windows() { return windows_; }
    keyboard::CursorEditor& Cursor() { return *cursor_; }

    // AcquisitionHost
    void QORNOffline() override;
    void ConvertLiveGraph() override;
    void ConvertTableGraph() override;
    void RedrawDiagram() override;
    void RefreshDiagram() override;
    void DrawNewSpectrumPoints() override;
    void OrganizeSpectrumDisplay() override;
    void UpdateCaption() override;
    void ShowMeasurementLabels(const MeasurementLabelTexts& texts) override;
    void SetFunctionKeyBar() override;
    void SetToolbarAndMenu() override;
    void UpdateCursorInfo() override;
    void UpdateStatusbar() override;
    void OrganizeRoiTable(int16_t option) override;
    void ShowCycleLabels(const CycleLabelTexts& texts) override;
    [[nodiscard]] int PollInterval() const override;
    void SetPollInterval(int ms) override;
    void SetPollEnabled(bool enabled) override;
    void SetDiagramEnabled(bool enabled) override;
    void SetExitEnabled(bool enabled) override;
    void BringToFront() override;
    void FocusSpectrumDisplay() override;
    void Refresh() override;
    void SetBusyPointer(bool busy) override;
    void CmdFileSave_Click() override;

    // KeyboardHost
    [[nodiscard]] bool FunctionButtonEnabled(int keyIndex) const override;
    void RunKeyAction(keyboard::KeyAction action) override;
    void UnloadDebugWindow() override;
    void UnloadDiagnosticsWindow() override;
    void UnloadRoiTableWindow() override;
    [[nodiscard]] bool RoiInfoVisible() const override;
    void HideRoiInfo() override;
    void ShowDebugWindow() override;
    void FocusDebugWindow() override;
    void NavigationKeyDown(int16_t keyCode, int16_t shift) override;
    void NavigationKeyUp(int16_t keyCode, int16_t shift) override;

private:
    MainWindow& window_;
    keyboard::BusyGate gate_;
    Acquisition acquisition_;
    keyboard::KeyDispatcher keys_;
    KeyboardWindows windows_;
    keyboard::FunctionKeyBar* bar_ = nullptr;
    keyboard::MainKeyFilter* keyFilter_ = nullptr;
    keyboard::CursorEditor* cursor_ = nullptr;
    bool busyPointer_ = false;
};

} // namespace main_window
