#pragma once
// The toolbar's 32 items (29 buttons keyed by their menu commands, 3 separators) and the stored layout: the
// binary value "Toolbar buttons" in "Display Appearance" under the plain title, shared by all instances. A
// layout is a run of little-endian 32-bit entries, left to right: 99 + item number for a button, -1 for a
// separator.
#include "core/CoreVars.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace core {

struct ToolbarItem {
    const char* key; // the menu command the button stands for; nullptr for a separator
    int picture;     // 1-based picture of the toolbar image list; 0 for a separator
    const char* toolTip;
    const char* description;
    int32_t layoutId; // -1 for a separator
};

inline constexpr int kToolbarItemCount = 32;
extern const std::array<ToolbarItem, kToolbarItemCount> kToolbarItems;

inline constexpr int32_t kSeparatorLayoutId = -1;

// The item that a layout entry names; nullopt for identifiers that name no item (a separator entry gives the
// first separator).
std::optional<ToolbarItem> ToolbarItemForLayoutId(int32_t layoutId);

// The entries of a stored layout (a trailing partial entry is ignored) and the bytes of a list of entries.
std::vector<int32_t> LayoutEntries(std::span<const uint8_t> bytes);
QByteArray LayoutBytes(const std::vector<int32_t>& entries);

using ToolbarLayoutBuffer = std::array<uint8_t, kToolbarLayoutBufferSize>;

// Fills byDefaultToolbarLayout with the 32 items in list order and sets lDefaultToolbarLayoutLength to 128.
void SetDefaultToolbarLayout();

// Reads the stored layout's bytes into the buffer. Without the section under the plain title nothing changes;
// otherwise length is the number of bytes read, 0 when the value is missing or longer than the buffer.
void ReadToolbarLayout(ToolbarLayoutBuffer& buffer, int32_t& length);

// Stores the first `length` bytes as the layout, replacing the old value; only when the section under the
// plain title already exists (it is never created here). A length beyond the buffer is cut to the buffer.
void WriteToolbarLayout(std::span<const uint8_t> buffer, int32_t length);

} // namespace core
