#pragma once
// The ROI rules of the main window, kept by every ROI editor: at most 16 ROIs a view, sorted by first
// channel, disjoint, first channel below last, every channel between 0 and the view's maximum ULD. The
// marking limits and refusals fixed at the Shift press, and the edits of a table with the user-data words
// that carry it into the analyser. Pure.
#include "core/SpectrumRecord.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace keyboard {

inline constexpr int kRoiSlots = 16;

using core::RoiLimits;

// One view's table: slots 0 to count - 1 are in use. Slots beyond the count may hold old limits.
struct RoiTable {
    std::array<RoiLimits, kRoiSlots> limits{};
    int16_t count = 0;
    bool operator==(const RoiTable&) const = default;
    // The count as far as it can be trusted: 0 to 16.
    [[nodiscard]] int Used() const;
};

// The highest channel a ROI of the view may reach: view 0 (MCS) and a ZEF's amplitude view channels - 1,
// a KIB's amplitude view channels - channels / 32 - 1.
[[nodiscard]] int16_t MaxUld(int view, int16_t channels, bool kib);

// The first slot whose ROI holds the channel (ends included), or -1.
[[nodiscard]] int RoiSlotAt(const RoiTable& table, double channel);

// What the Shift press fixes for a marking that begins at the anchor.
struct MarkingStart {
    int16_t lowerLimit = 0;
    int16_t upperLimit = 0;
    std::array<bool, 3> errors{}; // full view, above the maximum ULD, inside a ROI
    bool operator==(const MarkingStart&) const = default;
};
// Inside a ROI the limits keep the values they had (the marking is refused anyway).
[[nodiscard]] MarkingStart BeginMarking(const RoiTable& table, int16_t anchor, int16_t maxUld,
                                        bool amplitudeView, int16_t oldLowerLimit, int16_t oldUpperLimit);

// The refusal that the first arrow key or drag step of a marking shows: the first set error in the order
// full view, maximum ULD, overlap; -1 when none is set.
[[nodiscard]] int FirstRefusal(const std::array<bool, 3>& errors);
struct Refusal {
    QString text; // "Cannot set new ROI!", two carriage returns, the reason
    int helpContext = 0;
};
[[nodiscard]] Refusal RefusalFor(int error);

// A word written with QORN_SET_USER_DATA.
struct UserDataWrite {
    int16_t word = 0;
    int32_t value = 0;
    bool operator==(const UserDataWrite&) const = default;
};

// A table edit: the table it leads to and the words that carry it into the analyser, in their order.
struct RoiEdit {
    RoiTable table;
    std::vector<UserDataWrite> writes;
};

// First user-data word of a view's table: 16 for the MCS view, 32 for the amplitude view.
[[nodiscard]] int16_t RoiWordBase(int view);

// Whether a new ROI may join the table: room left, first below last, inside 0 .. maxUld, disjoint from
// every ROI in use.
[[nodiscard]] bool MayInsertRoi(const RoiTable& table, RoiLimits roi, int16_t maxUld);
// Inserts the ROI in its sorted place. The words: the end word after the new last slot (not for a 16th
// ROI), then from the highest moved slot down to the new one. None when the ROI may not join.
[[nodiscard]] std::optional<RoiEdit> InsertRoi(const RoiTable& table, RoiLimits roi, int16_t base,
                                               int16_t maxUld);
// Removes a slot in use; the later limits move up. The words: each moved slot from the removed one on, then
// the end word after the remaining ROIs. None for a slot not in use.
[[nodiscard]] std::optional<RoiEdit> DeleteRoi(const RoiTable& table, int slot, int16_t base);

} // namespace keyboard
