#pragma once
// Fixtures of the spectrum-file tests: the hand-made golden files, a way to edit a file block by block, and
// the read options of a ZEF or KIB with every open option on.
#include "spectrum_file/SpectrumFileContent.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "tests/support/QtPrinting.h"

#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spectrum_file_test {

// The bytes of a file in tests/data.
std::string Fixture(const char* name);

// A spectrum file as its blocks, each a key line and its value lines, in file order.
class BlockFile {
public:
    explicit BlockFile(std::string_view text);
    // Replaces the value lines of the block, or appends the block when the file has none.
    BlockFile& Set(const std::string& key, std::vector<std::string> lines);
    BlockFile& Remove(const std::string& key);
    // Puts the block right after the block `after`.
    BlockFile& InsertAfter(const std::string& after, const std::string& key, std::vector<std::string> lines);
    [[nodiscard]] const std::vector<std::string>& Lines(const std::string& key) const;
    [[nodiscard]] bool Has(const std::string& key) const;
    [[nodiscard]] std::string Text() const;
    // Each block's key line and value lines, in file order.
    [[nodiscard]] const std::vector<std::pair<std::string, std::vector<std::string>>>& Blocks() const {
        return blocks_;
    }

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> blocks_;
};

spectrum_file::ReadOptions AllOptions(bool zef);
spectrum_file::SpectrumFileContent Parse(std::string_view text, const spectrum_file::ReadOptions& options);

// The report texts as the reader builds them.
QString MissingText(const std::vector<const char*>& names);
QString FaultyText(const std::vector<const char*>& names);

} // namespace spectrum_file_test
