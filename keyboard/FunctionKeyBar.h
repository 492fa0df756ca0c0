#pragma once
// The function-key bar below the main diagram: twelve buttons F1 to F12 with a plain and a Ctrl row of
// labels. The main display builds and places the controls; the bar enables them by the mask, shows only the
// labels of enabled keys in the row in use, and hands clicks to the key dispatcher.
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace display {
class MainDisplay;
}

namespace keyboard {

class FunctionKeyBar : public QObject {
    Q_OBJECT
public:
    // Clicks on button i go to onClick(i).
    FunctionKeyBar(display::MainDisplay& display, std::function<void(int)> onClick);

    // Button i enabled exactly when bit i is set; the labels of the row in use shown under enabled buttons.
    void Apply(uint16_t mask, bool ctrlRow);
    [[nodiscard]] bool Enabled(int keyIndex) const;

private:
    std::array<QPushButton*, 12> buttons_{};
    std::array<QLabel*, 12> plain_{};
    std::array<QLabel*, 12> ctrl_{};
};

} // namespace keyboard
