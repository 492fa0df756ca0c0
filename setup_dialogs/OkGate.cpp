/*
 * Keeps the set of raised error flags and sets the registered buttons from it whenever a flag is
 * reported or a button is added.
 */
#include "setup_dialogs/OkGate.h"

#include <QAbstractButton>

namespace setup_dialogs {

void OkGate::AddButton(QAbstractButton* button, std::function<bool()> condition) {
    buttons_.push_back({button, std::move(condition)});
    Update();
}

// The handler runs on every call, even when the flag already stood that way, so a handler that
// always calls SetError would recurse without end.
void OkGate::SetError(const QString& flag, bool raised) {
    if (raised)
        errors_.insert(flag);
    else
        errors_.remove(flag);
    Update();
    if (onChange_)
        onChange_();
}

void OkGate::Update() {
    for (const Gated& gated : buttons_)
        if (gated.button)
            gated.button->setEnabled(Valid() && (!gated.condition || gated.condition()));
}

} // namespace setup_dialogs
