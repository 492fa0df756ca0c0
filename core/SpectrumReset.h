#pragma once
// Shared routines for a change that invalidates the data or the view: clearing the spectra in memory and in
// the analyser, emptying the ROI tables, resetting the two views of the main diagram to the whole spectrum,
// taking a new channel count, and judging whether an MCS sweep lasts long enough to be read out before the
// next one ends.
#include <cstdint>

namespace core {

class OfflineHandler;

// What the read-out estimate needs to know of the link.
struct ReadoutLink {
    bool online = false;
    int16_t interfaceId = 0;
    bool usb = false;
    int32_t baudRate = 0;
    bool zef = true;
};

// Clears the spectra in memory and, online, the analyser's memory and time.
[[nodiscard]] bool ClearSpectra(OfflineHandler& window);
// Empties both ROI tables (or the MCS one) and, online, writes the tables into the analyser.
[[nodiscard]] bool ClearAllRois(OfflineHandler& window);
[[nodiscard]] bool ClearMcsRois(OfflineHandler& window);
// Both views of the main diagram show the whole spectra of the live setup, on the automatic scale.
void ResetDisplayRanges();
// A new channel count for the view: it shows the whole new spectrum, the data is cleared, and with it the
// energy calibration (amplitude spectrum) or the MCS ROIs. Nothing happens when the view has that count.
[[nodiscard]] bool SetMcaChannelCount(OfflineHandler& window, int16_t channels);
[[nodiscard]] bool SetMcsChannelCount(OfflineHandler& window, int16_t channels);
// Whether one MCS sweep lasts at least as long as its spectra take to read out over the present link.
[[nodiscard]] bool IsDwellTimeSufficient(int32_t dwellTime, int16_t adcChannels, int16_t mcsChannels,
                                         int16_t mcsInputType, bool rejected);

// Seconds to read one block of 32 values over the link.
double ReadBlockSeconds(const ReadoutLink& link);
// dwellTime: time per MCS channel in units of 100 us.
[[nodiscard]] bool IsDwellTimeSufficientOn(const ReadoutLink& link, int32_t dwellTime, int16_t adcChannels,
                                           int16_t mcsChannels, int16_t mcsInputType, bool rejected);

} // namespace core
