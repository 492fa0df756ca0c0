/*
 * Derives marking limits and table edits from a ROI table that it leaves as it was. An insert or
 * delete copies the table, shifts the limits and lists the matching word writes, so the caller
 * gets both or, when the edit is refused, neither. Both edits rely on the slots in use being
 * sorted and disjoint, and keep them so.
 */
#include "keyboard/RoiRules.h"

#include "platform/qornfncs/QornFncs.h"

#include <algorithm>

namespace keyboard {

int RoiTable::Used() const {
    return std::clamp<int>(count, 0, kRoiSlots);
}

int16_t MaxUld(int view, int16_t channels, bool kib) {
    const int32_t n = channels;
    // For 1024 channels this gives 991 in a KIB's amplitude view (1024 - 32 - 1) and 1023
    // otherwise.
    const int32_t uld = (view == 1 && kib) ? n - n / 32 - 1 : n - 1;
    return static_cast<int16_t>(std::clamp<int32_t>(uld, INT16_MIN, INT16_MAX));
}

int RoiSlotAt(const RoiTable& table, double channel) {
    for (int i = 0; i < table.Used(); ++i) {
        const RoiLimits& roi = table.limits[static_cast<size_t>(i)];
        if (roi.nBegin <= channel && channel <= roi.nEnd)
            return i;
    }
    return -1;
}

MarkingStart BeginMarking(const RoiTable& table, int16_t anchor, int16_t maxUld, bool amplitudeView,
                          int16_t oldLowerLimit, int16_t oldUpperLimit) {
    MarkingStart start{oldLowerLimit, oldUpperLimit, {}};
    const bool inside = RoiSlotAt(table, anchor) >= 0;
    if (!inside) {
        // The ROI may grow only inside the gap between its neighbours.
        start.lowerLimit = 0;
        start.upperLimit = maxUld;
        for (int i = 0; i < table.Used(); ++i) {
            const RoiLimits& roi = table.limits[static_cast<size_t>(i)];
            // A neighbour tightens a limit only when it is nearer than the one found so far. With
            // ROIs 100-200 and 400-500 and the anchor at 300, the marking may span 201 to 399.
            if (anchor < roi.nBegin && roi.nBegin < start.upperLimit)
                start.upperLimit = static_cast<int16_t>(roi.nBegin - 1);
            if (start.lowerLimit < roi.nEnd && roi.nEnd < anchor)
                start.lowerLimit = static_cast<int16_t>(roi.nEnd + 1);
        }
    }
    start.errors[0] = table.count >= kRoiSlots;
    start.errors[1] = amplitudeView && anchor > maxUld;
    start.errors[2] = inside;
    return start;
}

int FirstRefusal(const std::array<bool, 3>& errors) {
    for (int i = 0; i < 3; ++i) {
        if (errors[static_cast<size_t>(i)])
            return i;
    }
    return -1;
}

Refusal RefusalFor(int error) {
    static const char* const kReasons[3] = {"The maximum number of ROIs is already reached.",
                                            "The new ROI would exceed the maximum ULD.",
                                            "The new ROI would overlap an existing ROI."};
    // The -1 of FirstRefusal would be clamped to the first reason, so it has to be ruled out
    // before the call.
    const int i = std::clamp(error, 0, 2);
    return {QStringLiteral("Cannot set new ROI!\r\r") + QLatin1String(kReasons[i]), 11001 + i};
}

int16_t RoiWordBase(int view) {
    return static_cast<int16_t>(16 * ((view & 1) + 1));
}

namespace {
int32_t Packed(const RoiLimits& roi) {
    return qornfncs::IntegersToUserData(roi.nEnd, roi.nBegin);
}
int16_t Word(int16_t base, int slot) {
    return static_cast<int16_t>(base + slot);
}
} // namespace

bool MayInsertRoi(const RoiTable& table, RoiLimits roi, int16_t maxUld) {
    if (table.count < 0 || table.count >= kRoiSlots || roi.nBegin >= roi.nEnd || roi.nBegin < 0 ||
        roi.nEnd > maxUld)
        return false;
    for (int i = 0; i < table.Used(); ++i) {
        const RoiLimits& other = table.limits[static_cast<size_t>(i)];
        // Ends count as part of a ROI: 10-20 and 20-30 overlap, 10-20 and 21-30 do not.
        if (roi.nBegin <= other.nEnd && other.nBegin <= roi.nEnd)
            return false;
    }
    return true;
}

std::optional<RoiEdit> InsertRoi(const RoiTable& table, RoiLimits roi, int16_t base, int16_t maxUld) {
    if (!MayInsertRoi(table, roi, maxUld))
        return std::nullopt;
    const int n = table.Used();
    int slot = n;
    for (int i = 0; i < n; ++i) {
        if (table.limits[static_cast<size_t>(i)].nBegin > roi.nBegin) {
            slot = i;
            break;
        }
    }
    RoiEdit edit{table, {}};
    // With 15 ROIs in use the new one fills the table, and word base + 16 would lie outside it:
    // for the MCS view that is 32, the amplitude view's first word.
    if (n < kRoiSlots - 1)
        edit.writes.push_back({Word(base, n + 1), 0});
    // Going down from the top writes each ROI to its new slot before its old one is overwritten,
    // so the words keep every existing ROI while they are written one by one.
    for (int k = n; k > slot; --k) {
        edit.table.limits[static_cast<size_t>(k)] = table.limits[static_cast<size_t>(k - 1)];
        edit.writes.push_back({Word(base, k), Packed(edit.table.limits[static_cast<size_t>(k)])});
    }
    edit.table.limits[static_cast<size_t>(slot)] = roi;
    edit.writes.push_back({Word(base, slot), Packed(roi)});
    edit.table.count = static_cast<int16_t>(n + 1);
    return edit;
}

std::optional<RoiEdit> DeleteRoi(const RoiTable& table, int slot, int16_t base) {
    const int n = table.Used();
    if (slot < 0 || slot >= n)
        return std::nullopt;
    const int m = n - 1;
    RoiEdit edit{table, {}};
    // From the removed slot upwards, so that each later ROI stands in its new word before its old
    // one is overwritten or cleared.
    for (int j = slot; j < m; ++j) {
        edit.table.limits[static_cast<size_t>(j)] = table.limits[static_cast<size_t>(j + 1)];
        edit.writes.push_back({Word(base, j), Packed(edit.table.limits[static_cast<size_t>(j)])});
    }
    edit.writes.push_back({Word(base, m), 0});
    edit.table.count = static_cast<int16_t>(m);
    return edit;
}

} // namespace keyboard
