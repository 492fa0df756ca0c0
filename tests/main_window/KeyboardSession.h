#pragma once
// The running program driven from its keyboard as a person drives it (UserInput.h): offline, or on a
// simulated analyser set up as MeasurementTest sets it up.
#include "tests/main_window/MeasurementFixture.h"
#include "tests/support/UserInput.h"

#include <optional>

namespace measurement_test {

class KeyboardSessionTest : public MeasurementTest {
public:
    void TearDown() override {
        input.reset();
        MeasurementTest::TearDown();
    }
    // The program started with no analyser to be found.
    void StartOffline() {
        installed.reset();
        injector.reset();
        Use(std::vector<devlink::sim::Profile>{});
        StoreQuietStart();
        window = std::make_unique<MainWindow>();
        (void)window->Form_Load(QString());
        ASSERT_FALSE(S().core.bMcaOnline);
    }
    // The main window shown with the keyboard; from here on keys come as a person presses them.
    void Show() {
        window->show();
        QApplication::setActiveWindow(window.get());
        input.emplace();
    }
    // Here no window has the keyboard once a dialog has gone; a desktop gives it back to the main window.
    void KeyboardBack() {
        if (!QApplication::activeWindow() && !QApplication::activeModalWidget())
            QApplication::setActiveWindow(window.get());
    }
    // A key to the program.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        KeyboardBack();
        input->Key(key, modifiers);
    }

    std::optional<testing_support::UserInput> input;
};

} // namespace measurement_test
