#include "calibration/EnergyBox.h"

#include "calibration/ECalRules.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace calibration {

namespace {

// Watches the combo box, which holds the focus and hands keys and focus to its line edit by direct calls,
// and the line edit too, for whatever reaches it by itself.
class EnergyBoxFilter : public QObject {
public:
    EnergyBoxFilter(QComboBox* combo, bool commaIsPoint)
        : QObject(combo), combo_(combo), box_(combo->lineEdit()), commaIsPoint_(commaIsPoint) {
        combo->installEventFilter(this);
        box_->installEventFilter(this);
        // A row picked from the list stands selected, so that the next key replaces it.
        connect(combo, &QComboBox::activated, box_,
                [box = box_] { QTimer::singleShot(0, box, &QLineEdit::selectAll); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            // Back from the box's own list (or a menu) without a pick, the typing goes on where it was.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                QTimer::singleShot(0, box_, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window or the box's own list taking the focus is no leaving of the box; the list,
            // once open, takes the focus by a plain request, so its being shown tells.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                !combo_->view()->isVisible()) {
                const QString repaired = EnergyText(float(ReadNumber(box_->text())));
                if (repaired != box_->text())
                    box_->setText(repaired);
            }
        } else if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (text.size() == 1 && text[0].isPrint())
                return Refuse(text[0]);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // True when the key is consumed here.
    bool Refuse(QChar typed) {
        const QChar c = commaIsPoint_ && typed == QLatin1Char(',') ? QLatin1Char('.') : typed;
        if (c == QLatin1Char('.')) {
            if (box_->text().contains(QLatin1Char('.')))
                return true;
            if (c != typed) {
                box_->insert(QStringLiteral("."));
                return true;
            }
            return false;
        }
        return !(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    }

    QComboBox* combo_;
    QLineEdit* box_;
    bool commaIsPoint_;
};

} // namespace

QComboBox* NewEnergyCombo(const QString& name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // No completion: with a picked row's text selected, it would take the next Return for itself, and OK
    // would need a second one.
    combo->setCompleter(nullptr);
    combo->lineEdit()->setAlignment(Qt::AlignRight);
    for (int row = 0; row < int(kReferenceLines.size()); ++row)
        combo->addItem(ReferenceLineText(row));
    return combo;
}

void FilterEnergyKeys(QComboBox* combo, bool commaIsPoint) {
    new EnergyBoxFilter(combo, commaIsPoint);
}

void SelectReferenceLine(QComboBox* combo, float energy) {
    combo->setCurrentIndex(ReferenceRowOf(energy));
    combo->setEditText(EnergyText(energy));
}

} // namespace calibration
