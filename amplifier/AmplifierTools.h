#pragma once
// The amplifier dialogs' tool windows that one dialog opens from another one's file: the composition root
// installs them, so each dialog is built and tested on its own. A dialog hides a tool's button while its
// opener is empty.
#include <cstdint>
#include <functional>

class QWidget;

namespace amplifier {

struct ToolWindows {
    // The pole-zero dialog, modal. zefClear is the ZEF amplifier dialog's bClear, which every slider change
    // after the one that loading causes sets; nullptr from the KIB's dialog.
    std::function<void(QWidget& owner, bool* zefClear)> ShowPzcWindow;
    // The preset-area dialog of the automatic pole-zero search (its F3), modal; edits the search's area
    // preset.
    std::function<void(QWidget& owner, uint32_t& lPzcPresetArea)> ShowPresetForPzcWindow;
};
ToolWindows& Tools();

} // namespace amplifier
