/*
 * Connects the main display's function-key controls to one click callback and sets their state
 * from a bit mask. The display is the QObject parent, so the bar is destroyed with it. Enabled
 * reads back from the button what Apply last set.
 */
#include "keyboard/FunctionKeyBar.h"

#include "display/MainDisplay.h"
#include "keyboard/FunctionKeys.h"

#include <QLabel>
#include <QPushButton>

namespace keyboard {

FunctionKeyBar::FunctionKeyBar(display::MainDisplay& display, std::function<void(int)> onClick)
    : QObject(&display) {
    for (int i = 0; i < kFunctionKeys; ++i) {
        const auto k = static_cast<size_t>(i);
        buttons_[k] = display.CommandFunctionButton(i);
        plain_[k] = display.LabelFunctionButtons(i);
        ctrl_[k] = display.LabelFunctionButtonsControl(i);
        // The index and a copy of the callback are captured by value, since both outlive the
        // constructor's locals.
        connect(buttons_[k], &QPushButton::clicked, this, [onClick, i] { onClick(i); });
    }
}

void FunctionKeyBar::Apply(uint16_t mask, bool ctrlRow) {
    for (int i = 0; i < kFunctionKeys; ++i) {
        const auto k = static_cast<size_t>(i);
        const bool enabled = KeyEnabled(mask, i);
        buttons_[k]->setEnabled(enabled);
        plain_[k]->setVisible(!ctrlRow && enabled);
        ctrl_[k]->setVisible(ctrlRow && enabled);
    }
}

bool FunctionKeyBar::Enabled(int keyIndex) const {
    // The range test comes first, so a bad index never reaches the array.
    return keyIndex >= 0 && keyIndex < kFunctionKeys && buttons_[static_cast<size_t>(keyIndex)]->isEnabled();
}

} // namespace keyboard
