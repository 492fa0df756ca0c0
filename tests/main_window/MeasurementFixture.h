#pragma once
// A main window run against a simulated analyser on the manual clock, driven from its keyboard and its poll
// timer: the analyser set up beforehand, the program started, ticks of the timer, and the calls the
// analyser saw.
#include "core/InOutWindow.h"
#include "core/PathHelpers.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SetupSender.h"
#include "core/UiSeams.h"
#include "core/UserData.h"
#include "display/DisplayProcedures.h"
#include "display/MainDisplay.h"
#include "main_window/CommandLine.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/MainWindowAcquisition.h"
#include "main_window/MessageWindow.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/InspectionWindow.h"
#include "setup_dialogs/PreferencesWndw.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/SimFixture.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace measurement_test {

// The blocks of a spectrum file: key line to value lines.
inline std::map<QString, QStringList> Blocks(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::map<QString, QStringList> blocks;
    QString key;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1Char('$')))
            key = line;
        else if (!key.isEmpty())
            blocks[key].append(line);
    }
    return blocks;
}

using devlink::Routine;
using main_window::MainWindow;

class MeasurementTest : public devlink::testing::SimTest {
protected:
    void SetUp() override {
        savedParts = main_window::Later();
        main_window::Later().ShowInOutWindow = [this](QWidget&) {
            ++inOutWindows;
            if (duringInOutWindow)
                duringInOutWindow();
        };
        UseAnalyser(devlink::sim::DefaultProfile());
    }
    // A fresh analyser of this profile behind the fault injector.
    void UseAnalyser(devlink::sim::Profile profile) {
        installed.reset();
        injector.reset();
        UseFresh(std::move(profile));
        injector = std::make_unique<devlink::FaultInjector>(*backend);
        installed.reset();
        installed.emplace(*injector);
    }
    void TearDown() override {
        window.reset();
        main_window::Later() = savedParts;
        installed.reset();
    }

    // The analyser set up before the program starts: high voltage on, a spectrum of `adcChannels`
    // channels and an MCS sweep of `mcsChannels` channels of one second each.
    void PrepareAnalyser(int16_t adcChannels = 4096, int16_t mcsChannels = 60, int16_t volts = 750,
                         int16_t inhibitMode = 0) {
        Open();
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(volts, inhibitMode), 0);
        clock.Advance(60000);
        ASSERT_EQ(devlink::QORN_SET_ADC_RES_DISCR(adcChannels, 20, int16_t(adcChannels - 1)), 0);
        ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(mcsChannels), 0);
        ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(10000), 0);
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    }

    // The analyser set up for a series of `sweeps` sweeps (0 endless) of `channels` MCS channels of
    // `time100us` each, its high voltage up and last used with this program; `also` sets more while the link
    // is open. `serial` names the analyser for the program's start.
    void PrepareSeries(devlink::sim::Profile profile, int16_t channels, uint32_t time100us, uint16_t sweeps,
                       const std::function<void()>& also = {}) {
        profile.mainsPowered = true;
        profile.initialAppTag = QStringLiteral("VLTR"); // last used with this program
        profile.portCode = 258;                         // USB, where the program looks first
        profile.baudRate = 3000000;
        UseAnalyser(std::move(profile));
        Open();
        const bool zef = Analyser().GetProfile().IsZef();
        serial = Analyser().SerialNumber();
        ASSERT_EQ(devlink::QORN_SET_HIGH_VOLTAGES(750, 0), 0);
        clock.Advance(60000);
        ASSERT_EQ(devlink::QORN_SET_MCS_CHANNEL(channels), 0);
        if (zef)
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(time100us), 0);
        else
            ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNEL(uint16_t(time100us / 100)), 0);
        ASSERT_EQ(devlink::QORN_SET_REPEAT(sweeps), 0);
        if (also) {
            ASSERT_NO_FATAL_FAILURE(also());
        }
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    }
    // The program started on the analyser `serial` names, whichever it met last.
    void StartOn(uint16_t serialNumber) {
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Communication"), QStringLiteral("Mca number"),
                      QString::number(serialNumber));
        ASSERT_TRUE(store.Save());
        Start();
    }

    // The settings of an inspector who is not asked for inspection information at the start.
    static void StoreQuietStart(bool promptToSave = false) {
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        store.SetText(QStringLiteral("Save Options"), QStringLiteral("Prompt to save"),
                      promptToSave ? QStringLiteral("True") : QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
    }
    // Starts the program as an inspector would, without inspection prompting and with the hints on.
    void Start(bool promptToSave = false) {
        StoreQuietStart(promptToSave);
        window = std::make_unique<MainWindow>();
        ASSERT_TRUE(window->Form_Load(QString()));
        ASSERT_TRUE(S().core.bMcaOnline);
        ASSERT_TRUE(window->TimerComm->isActive());
        inOutWindows = 0; // the start dialog
        // The first poll reads the analyser's state into the live records.
        Tick();
        injector->ClearLog();
    }

    main_window::MainWindowAcquisition& Acq() { return window->Acquisition(); }
    // One tick of the poll timer, 2 s after the last.
    void Tick() {
        clock.Advance(2000);
        Acq().Procedures().TimerComm_Timer();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), key, modifiers);
    }
    std::vector<std::string> Calls(std::vector<Routine> only = {}) { return injector->Calls(only); }
    int Count(Routine routine) const { return injector->Count(routine); }
    QString Caption() const { return window->windowTitle(); }
    QString Tip() { return S().core.sTipText; }

    main_window::LaterParts savedParts;
    std::unique_ptr<devlink::FaultInjector> injector;
    uint16_t serial = 0; // of the analyser PrepareSeries set up
    std::unique_ptr<MainWindow> window;
    int inOutWindows = 0;
    std::function<void()> duringInOutWindow;
};

// The reads of one live drawing: 16 blocks of 32 display points.
inline std::vector<std::string> LiveReads(int firstChannel, int channelsPerPoint, int selector) {
    std::vector<std::string> reads;
    for (int p = 0; p < 512; p += 32) {
        reads.push_back("QORN_QUERY_SPECTRA_EX(" + std::to_string(firstChannel + p * channelsPerPoint) +
                        ", " + std::to_string(channelsPerPoint) + ", " + std::to_string(selector) + ")");
    }
    return reads;
}

// The reads of a full row, one channel a value.
inline std::vector<std::string> RowReads(int channels, int selector) {
    std::vector<std::string> reads;
    for (int f = 0; f < channels; f += 32)
        reads.push_back("QORN_QUERY_SPECTRA_EX(" + std::to_string(f) + ", 1, " + std::to_string(selector) +
                        ")");
    return reads;
}

} // namespace measurement_test
