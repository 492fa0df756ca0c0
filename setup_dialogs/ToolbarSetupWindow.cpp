/*
 * Lets the user rearrange a toolbar on a copy of its layout and applies the copy when the dialog
 * closes. The constructor reads the toolbar's layout into initial_ and current_; each edit changes
 * current_ and then calls Fill, which rebuilds both lists from it, so the lists never hold an
 * arrangement of their own. A row of ListCurrent is therefore also an index into current_. The
 * toolbar itself is touched only in Form_Unload, which the base runs for each way of closing.
 */
#include "setup_dialogs/ToolbarSetupWindow.h"

#include "core/ToolbarButtons.h"
#include "core/ToolbarLayout.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace setup_dialogs {

namespace {

const QString kSeparatorText = QStringLiteral("Separator");

// The layout id travels in the entry's UserRole data, from which Add reads it back. An id that is
// unknown or has no key is shown as a separator.
QListWidgetItem* ItemFor(int32_t id, const QList<QIcon>& images) {
    const std::optional<core::ToolbarItem> item = core::ToolbarItemForLayoutId(id);
    auto* entry = new QListWidgetItem;
    entry->setData(Qt::UserRole, id);
    if (item && item->key) {
        entry->setText(QString::fromLatin1(item->toolTip));
        // Pictures are numbered from 1, so picture 3 is images[2]; a number outside the list
        // leaves the entry without an icon.
        if (item->picture >= 1 && item->picture <= images.size())
            entry->setIcon(images[item->picture - 1]);
    } else {
        entry->setText(kSeparatorText);
    }
    return entry;
}

bool IsButton(int32_t id) {
    const std::optional<core::ToolbarItem> item = core::ToolbarItemForLayoutId(id);
    return item && item->key;
}

} // namespace

ToolbarSetupWindow::ToolbarSetupWindow(QWidget* parent, QToolBar& toolbar, int helpContext)
    : SetupDialog(parent, QStringLiteral("ToolbarSetupWindow"), QStringLiteral("Customize Toolbar"),
                  helpContext),
      toolbar_(toolbar) {
    // Kept in a local because LayoutEntries is handed only a view of these bytes, which must
    // outlive the call.
    const QByteArray layout = core::ToolbarLayoutOf(toolbar);
    initial_ = core::LayoutEntries(
        {reinterpret_cast<const uint8_t*>(layout.constData()), static_cast<size_t>(layout.size())});
    current_ = initial_;

    ListAvailable = new QListWidget(this);
    ListAvailable->setObjectName(QStringLiteral("ListAvailable"));
    ListCurrent = new QListWidget(this);
    ListCurrent->setObjectName(QStringLiteral("ListCurrent"));
    for (QListWidget* list : {ListAvailable, ListCurrent})
        list->setMinimumSize(220, 300);
    CommandAdd = NamedButton(QStringLiteral("CommandAdd"), QStringLiteral("Add ->"));
    CommandRemove = NamedButton(QStringLiteral("CommandRemove"), QStringLiteral("<- Remove"));
    CommandUp = NamedButton(QStringLiteral("CommandUp"), QStringLiteral("Move Up"));
    CommandDown = NamedButton(QStringLiteral("CommandDown"), QStringLiteral("Move Down"));
    CommandReset = NamedButton(QStringLiteral("CommandReset"), QStringLiteral("Reset"));
    CommandClose = NamedButton(QStringLiteral("CommandClose"), QStringLiteral("Close"));
    CommandHelp = NamedButton(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    // Close takes the OK role and there is no Cancel button, so the base never refuses Esc or the
    // close box, and both apply the arrangement as Close does.
    UseButtons(CommandClose, nullptr, CommandHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Available toolbar buttons:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Toolbar buttons:"), this), 0, 2);
    grid->addWidget(ListAvailable, 1, 0);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(CommandAdd);
    middle->addWidget(CommandRemove);
    middle->addStretch();
    grid->addLayout(middle, 1, 1);
    grid->addWidget(ListCurrent, 1, 2);
    auto* right = new QVBoxLayout;
    for (QPushButton* button : {CommandClose, CommandReset, CommandHelp})
        right->addWidget(button);
    right->addStretch();
    right->addWidget(CommandUp);
    right->addWidget(CommandDown);
    grid->addLayout(right, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(CommandAdd, &QPushButton::clicked, this, &ToolbarSetupWindow::CommandAdd_Click);
    connect(CommandRemove, &QPushButton::clicked, this, &ToolbarSetupWindow::CommandRemove_Click);
    connect(CommandUp, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(CommandDown, &QPushButton::clicked, this, [this] { Move(1); });
    connect(CommandReset, &QPushButton::clicked, this, &ToolbarSetupWindow::CommandReset_Click);
    connect(CommandClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ListAvailable, &QListWidget::itemDoubleClicked, this, &ToolbarSetupWindow::CommandAdd_Click);
    connect(ListCurrent, &QListWidget::itemDoubleClicked, this, &ToolbarSetupWindow::CommandRemove_Click);
    connect(ListAvailable, &QListWidget::currentRowChanged, this, &ToolbarSetupWindow::UpdateButtons);
    connect(ListCurrent, &QListWidget::currentRowChanged, this, &ToolbarSetupWindow::UpdateButtons);
    // Nothing is highlighted in the toolbar list at first, so the first Add appends to the end.
    Fill(-1);
}

void ToolbarSetupWindow::Fill(int currentRow) {
    const QList<QIcon> images = core::ToolbarImages();
    // Read before clear(), which would lose the highlighted row.
    const int availableRow = ListAvailable->currentRow();
    ListAvailable->clear();
    ListCurrent->clear();
    ListAvailable->addItem(ItemFor(core::kSeparatorLayoutId, images));
    // A button already in current_ is not offered again, so it can be on the toolbar once only;
    // separators may repeat.
    for (const core::ToolbarItem& item : core::kToolbarItems)
        if (item.key && std::find(current_.begin(), current_.end(), item.layoutId) == current_.end())
            ListAvailable->addItem(ItemFor(item.layoutId, images));
    for (const int32_t id : current_)
        ListCurrent->addItem(ItemFor(id, images));
    // When the last available entry was taken, the highlight moves to the new last one: row 4 of 5
    // becomes row 3 of 4. A row of -1 stays -1, no highlight.
    ListAvailable->setCurrentRow(std::min(availableRow, ListAvailable->count() - 1));
    ListCurrent->setCurrentRow(currentRow);
    UpdateButtons();
}

void ToolbarSetupWindow::UpdateButtons() {
    const int row = ListCurrent->currentRow();
    CommandAdd->setEnabled(ListAvailable->currentRow() >= 0);
    CommandRemove->setEnabled(row >= 0);
    CommandUp->setEnabled(row > 0);
    // Without the test for row >= 0, no highlight (-1) would pass as 0 < count and enable the
    // button.
    CommandDown->setEnabled(row >= 0 && row + 1 < ListCurrent->count());
}

void ToolbarSetupWindow::CommandAdd_Click() {
    const QListWidgetItem* chosen = ListAvailable->currentItem();
    if (!chosen)
        return;
    const int32_t id = chosen->data(Qt::UserRole).toInt();
    const int row = ListCurrent->currentRow();
    // With row 2 highlighted the new item becomes row 2 and the old one row 3. Fill then
    // highlights the new item, so a further Add goes before it, even if the first one was
    // appended.
    const auto at = row < 0 ? current_.size() : static_cast<size_t>(row);
    current_.insert(current_.begin() + static_cast<std::ptrdiff_t>(at), id);
    Fill(static_cast<int>(at));
}

void ToolbarSetupWindow::CommandRemove_Click() {
    const int row = ListCurrent->currentRow();
    if (row < 0)
        return;
    current_.erase(current_.begin() + row);
    // The highlight stays on the same row, now the following item, so repeated Remove clears items
    // downwards. Removing row 4 of 5 gives min(4, 3) = 3; removing the only item gives -1.
    Fill(std::min(row, static_cast<int>(current_.size()) - 1));
}

void ToolbarSetupWindow::Move(int step) {
    const int row = ListCurrent->currentRow();
    const int to = row + step;
    // The row needs its own test: with no highlight, a step of 1 would give the valid target 0
    // from row -1.
    if (row < 0 || to < 0 || to >= static_cast<int>(current_.size()))
        return;
    std::swap(current_[static_cast<size_t>(row)], current_[static_cast<size_t>(to)]);
    Fill(to);
}

void ToolbarSetupWindow::CommandReset_Click() {
    // Restores the copy only; the toolbar follows when the dialog closes.
    current_ = initial_;
    Fill(-1);
}

void ToolbarSetupWindow::Form_Unload() {
    // A toolbar is never left without a button: an arrangement that has none keeps the toolbar as it was.
    if (std::none_of(current_.begin(), current_.end(), IsButton))
        return;
    // Turns a key of the layout back into the toolbar's action of that object name. Only direct
    // children are searched, so an action owned by another object is not found.
    core::RestoreToolbarLayout(toolbar_, core::LayoutBytes(current_), [this](const QString& key) {
        return toolbar_.findChild<QAction*>(key, Qt::FindDirectChildrenOnly);
    });
}

} // namespace setup_dialogs
