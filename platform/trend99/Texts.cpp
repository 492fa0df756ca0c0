#include "platform/trend99/Texts.h"

#include <charconv>

namespace trend99::detail {

std::string Fixed(double value, int decimals) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

std::string Signed(double value, int decimals) {
    const std::string text = Fixed(value, decimals);
    return text.front() == '-' ? text : "+" + text;
}

// The band's periods that no interval could test, and none when the grid spans the band. At most 41
// characters, which the rate notes leave with four-digit counts, and no comma, which would split the text
// where the spectrum file is read back by items.
std::string CoverageNote(const std::optional<Grid>& grid, double seconds) {
    if (!grid)
        return "period band not covered";
    const std::string longest = Fixed(seconds / grid->first, 1), shortest = Fixed(seconds / grid->last, 1);
    if (grid->longCut && grid->shortCut)
        return "only periods " + shortest + "-" + longest + " s tested";
    if (grid->longCut)
        return "periods above " + longest + " s not tested";
    if (grid->shortCut)
        return "periods below " + shortest + " s not tested";
    return {};
}

std::string Clip(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (text.size() > kTextRoom)
        text.resize(kTextRoom);
    return text;
}

std::string Share(int part, int whole) {
    return std::to_string(part) + " of " + std::to_string(whole);
}

std::string Of(int part, int whole) {
    return Share(part, whole) + " intervals";
}

} // namespace trend99::detail
