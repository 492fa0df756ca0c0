#pragma once
// Controls placed in twips, as the windows of this subsystem lay them out.
#include "core/WindowPlacement.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <algorithm>

namespace extension_port {

inline void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(core::TwipsToPixels(left), core::TwipsToPixels(top), core::TwipsToPixels(width),
                   core::TwipsToPixels(height));
}

inline QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                         int width, bool right = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    Place(label, left, top, width, 255);
    if (right)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The width a drop-down list needs to show each of `entries` whole, its present width at least: the designed
// widths were measured for a smaller font than ours.
inline int ListWidthFor(const QComboBox& list, const QStringList& entries) {
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.frame = list.hasFrame();
    const QRect field =
        list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list);
    int longest = 0;
    for (const QString& entry : entries)
        longest = std::max(longest, list.fontMetrics().horizontalAdvance(entry));
    // The shown entry keeps a pixel from each side of its field.
    return std::max(list.width(), list.width() - field.width() + longest + 2);
}

} // namespace extension_port
