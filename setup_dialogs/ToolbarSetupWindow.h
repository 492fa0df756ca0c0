#pragma once
// Arranging a toolbar's buttons: the buttons not on the toolbar (and a separator, always offered) on the
// left, the toolbar's items in their order on the right. Add puts the highlighted available item before the
// highlighted toolbar item (at the end when none is highlighted), Remove takes an item off, Move Up and Move
// Down shift it, a double click adds or removes, Reset returns to the arrangement the dialog opened with.
// Closing, by Close, Esc or the close box, gives the toolbar the arrangement shown.
#include "setup_dialogs/SetupDialog.h"

#include <cstdint>
#include <vector>

class QListWidget;
class QToolBar;

namespace setup_dialogs {

class ToolbarSetupWindow : public SetupDialog {
    Q_OBJECT
public:
    ToolbarSetupWindow(QWidget* parent, QToolBar& toolbar, int helpContext);

    QListWidget* ListAvailable;
    QListWidget* ListCurrent;
    QPushButton* CommandAdd;
    QPushButton* CommandRemove;
    QPushButton* CommandUp;
    QPushButton* CommandDown;
    QPushButton* CommandReset;
    QPushButton* CommandClose;
    QPushButton* CommandHelp;

    // The arrangement shown, as layout entries.
    [[nodiscard]] const std::vector<int32_t>& Entries() const { return current_; }

protected:
    void Form_Unload() override;

private:
    void Fill(int currentRow);
    void CommandAdd_Click();
    void CommandRemove_Click();
    void Move(int step);
    void CommandReset_Click();
    void UpdateButtons();

    QToolBar& toolbar_;
    std::vector<int32_t> initial_;
    std::vector<int32_t> current_;
};

} // namespace setup_dialogs
