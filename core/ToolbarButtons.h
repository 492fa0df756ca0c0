#pragma once
// Builds the toolbar's 32 items (buttons and separators) and draws the pictures of its image list.
#include <QIcon>
#include <QList>
#include <functional>

class QAction;
class QToolBar;

namespace core {

// The 30 pictures of the toolbar image list, picture n at index n - 1.
QList<QIcon> ToolbarImages();

// Appends the 32 items to a toolbar that has none yet. Each button is the action keyed by the menu command's
// name: `commandAction` gives the window's own action for a key (so menu and button share it), or nullptr,
// and then the toolbar gets an action of its own with that name. The button shows its picture of `images` and
// gets its tool tip and description (status tip).
void BuildToolbarButtons(QToolBar& toolbar, const QList<QIcon>& images,
                         const std::function<QAction*(const QString& key)>& commandAction = {});

} // namespace core
