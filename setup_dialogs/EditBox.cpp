#include "setup_dialogs/EditBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace setup_dialogs {

// The box's validator: the typing rule and the limit for the person's changes, nothing for the program's.
class TypingGate : public QValidator {
public:
    explicit TypingGate(EditBox& box) : QValidator(&box), box_(box) {}

    State validate(QString& input, int& position) const override {
        if (!box_.Typing())
            return Acceptable;
        if (box_.rule_) {
            // The rule judges what the change brings in: what lies between the longest start before the
            // caret and the longest end after it that the change left as they were. Those may hold a text
            // the program put in, which the rule need not take.
            const QString& before = box_.before_;
            qsizetype head = 0;
            while (head < position && head < before.size() && input[head] == before[head])
                ++head;
            qsizetype tail = 0;
            while (tail < input.size() - position && tail < before.size() - head &&
                   input[input.size() - 1 - tail] == before[before.size() - 1 - tail])
                ++tail;
            const QString headText = input.left(head);
            const QString tailText = input.right(tail);
            QString brought = input.mid(head, input.size() - head - tail);
            int at = position - int(head);
            const bool bringsSome = !brought.isEmpty();
            if (box_.rule_->Judge(headText, brought, at, tailText) == Invalid)
                return Invalid;
            // Nothing of it taken: a refused key typed over a selection leaves the selection as it was.
            if (bringsSome && brought.isEmpty())
                return Invalid;
            input = headText + brought + tailText;
            position = int(head) + at;
        }
        // As QLineEdit's own limit does, the typed part is cut; a longer text set earlier may stay as long.
        const qsizetype allowed = std::max<qsizetype>(box_.typingLimit_, box_.before_.size());
        if (input.size() > allowed) {
            const qsizetype excess = std::min<qsizetype>(input.size() - allowed, position);
            input.remove(position - excess, excess);
            position -= int(excess);
            if (input.size() > allowed)
                return Invalid;
        }
        return Acceptable;
    }

private:
    EditBox& box_;
};

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {
    setValidator(new TypingGate(*this));
}

void EditBox::setMaxLength(int length) {
    typingLimit_ = length;
}

int EditBox::maxLength() const {
    return typingLimit_;
}

void EditBox::SetTypingRule(TypingRule* rule) {
    if (rule)
        rule->setParent(this);
    rule_ = rule;
}

bool EditBox::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease: // the selection pasted by the middle button
    case QEvent::ContextMenu: {
        if (typing_ == 0)
            before_ = text();
        ++typing_;
        QPointer<EditBox> self(this);
        const bool handled = QLineEdit::event(event);
        if (self)
            --typing_;
        return handled;
    }
    default:
        return QLineEdit::event(event);
    }
}

void EditBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (selectOnEntry_) {
        selectAll();
        // A click places the cursor after the focus has come; select again once it has.
        QTimer::singleShot(0, this, &QLineEdit::selectAll);
    }
}

void EditBox::contextMenuEvent(QContextMenuEvent* event) {
    // Run while the menu is open, so that its Paste counts as typing.
    QPointer<QMenu> menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->exec(event->globalPos());
    delete menu;
}

} // namespace setup_dialogs
