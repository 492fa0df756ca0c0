#pragma once
// The numeric text box of the setup dialogs.
//   auto* box = new NumericBox(QStringLiteral("TextLLD"), this);   // digits only; {.decimals, .minus}
//   box->setMaxLength(5);          // for typing: a value the program sets is never cut
//   box->SetRange(0, 4094);        // checked on every change, typed or set by the program: red text when out
//   box->ReportTo(gate, QStringLiteral("LLD"));   // ... and the gate's flag "LLD" raised meanwhile
//   box->SetRepair([](const QString& t) { return t.isEmpty() ? QStringLiteral("0") : t; });  // on leaving
//   connect(box, &QLineEdit::textChanged, ...);   // the dialog's own handling runs after the range check
// Typed and pasted text is filtered: refused characters are dropped (a key or paste of nothing else leaves
// the box and its selection as they were), a "," becomes ".", one "." at most (a change bringing a second is
// dropped as a whole, and a typed "." while the text holds one, even in the selection it would replace), "-"
// only in front. Text the program sets is taken as it stands. The box selects its whole text when it gets the
// focus. Value() reads the number at the start of the text (0 for none), as the program reads it.
#include "setup_dialogs/EditBox.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace setup_dialogs {

class OkGate;

// What a numeric box takes besides digits.
struct NumericAccepts {
    bool decimals = false; // one "."
    bool minus = false;    // a leading "-"
};

class NumericBox : public EditBox {
    Q_OBJECT
public:
    using Accepts = NumericAccepts;

    NumericBox(const QString& name, QWidget* parent, Accepts accepts = {});

    // The permitted range; an empty bound does not limit. Checks the present text at once.
    void SetRange(std::optional<double> min, std::optional<double> max);
    void ReportTo(OkGate& gate, QString flag);
    // The text the box takes when the focus leaves it, from the text it has.
    void SetRepair(std::function<QString(const QString&)> repair) { repair_ = std::move(repair); }

    [[nodiscard]] double Value() const { return NumberOf(text()); }
    // The value rounded to a whole number, halves to even.
    [[nodiscard]] int32_t RoundedValue() const;
    [[nodiscard]] bool InRange() const { return inRange_; }

    // The number a text starts with: an optional "-", digits, an optional "." and digits; 0 when none.
    [[nodiscard]] static double NumberOf(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void CheckRange();

    std::optional<double> min_;
    std::optional<double> max_;
    OkGate* gate_ = nullptr;
    QString flag_;
    std::function<QString(const QString&)> repair_;
    bool inRange_ = true;
    bool decimals_ = false;
};

} // namespace setup_dialogs
