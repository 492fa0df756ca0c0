/*
 * Filters what is typed or pasted into a line edit, then judges the text that results. Typed input
 * passes through NumericValidator::Judge, and the resulting textChanged signal runs CheckRange,
 * which reads the number with NumberOf, sets inRange_ and the text colour, and reports to the gate
 * if one is set. Text set by the program meets the range check alone. SetRange and ReportTo repeat
 * the check themselves, because neither changes the text and so no signal would come.
 */
#include "setup_dialogs/NumericBox.h"

#include "core/Rounding.h"
#include "setup_dialogs/OkGate.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QValidator>

namespace setup_dialogs {

namespace {

// Drops what the box does not take, so that a paste keeps its digits; a second "." refuses the change. A "-"
// is taken only where it begins the text.
class NumericValidator : public TypingRule {
public:
    NumericValidator(NumericBox::Accepts accepts, QObject* parent) : TypingRule(parent), accepts_(accepts) {}

    // Looks at the brought text character by character and uses head and tail only to see what the
    // box already holds. With decimals taken, "1,5" is kept as "1.5".
    State Judge(QStringView head, QString& brought, int& at, QStringView tail) const override {
        QString kept;
        kept.reserve(brought.size());
        int points = 0;
        for (qsizetype i = 0; i < brought.size(); ++i) {
            QChar c = brought[i];
            if (accepts_.decimals && c == QLatin1Char(','))
                c = QLatin1Char('.');
            const bool take = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                              (accepts_.decimals && c == QLatin1Char('.')) ||
                              (accepts_.minus && c == QLatin1Char('-') && head.isEmpty() && kept.isEmpty() &&
                               !tail.contains(QLatin1Char('-')));
            if (take) {
                kept.append(c);
                points += c == QLatin1Char('.') ? 1 : 0;
            } else if (i < at) {
                --at;
            }
        }
        // Only points that were kept are counted, so in a box without decimals "1.5" loses its
        // point and becomes "15" instead of being refused.
        if (points > 1 ||
            (points == 1 && (head.contains(QLatin1Char('.')) || tail.contains(QLatin1Char('.')))))
            return Invalid;
        brought = kept;
        return Acceptable;
    }

private:
    NumericBox::Accepts accepts_;
};

} // namespace

NumericBox::NumericBox(const QString& name, QWidget* parent, Accepts accepts)
    : EditBox(parent), decimals_(accepts.decimals) {
    setObjectName(name);
    setAlignment(Qt::AlignRight);
    SetTypingRule(new NumericValidator(accepts, this));
    // Qt runs slots in the order they were connected. Connecting here puts the check ahead of a
    // dialog's own slot, which then finds InRange() and the gate up to date.
    connect(this, &QLineEdit::textChanged, this, &NumericBox::CheckRange);
}

void NumericBox::SetRange(std::optional<double> min, std::optional<double> max) {
    min_ = min;
    max_ = max;
    CheckRange();
}

// The gate is kept by address, so it must outlive every later change of text or range.
void NumericBox::ReportTo(OkGate& gate, QString flag) {
    gate_ = &gate;
    flag_ = std::move(flag);
    CheckRange();
}

int32_t NumericBox::RoundedValue() const {
    return core::RoundToInt32(Value());
}

// Reading stops at the first character that does not fit: "-12.5 us" gives -12.5 and "1.2.3" gives
// 1.2. A lone "-" or "." does not convert and gives 0.
double NumericBox::NumberOf(const QString& text) {
    QString number;
    qsizetype i = 0;
    if (i < text.size() && text[i] == QLatin1Char('-'))
        number.append(text[i++]);
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number.append(c);
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            number.append(c);
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok); // QString::toDouble reads "." whatever the locale
    return ok ? value : 0.0;
}

void NumericBox::CheckRange() {
    const double value = Value();
    // Both bounds belong to the range. An empty box counts as 0, so it is out of range when the
    // minimum is 1.
    inRange_ = !(min_ && value < *min_) && !(max_ && value > *max_);
    QPalette colours = palette();
    // The normal colour comes from the application's palette, since the box's own may still hold
    // the red of the last check.
    colours.setColor(QPalette::Text,
                     inRange_ ? QApplication::palette(this).color(QPalette::Text) : QColor(Qt::red));
    setPalette(colours);
    // Comes last, because the gate may run a dialog's handler that asks InRange().
    if (gate_)
        gate_->SetError(flag_, !inRange_);
}

void NumericBox::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // text() still includes the selection, so a "." typed over a fully selected "1.5" is swallowed
    // here.
    if (decimals_ && (typed == QLatin1String(".") || typed == QLatin1String(",")) &&
        text().contains(QLatin1Char('.'))) {
        event->accept();
        return;
    }
    EditBox::keyPressEvent(event);
}

void NumericBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
    // A click places the cursor after the focus has come; select again once it has.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void NumericBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window (a message, a menu) taking the focus is no leaving of the box.
    if (repair_ && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::ActiveWindowFocusReason) {
        const QString repaired = repair_(text());
        // setText moves the cursor and clears the undo history, so it runs only when the repair
        // changed something.
        if (repaired != text())
            setText(repaired);
    }
}

} // namespace setup_dialogs
