#pragma once
// Builds the toolbar's 32 items (buttons and separators) and draws the pictures of its image list.
#include <QByteArray>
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

// The stored-layout bytes of a toolbar's present arrangement.
QByteArray ToolbarLayoutOf(const QToolBar& toolbar);

// Arranges a toolbar as a stored layout says: each button entry becomes the action `commandAction` gives for
// its key, each separator entry a separator. Entries that name nothing are skipped; a layout that names no
// button at all leaves the toolbar as it is.
void RestoreToolbarLayout(QToolBar& toolbar, const QByteArray& layout,
                          const std::function<QAction*(const QString& key)>& commandAction);

} // namespace core
