#pragma once
// Controls placed in twips, as the windows of this subsystem lay them out.
#include "core/WindowPlacement.h"

#include <QLabel>
#include <QWidget>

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

} // namespace extension_port
