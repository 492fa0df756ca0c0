#pragma once
// The two ways a spectrum file is read: a whole line, or an item (leading blanks dropped, ending at a comma
// or at the line end, so a line with commas yields several items). Both work on the raw Windows-1252 bytes;
// a line ends at CR LF, or at a lone CR or LF.
#include <cstddef>
#include <optional>
#include <string_view>

namespace spectrum_file {

class LineItemReader {
public:
    explicit LineItemReader(std::string_view text) : text_(text) {}

    [[nodiscard]] bool AtEnd() const { return pos_ >= text_.size(); }
    [[nodiscard]] std::size_t Position() const { return pos_; }

    // The rest of the current line without its line end; nullopt at the end of the file.
    std::optional<std::string_view> ReadLine();
    // The next item without its leading and trailing blanks; nullopt at the end of the file.
    std::optional<std::string_view> ReadItem();
    // Whether the last line or item read ran into the end of the file without a line end (or a comma): a file
    // cut short there, since every line ends with one.
    [[nodiscard]] bool LastWasCut() const { return cut_; }

private:
    void SkipLineEnd();

    std::string_view text_;
    std::size_t pos_ = 0;
    bool cut_ = false;
};

} // namespace spectrum_file
