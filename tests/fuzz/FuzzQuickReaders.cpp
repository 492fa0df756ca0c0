// The quick, silent readers of spectrum files that the batch printout and the report table run over whole
// directories: any file is taken or passed over, nothing of the program's state changes, what is taken
// stays inside the record's bounds, and a data block both they and the full reader take holds the same
// counts.
#include "core/ProgramState.h"
#include "core/SpectrumRecord.h"
#include "spectrum_file/QuickReader.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ReaderAgreement.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Each quick reader over the file, into a record as the batch printout's and the report table's.
void RunPrintReader(const QString& path, core::SpectrumRecord& target) {
    spectrum_file::PrintFileValues values;
    if (!spectrum_file::ReadSpectrumFileForPrint(path, target, values))
        return;
    for (int v = 0; v < 2; ++v) {
        fuzz::Check(values.nPrintChannels[size_t(v)] >= 0 &&
                        values.nPrintChannels[size_t(v)] <= core::kMaxChannels,
                    "a printed channel count beyond the record");
        fuzz::Check(target.nRoiCount[size_t(v)] >= 0 && target.nRoiCount[size_t(v)] <= core::kMaxRois,
                    "a ROI count beyond the table");
    }
    fuzz::Check(std::isfinite(values.dPrintDwellTime), "a dwell time that is no number");
}

void RunReportReader(const QString& path, core::SpectrumRecord& target) {
    spectrum_file::ReportFileValues values;
    if (!spectrum_file::ReadSpectrumFileForReport(path, target, values))
        return;
    for (int v = 0; v < 2; ++v) {
        fuzz::Check(values.nReportChannels[size_t(v)] >= 0 &&
                        values.nReportChannels[size_t(v)] <= core::kMaxChannels,
                    "a report channel count beyond the record");
        fuzz::Check(target.nRoiCount[size_t(v)] >= 0 && target.nRoiCount[size_t(v)] <= core::kMaxRois,
                    "a ROI count beyond the table");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The readers must leave the program state alone: one for the whole run, untouched from the start.
    const core::SpectrumRecord& spectrum = fuzz::ProcessState().main.tSpectrum;
    // Made once for the run: filling these afresh for every input cost more than reading it.
    static const core::SpectrumRecord kBlankRecord;
    static core::SpectrumRecord target;
    static const spectrum_file::QuickFileContent kBlank;
    static spectrum_file::QuickFileContent content;
    static const core::ChannelData kEmpty;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The whole-file readers run where the block pass finds the content usable: elsewhere they read the file
    // to the same pass and give up.
    std::array<bool, 2> usable{};
    for (const auto purpose :
         {spectrum_file::QuickReadPurpose::Print, spectrum_file::QuickReadPurpose::Report}) {
        content = kBlank;
        spectrum_file::QuickReadBlocks(bytes, purpose, content);
        for (int v = 0; v < 2; ++v) {
            fuzz::Check(content.nRoiCount[size_t(v)] >= 0 && content.nRoiCount[size_t(v)] <= core::kMaxRois,
                        "a ROI count beyond the table");
            fuzz::Check(content.nLastChannel[size_t(v)] < core::kMaxChannels,
                        "a last channel beyond the row");
        }
        if (spectrum_file::QuickContentUsable(content)) {
            usable[purpose == spectrum_file::QuickReadPurpose::Print ? 0 : 1] = true;
            (void)spectrum_file::CalibrationPointsInUse(content);
            for (int v = 0; v < 2; ++v)
                if (content.nLastChannel[size_t(v)] >= 0)
                    (void)spectrum_file::ChannelCountForLastChannel(content.nLastChannel[size_t(v)],
                                                                    core::kMaxChannels);
        }
    }
    if (usable[0] || usable[1]) {
        // Each input from the blank record, so that a saved crash reproduces alone; the copy reuses the rows.
        target = kBlankRecord;
        const QString path = fuzz::WriteFile(QStringLiteral("quick.spe"), bytes);
        if (usable[0])
            RunPrintReader(path, target);
        if (usable[1])
            RunReportReader(path, target);
    }
    fuzz::Check(spectrum.lData == kEmpty && spectrum.nRoiCount == decltype(spectrum.nRoiCount){} &&
                    spectrum.sRemark1.isEmpty() && spectrum.sRemark2.isEmpty(),
                "a quick reader changed the spectrum in memory");
    if (const auto disagreement = reader_agreement::FirstDisagreement(bytes)) {
        std::fprintf(stderr, "%s\n", disagreement->c_str());
        fuzz::Fail("the quick readers and the full reader hold other counts");
    }
    return 0;
}
