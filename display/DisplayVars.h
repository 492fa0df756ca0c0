#pragma once
// Shared variables of the main spectrum display: the presentation, the view state of the MCS view (index 0)
// and of the amplitude view (index 1), the additional trace's scale (index 2 of the scale arrays), the live
// points, and the palette. Everything starts at 0, as when the program starts; the settings loader sets the
// palette.
#include <array>
#include <cstdint>

namespace display {

inline constexpr int kDisplayColumns = 512;
inline constexpr int kMaxRoisPerView = 16;

struct DisplayVars {
    // Row of the spectrum table shown; bit 0 is the view (0 MCS, 1 amplitude spectrum).
    int16_t nPresentation = 0;

    std::array<int16_t, 2> nChannels{};
    std::array<int16_t, 2> nFirstChannel{};
    std::array<int16_t, 2> nLastChannel{};
    std::array<float, 2> fChannelsPerColumn{};
    std::array<int16_t, 2> nPixelsPerChannel{};
    std::array<int16_t, 2> nHalfPixelsPerChannel{};
    std::array<int16_t, 2> nLastColumn{};
    std::array<int16_t, 2> nCursorColumn{};

    // 0 linear auto, 1 linear manual, 2 log auto, 3 log manual, 4 linear between offset and top (MCS only).
    std::array<int16_t, 3> nScaleMode{};
    // Counts in the linear modes (2^31 and 4294967295 held as their unsigned bit patterns), decades in the
    // logarithmic ones.
    std::array<int32_t, 3> lFullScale{};
    std::array<int32_t, 3> lScaleOffset{};

    // The last live read of the presented view and of the additional detector; points beyond the view are 0.
    // Counts are unsigned, as in the spectrum table.
    std::array<uint32_t, kDisplayColumns> lLivePoints{};
    std::array<uint32_t, kDisplayColumns> lLiveAdditionalPoints{};

    bool bShowRejected = false; // the rejected counterpart is presented
    bool bSwapSpectra = false;  // ROI figures refer to the additional trace

    // Palette, colours as 0x00BBGGRR; the colour look is in force when lGraphColor[0] is 0x0000FF.
    // Graph, additional trace, bar overlap of the two. Element 0 starts as the red of the colour look, so
    // that settings saved before any look was built keep "colored".
    std::array<int32_t, 3> lGraphColor{0x0000FF, 0, 0};
    int32_t lBandColor = 0;
    std::array<int32_t, 2> lRoiColor{}; // main diagram, setup windows' diagrams
    int32_t lCursorColor = 0;
    int32_t lScaleColor = 0;
    int32_t lGraphType = 0; // 0 bars, 1 line, 2 pixels
};

} // namespace display
