/*
 * Gives the spectrum-file tests their input and their expected texts. A test can load a fixture,
 * take it apart into blocks, change some of them and join them again with Text(), whose result
 * goes into Parse together with the read options. Blocks keep their file order and may repeat a
 * key, in which case a lookup by key finds the first one. The two report builders assemble the
 * wording that a test compares with the reader's.
 */
#include "tests/spectrum_file/SpectrumFileTestSupport.h"

#include "spectrum_file/LineItemReader.h"
#include "spectrum_file/SpectrumFileVars.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace spectrum_file_test {

std::string Fixture(const char* name) {
    // VELTRA_TEST_DATA has to be a string literal set by the build, since it is joined with "/" at
    // compile time.
    QFile file(QStringLiteral(VELTRA_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing fixture ") + name);
    return file.readAll().toStdString();
}

BlockFile::BlockFile(std::string_view text) {
    spectrum_file::LineItemReader in(text);
    while (const auto line = in.ReadLine()) {
        // A line starting with '$' opens a block and the lines after it belong to that block until
        // the next such line. Lines before the first key are dropped.
        if (!line->empty() && (*line)[0] == '$')
            blocks_.emplace_back(std::string(*line), std::vector<std::string>{});
        else if (!blocks_.empty())
            blocks_.back().second.emplace_back(*line);
    }
}

BlockFile& BlockFile::Set(const std::string& key, std::vector<std::string> lines) {
    for (auto& block : blocks_)
        if (block.first == key) {
            block.second = std::move(lines);
            return *this;
        }
    blocks_.emplace_back(key, std::move(lines));
    return *this;
}

BlockFile& BlockFile::Remove(const std::string& key) {
    // Takes out each block with this key, whereas Set changes just the first; an unknown key is no
    // error.
    std::erase_if(blocks_, [&](const auto& block) { return block.first == key; });
    return *this;
}

BlockFile& BlockFile::InsertAfter(const std::string& after, const std::string& key,
                                  std::vector<std::string> lines) {
    const auto at =
        std::find_if(blocks_.begin(), blocks_.end(), [&](const auto& block) { return block.first == after; });
    if (at == blocks_.end())
        throw std::runtime_error("no block " + after);
    // at + 1 may be end(), which appends the block.
    blocks_.emplace(at + 1, key, std::move(lines));
    return *this;
}

const std::vector<std::string>& BlockFile::Lines(const std::string& key) const {
    for (const auto& block : blocks_)
        if (block.first == key)
            return block.second;
    throw std::runtime_error("no block " + key);
}

bool BlockFile::Has(const std::string& key) const {
    return std::any_of(blocks_.begin(), blocks_.end(), [&](const auto& block) { return block.first == key; });
}

std::string BlockFile::Text() const {
    std::string text;
    for (const auto& [key, lines] : blocks_) {
        text += key + "\r\n";
        for (const auto& line : lines)
            text += line + "\r\n";
    }
    return text;
}

spectrum_file::ReadOptions AllOptions(bool zef) {
    spectrum_file::ReadOptions options;
    options.bReadData = options.bReadEnergyCalibration = options.bReadRois = options.bReadSetup = true;
    options.bZef = zef;
    return options;
}

spectrum_file::SpectrumFileContent Parse(std::string_view text, const spectrum_file::ReadOptions& options) {
    // Fresh vars for each call keep one parse from carrying state into the next.
    spectrum_file::SpectrumFileVars vars;
    return spectrum_file::ParseSpectrumFile(text, options, vars);
}

QString MissingText(const std::vector<const char*>& names) {
    QString text = QStringLiteral("The following blocks are missing:\r\n\n");
    for (const char* name : names)
        text += QLatin1String(name) + QStringLiteral("\r\n");
    return text;
}

QString FaultyText(const std::vector<const char*>& names) {
    QString text =
        QStringLiteral("\nThe following blocks contain syntax errors\r\nor values are out of range:\r\n\n");
    for (const char* name : names)
        text += QLatin1String(name) + QStringLiteral("\r\n");
    return text;
}

} // namespace spectrum_file_test
