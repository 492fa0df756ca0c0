#pragma once
// A reference line picked from an energy box's list as a person picks it: with the box focused, Alt+Down
// opens the list, the arrows walk to the row and Return takes it; or a click on the box's arrow opens the
// list and a click on the row takes it.
#include "tests/support/UserInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

namespace calibration_test {

inline void OpenListByKeys(testing_support::UserInput& input, QComboBox& box) {
    ASSERT_TRUE(box.hasFocus()) << box.objectName().toStdString();
    input.Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(box.view()->isVisible()) << "Alt+Down opens the list";
}

inline void PickByKeys(testing_support::UserInput& input, QComboBox& box, int row) {
    OpenListByKeys(input, box);
    const int from = box.view()->currentIndex().row();
    for (int i = from; i < row; ++i)
        input.Key(Qt::Key_Down);
    for (int i = from; i > row; --i)
        input.Key(Qt::Key_Up);
    input.Key(Qt::Key_Return);
    ASSERT_FALSE(box.view()->isVisible()) << "Return takes the row";
    // What the box does when the focus comes back (a selection a moment later) comes before the next key.
    QCoreApplication::processEvents();
}

inline void PickByMouse(testing_support::UserInput& input, QComboBox& box, int row) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    option.subControls = QStyle::SC_All;
    const QPoint arrow =
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &box).center();
    input.Click(box, arrow);
    QAbstractItemView* list = box.view();
    ASSERT_TRUE(list->isVisible()) << "a click on the arrow opens the list";
    const QPoint at = list->visualRect(box.model()->index(row, 0)).center();
    // The hand moves from the arrow down to the row before it clicks.
    input.MouseMove(*list->viewport(), at - QPoint(0, 20));
    input.MouseMove(*list->viewport(), at);
    input.Click(*list->viewport(), at);
    ASSERT_FALSE(list->isVisible()) << "a click on a row takes it";
    QCoreApplication::processEvents();
}

} // namespace calibration_test
