#pragma once
// A text box that tells the person's typing from the text the program puts in. Its typing rule and its
// typing limit act on what is typed, pasted or dropped only; a value the program sets (a stored setting, a
// number read from the analyser) is shown as it stands, never cut, filtered or changed in case.
//   auto* box = new EditBox(this);
//   box->SetTypingRule(new FileNameBeginValidator(box));
//   box->setMaxLength(8);          // for typing; a longer text set by the program shortens as edited
#include "setup_dialogs/CharacterRules.h"

#include <QLineEdit>

namespace setup_dialogs {

class EditBox : public QLineEdit {
public:
    explicit EditBox(QWidget* parent);

    // The rule for typed and pasted text, judging what each change brings in; the box takes it over.
    void SetTypingRule(TypingRule* rule);
    // Hides QLineEdit's limit, which would cut a text the program sets.
    void setMaxLength(int length);
    [[nodiscard]] int maxLength() const;
    // Entering the box selects its whole text, also by a click.
    void SetSelectOnEntry(bool select) { selectOnEntry_ = select; }

    // Whether the text changes now by the person's hand.
    [[nodiscard]] bool Typing() const { return typing_ > 0; }
    // The text before the person's present change.
    [[nodiscard]] const QString& TextBeforeTyping() const { return before_; }

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int typingLimit_ = 32767;
    bool selectOnEntry_ = false;
    int typing_ = 0;
    QString before_;
    TypingRule* rule_ = nullptr;
    friend class TypingGate;
};

} // namespace setup_dialogs
