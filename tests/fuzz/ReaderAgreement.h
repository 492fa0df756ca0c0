#pragma once
// What the quick readers and the full reader must share: wherever both take a data block of a file ("$DATA:",
// "$MCS_AMP_DATA:"), they hold the same counts, or a batch printout or a report table states other numbers
// than File > Open shows. The suite checks it over the fuzz corpora and the test files, the quick_readers
// fuzz target over every input.
#include "spectrum_file/QuickReader.h"
#include "spectrum_file/SpectrumFileContent.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "spectrum_file/SpectrumFileVars.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace reader_agreement {

// The first count on which the readers disagree, as "$DATA channel 12: quick 0, full 4000000000" (or the last
// channels, or the reader purpose); nothing when they agree.
inline std::optional<std::string> FirstDisagreement(std::string_view bytes) {
    using spectrum_file::QuickBlock;
    using spectrum_file::QuickFileContent;
    using spectrum_file::QuickReadPurpose;
    struct Block {
        const char* name;
        QuickBlock quick;
        uint32_t bit;
        std::size_t row;
    };
    const Block blocks[] = {{"$DATA", QuickBlock::Mcs, spectrum_file::kDataMcs, 0},
                            {"$MCS_AMP_DATA", QuickBlock::Amplitude, spectrum_file::kDataAmp, 1}};
    const auto took = [](const QuickFileContent& c, QuickBlock b) {
        return c.Met(b) && (c.lUnfinished & QuickFileContent::Bit(b)) == 0;
    };
    std::array<std::unique_ptr<QuickFileContent>, 2> quick;
    bool any = false;
    for (const auto purpose : {QuickReadPurpose::Print, QuickReadPurpose::Report}) {
        auto& c = quick[purpose == QuickReadPurpose::Print ? 0 : 1];
        c = std::make_unique<QuickFileContent>();
        spectrum_file::QuickReadBlocks(bytes, purpose, *c);
        for (const Block& b : blocks)
            any = any || took(*c, b.quick);
    }
    if (!any)
        return std::nullopt;

    // As File > Open reads it with every open option.
    spectrum_file::ReadOptions options;
    options.bReadData = options.bReadEnergyCalibration = options.bReadRois = options.bReadSetup = true;
    spectrum_file::SpectrumFileVars vars;
    const auto full = std::make_unique<spectrum_file::SpectrumFileContent>(
        spectrum_file::ParseSpectrumFile(bytes, options, vars));
    const auto fullTook = [&full](const Block& b) {
        const bool met = b.row == 0 ? (full->lDataToRead & b.bit) == 0 : full->bReadAmpData;
        return met && (full->lDataIncomplete & b.bit) == 0;
    };
    for (std::size_t k = 0; k < quick.size(); ++k) {
        const QuickFileContent& q = *quick[k];
        for (const Block& b : blocks) {
            if (!took(q, b.quick) || !fullTook(b))
                continue;
            const std::string where = std::string(b.name) + (k == 0 ? " (print reader)" : " (report reader)");
            const int last = q.nLastChannel[b.row];
            if (last != full->nReadLastChannel[b.row])
                return where + ": last channel quick " + std::to_string(last) + ", full " +
                       std::to_string(full->nReadLastChannel[b.row]);
            const auto fullRow = full->lReadData[static_cast<int>(b.row)];
            for (std::size_t ch = 0; ch <= static_cast<std::size_t>(last); ++ch)
                if (q.lRows[b.row][ch] != fullRow[ch])
                    return where + " channel " + std::to_string(ch) + ": quick " +
                           std::to_string(q.lRows[b.row][ch]) + ", full " + std::to_string(fullRow[ch]);
        }
    }
    return std::nullopt;
}

} // namespace reader_agreement
