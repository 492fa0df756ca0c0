/*
 * Walks once through the text with a single position shared by ReadLine and ReadItem, so the two
 * can be mixed freely; the views returned point into the caller's buffer, which must outlive them.
 */
#include "spectrum_file/LineItemReader.h"

namespace spectrum_file {
namespace {
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

void LineItemReader::SkipLineEnd() {
    // CR LF counts as one line end, so no empty line appears between the two.
    if (pos_ < text_.size() && text_[pos_] == '\r')
        ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n')
        ++pos_;
}

std::optional<std::string_view> LineItemReader::ReadLine() {
    if (AtEnd())
        return std::nullopt;
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && !IsLineEnd(text_[pos_]))
        ++pos_;
    const std::string_view line = text_.substr(begin, pos_ - begin);
    // Must be set before SkipLineEnd, or a complete last line would also count as cut.
    cut_ = AtEnd();
    SkipLineEnd();
    return line;
}

std::optional<std::string_view> LineItemReader::ReadItem() {
    if (AtEnd())
        return std::nullopt;
    while (pos_ < text_.size() && IsBlank(text_[pos_]))
        ++pos_;
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_]))
        ++pos_;
    std::size_t end = pos_;
    while (end > begin && IsBlank(text_[end - 1]))
        --end;
    cut_ = AtEnd();
    if (pos_ < text_.size() && text_[pos_] == ',')
        ++pos_;
    else
        SkipLineEnd();
    return text_.substr(begin, end - begin);
}

} // namespace spectrum_file
