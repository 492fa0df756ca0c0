#pragma once
// Whether a window shows each of its controls whole, as a person sees it: the window with its frame lies on
// its screen, every visible child lies inside its parent and its window, no label, button or frame title has
// less room than its text needs, and a list has room for each of its entries. The parts that composite
// controls build for themselves (a list's scroll bars, a spin box's editor) are theirs.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include <string>
#include <vector>

namespace testing_support {

inline std::string WidgetName(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName();
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (const auto* box = qobject_cast<const QGroupBox*>(w))
        text = box->title();
    return (text.isEmpty() ? name : name + QStringLiteral(" \"") + text + QLatin1Char('"')).toStdString();
}

// The faults of the window as it stands now; empty when everything is shown whole.
inline std::vector<std::string> LayoutFaults(const QWidget& window) {
    std::vector<std::string> faults;
    if (window.isWindow() && window.isVisible() && window.screen()) {
        const QRect room = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        if (!room.contains(frame))
            faults.push_back("the window's frame " + std::to_string(frame.width()) + " x " +
                             std::to_string(frame.height()) + " at (" + std::to_string(frame.x()) + ", " +
                             std::to_string(frame.y()) + ") reaches out of the screen's " +
                             std::to_string(room.width()) + " x " + std::to_string(room.height()));
    }
    const auto ownedByComposite = [&window](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
            if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
                qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QTabBar*>(p))
                return true;
        }
        return false;
    };
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&window) || ownedByComposite(w))
            continue;
        const std::string name = WidgetName(w);
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (!window.rect().contains(inWindow))
            faults.push_back(name + " reaches out of the window");
        else if (const QWidget* parent = w->parentWidget(); parent && !parent->rect().contains(w->geometry()))
            faults.push_back(name + " reaches out of " + WidgetName(parent));
        const QFontMetrics metrics(w->font());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
                continue;
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            if (label->wordWrap()) {
                // Its own heightForWidth answers -1 for some labels (selectable ones): the lines are counted
                // as it breaks them.
                const int lines = metrics
                                      .boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                    Qt::TextWordWrap | Qt::TextShowMnemonic, label->text())
                                      .height();
                if (label->heightForWidth(label->width()) > label->height() || lines > room.height())
                    faults.push_back(name + " wraps to more lines than it has room for");
                continue;
            }
            const QSize needed = metrics.size(Qt::TextShowMnemonic, label->text());
            if (needed.width() > room.width() || metrics.height() > room.height())
                faults.push_back(name + " needs " + std::to_string(needed.width()) + " x " +
                                 std::to_string(needed.height()) + " and has " + std::to_string(room.width()) +
                                 " x " + std::to_string(room.height()));
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            int needed = metrics.size(Qt::TextShowMnemonic, button->text()).width();
            if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
                needed = button->sizeHint().width();
            else
                needed += 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin) / 2;
            if (needed > button->width())
                faults.push_back(name + " needs " + std::to_string(needed) + " pixels and has " +
                                 std::to_string(button->width()));
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            // Any entry may be the one shown: each needs the room of the box's text field, less the margins
            // its text keeps there (a line edit's in an editable box).
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.frame = combo->hasFrame();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo);
            const int room = field.width() - (combo->isEditable() ? 4 : 2);
            for (int i = 0; i < combo->count(); ++i)
                if (const int needed = metrics.horizontalAdvance(combo->itemText(i)); needed > room)
                    faults.push_back(name + " entry \"" + combo->itemText(i).toStdString() + "\" needs " +
                                     std::to_string(needed) + " pixels and has " + std::to_string(room));
        } else if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
            // A tab bar too narrow for its tabs scrolls them, or elides their texts.
            for (int t = 0; t < bar->count(); ++t)
                if (!bar->rect().contains(bar->tabRect(t)))
                    faults.push_back(name + " tab \"" + bar->tabText(t).toStdString() +
                                     "\" reaches out of its bar");
        } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            if (!box->title().isEmpty() &&
                metrics.size(Qt::TextShowMnemonic, box->title()).width() + 8 > box->width())
                faults.push_back(name + " has no room for its title");
        }
    }
    return faults;
}

// The pixels between the end of a plain, left-aligned label's text, as it paints it, and the left edge of
// `next`, the control to its right on its line: negative when the text reaches under it.
inline int RoomAfterText(const QLabel& label, const QWidget& next) {
    const QRect room = label.contentsRect().adjusted(label.margin(), 0, 0, 0);
    const int textEnd =
        room.left() + QFontMetrics(label.font()).size(Qt::TextShowMnemonic, label.text()).width();
    return next.mapTo(next.window(), QPoint(0, 0)).x() - label.mapTo(label.window(), QPoint(textEnd, 0)).x();
}

} // namespace testing_support
