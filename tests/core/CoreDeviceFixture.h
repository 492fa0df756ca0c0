#pragma once
// A simulated analyser behind the fault injector, a main window that records what the device routines ask of
// it, and a prompt window that records its texts.
#include "core/DeviceLink.h"
#include "core/Prompt.h"
#include "core/UserData.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/FaultInjector.h"
#include "platform/devlink/SimProfiles.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/support/SimFixture.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace core_device_test {

using devlink::Edition;
using devlink::Routine;
using devlink::sim::Profile;

// The main window as the device routines see it: it goes offline as the real one does (warning aside),
// closing the link.
struct RecordingMain final : core::MainWindowServices {
    int offline = 0;
    int statusbarUpdates = 0;
    int refreshes = 0;
    int focusTaken = 0;
    std::vector<bool> enabled;
    std::vector<bool> escapeGateAtRefresh;
    int escapeAtRefresh = 0; // Esc pressed during this refresh (1 = the first); 0: never

    void QORNOffline() override {
        ++offline;
        core::State().core.bMcaOnline = false;
        (void)devlink::COMM_CLOSE();
    }
    std::function<void()> duringStatusbar;
    void UpdateStatusbar() override {
        ++statusbarUpdates;
        if (duringStatusbar)
            duringStatusbar();
    }
    void SetInputEnabled(bool on) override { enabled.push_back(on); }
    void Refresh() override {
        ++refreshes;
        escapeGateAtRefresh.push_back(core::State().core.bWatchEscape);
        if (refreshes == escapeAtRefresh) {
            core::State().core.bWatchEscape = false;
        }
    }
    void TakeFocus() override { ++focusTaken; }
};

// A dialog handed to a shared routine: it only clears the online flag.
struct RecordingDialog final : core::OfflineHandler {
    int offline = 0;
    void QORNOffline() override {
        ++offline;
        core::State().core.bMcaOnline = false;
    }
};

struct RecordingTips final : core::TipHost {
    QStringList texts;
    int unloads = 0;
    void ShowText() override {
        texts << core::State().core.sTipText;
        core::State().core.TipShown = true;
    }
    void Unload() override {
        ++unloads;
        core::State().core.TipShown = false;
    }
};

class CoreDeviceTest : public devlink::testing::SimTest {
protected:
    RecordingMain main;
    RecordingTips tips;
    std::unique_ptr<devlink::FaultInjector> faults;
    std::optional<devlink::ScopedBackend> wrapped;

    CoreDeviceTest() {
        core::InstallMainWindow(&main);
        core::InstallTipHost(&tips);
        S().core.lCommTimeout = 1000;
    }
    ~CoreDeviceTest() override {
        wrapped.reset();
        faults.reset();
        core::InstallMainWindow(nullptr);
        core::InstallTipHost(nullptr);
    }

    // A fresh analyser of this profile behind the fault injector, the link still closed.
    void Plug(Profile profile) {
        wrapped.reset();
        faults.reset();
        UseFresh(std::move(profile));
        faults = std::make_unique<devlink::FaultInjector>(*backend);
        wrapped.emplace(*faults);
    }
    // The same with the link opened as at start-up; the log starts empty.
    void Connect(Profile profile) {
        Plug(std::move(profile));
        Reconnect();
    }
    void Reconnect() {
        if (backend->Connected() != nullptr) {
            (void)devlink::COMM_CLOSE();
        }
        core::OpenDeviceConnection(0, 0);
        ASSERT_TRUE(S().core.bMcaOnline);
        faults->ClearLog();
    }

    static void Word(int16_t index, int32_t value) {
        ASSERT_EQ(devlink::QORN_SET_USER_DATA(index, value), 0);
    }
    static void Tag(const char* tag) {
        Word(core::UserDataAppTag, qornfncs::AppNameToUserData(QString::fromLatin1(tag)));
    }
    int32_t AnalyserWord(int index) { return backend->Analyser(0).UserWord(index); }

    std::vector<std::string> Calls() const { return faults->Calls(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : faults->Log()) {
            names.emplace_back(devlink::RoutineName(entry.routine));
        }
        return names;
    }
    bool LinkClosed() { return backend->Connected() == nullptr; }
};

} // namespace core_device_test
