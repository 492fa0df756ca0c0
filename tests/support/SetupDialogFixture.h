#pragma once
// The running program with a simulated analyser behind the fault injector, for the setup dialogs and the
// main window's commands that open them. Each modal dialog the program opens is handed, shown, to the next
// operator the test queued with Operate; a dialog nobody expected fails the test.
#include "amplifier/AmplifierTools.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/UiSeams.h"
#include "main_window/LaterParts.h"
#include "main_window/MainWindow.h"
#include "main_window/SetupViewOpeners.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/VisualAdjustment.h"
#include "tests/support/SimFixture.h"
#include "tests/support/UserInput.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class SetupDialogTest : public devlink::testing::SimTest {
protected:
    void SetUp() override {
        savedParts = main_window::Later();
        main_window::Later().ShowInOutWindow = [this](QWidget&) { ++inOutWindows; };
        core::InstallModalHandler([this](QDialog& dialog) {
            if (operators.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            auto operate = std::move(operators.front());
            operators.pop_front();
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            operate(dialog);
            return dialog.result();
        });
    }
    void TearDown() override {
        EXPECT_TRUE(operators.empty()) << "a dialog the test expected was never shown";
        window.reset();
        core::InstallModalHandler(nullptr);
        main_window::Later() = savedParts;
        installed.reset();
    }

    // A fresh analyser behind the fault injector; `prepare` runs with the link open, before the program
    // starts.
    void Plug(devlink::sim::Profile profile, const std::function<void()>& prepare = {}) {
        UseFresh(std::move(profile));
        injector = std::make_unique<devlink::FaultInjector>(*backend);
        installed.reset();
        installed.emplace(*injector);
        if (prepare) {
            Open();
            prepare();
            ASSERT_EQ(devlink::COMM_CLOSE(), 0);
        }
    }
    // Starts the program without the inspection prompt; online when an analyser is plugged.
    void Start() {
        core::SettingsStore store(core::ApplicationName(1));
        store.SetText(QStringLiteral("Miscellaneous"), QStringLiteral("Prompt inspection information"),
                      QStringLiteral("False"));
        ASSERT_TRUE(store.Save());
        window = std::make_unique<main_window::MainWindow>();
        ASSERT_TRUE(window->Form_Load(QString()));
        inOutWindows = 0;
        if (injector)
            injector->ClearLog();
    }

    // An analyser last used with this program (its setup is taken over), prepared by `prepare`, and the
    // program started online with it.
    void StartLastUsed(
        devlink::sim::Profile profile, const std::function<void()>& prepare = [] {}) {
        profile.initialAppTag = QStringLiteral("VLTR");
        Plug(std::move(profile), prepare);
        Start();
        ASSERT_TRUE(core::State().core.bMcaOnline);
    }
    // The next modal dialog is handed to `operate`, which must find it of type D.
    template <class D> void Operate(std::function<void(D&)> operate) {
        operators.push_back([operate = std::move(operate)](QDialog& dialog) {
            auto* d = dynamic_cast<D*>(&dialog);
            if (!d) {
                ADD_FAILURE() << "another dialog: " << dialog.objectName().toStdString();
                dialog.done(QDialog::Rejected);
                return;
            }
            operate(*d);
        });
    }
    void Command(const char* name) { window->Command(QString::fromLatin1(name))->trigger(); }
    static void Click(QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Types into a box as a person does (UserInput.h): a click into it, then the keys.
    static void Type(QWidget* box, const QString& text) { TypeInto(*box, text); }
    // A text box's or label's text is red.
    static bool IsRed(const QWidget* w) {
        return w->palette().color(QPalette::Text) == QColor(Qt::red) ||
               w->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }
    // Lets the dialog's one-shot unload timer come; a dialog that never closes fails the test.
    static void AwaitUnload(QDialog& dialog) {
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 5000))
            << dialog.objectName().toStdString() << " did not close";
    }

    std::vector<std::string> Calls(std::vector<devlink::Routine> only = {}) { return injector->Calls(only); }
    int Count(devlink::Routine routine) const { return injector->Count(routine); }

    main_window::LaterParts savedParts;
    std::unique_ptr<devlink::FaultInjector> injector;
    std::unique_ptr<main_window::MainWindow> window;
    std::deque<std::function<void(QDialog&)>> operators;
    int inOutWindows = 0;
};

// With the tool windows the setup dialogs open (setup views, the pole-zero tools), as the program installs
// them.
class ToolWindowsTest : public SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        main_window::InstallSetupViewOpeners();
    }
    void TearDown() override {
        amplifier::Tools() = {};
        setup_dialogs::Visual() = {};
        zef_tools::InstallOscilloscopeViewer(nullptr);
        SetupDialogTest::TearDown();
    }
};

} // namespace testing_support
