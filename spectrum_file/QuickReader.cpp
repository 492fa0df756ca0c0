/*
 * Reads a spectrum file in one pass, checks it as a whole and copies the needed parts into a
 * spectrum record for the printout or the report table. ReadUsableContent loads the bytes, and
 * QuickSession walks them from key line to key line, filling a QuickFileContent and marking the
 * blocks met and left unfinished. A failed block may leave part of its values behind, so
 * QuickContentUsable has to pass before a value is used. The two exported readers then settle
 * channel counts, ROIs and calibration; they touch the target record only after their last check.
 */
#include "spectrum_file/QuickReader.h"

#include "core/Cp1252.h"
#include "core/EnergyCalibration.h"
#include "core/TextHelpers.h"
#include "platform/qornfncs/QornFncs.h"
#include "spectrum_file/FileHelpers.h"
#include "spectrum_file/LineItemReader.h"
#include "spectrum_file/NumberText.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace spectrum_file {
namespace {

// Finds the part anywhere in the text, so a key counts even when other characters stand before it
// on its line.
bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

struct KeyOf {
    QuickBlock block;
    std::string_view key;
    bool report; // the report table's reader takes it too
};
// The "$" and ":" belong to the keys and keep similar ones apart: "$DATA:" is not found in
// "$MCS_AMP_DATA:", nor "$ENER_DATA:" in "$ENER_DATA_X:". A new block needs an enumerator, a row
// here and a higher kQuickBlocks; a row left out would be zero-filled and stand for Remark a
// second time.
const KeyOf kKeys[kQuickBlocks] = {
    {QuickBlock::Remark, "$SPEC_REM:", false},
    {QuickBlock::Date, "$DATE_MEA:", false},
    {QuickBlock::MeasTime, "$MEAS_TIM:", true},
    {QuickBlock::Mcs, "$DATA:", true},
    {QuickBlock::Amplitude, "$MCS_AMP_DATA:", true},
    {QuickBlock::McsRoi, "$ROI:", true},
    {QuickBlock::AmpRoi, "$MCS_AMP_ROI:", true},
    {QuickBlock::EnerFit, "$ENER_FIT:", true},
    {QuickBlock::EnerData, "$ENER_DATA:", true},
    {QuickBlock::EnerDataX, "$ENER_DATA_X:", true},
    {QuickBlock::Adc, "$ADC:", true},
    {QuickBlock::McsChannels, "$MCS_CHANNELS:", true},
    {QuickBlock::McsInput, "$MCS_INPUT:", false},
    {QuickBlock::McsTime, "$MCS_TIME:", false},
    {QuickBlock::Mode, "$MODE:", true},
};

// Two numbers on one line: the first up to the first blank, the second from that blank on.
std::optional<std::pair<double, double>> TwoNumbers(std::string_view text) {
    // A text without a blank fails, but one with nothing after the blank does not: "12 " gives 12
    // and 0, because LeadingNumber reads a text without a number as 0.
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const auto a = LeadingNumber(text.substr(0, blank + 1));
    const auto b = LeadingNumber(text.substr(blank));
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}
// Each number is rounded by itself, halves to even: "2.5 3.5" gives 2 and 4. If either lies
// outside the 16-bit range, as in "0 40000", the pair fails.
std::optional<std::pair<int16_t, int16_t>> TwoInt16(std::string_view text) {
    const auto n = TwoNumbers(text);
    if (!n)
        return std::nullopt;
    const auto a = RoundToInt16(n->first);
    const auto b = RoundToInt16(n->second);
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}
std::optional<std::pair<float, float>> TwoSingles(std::string_view text) {
    const auto n = TwoNumbers(text);
    if (!n)
        return std::nullopt;
    const auto a = ToSingle(n->first);
    const auto b = ToSingle(n->second);
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}

// One pass over the bytes. Run finds the key lines and hands each block to Read; a block reader
// that runs into the next key leaves it in line_ for Run, so a block cut short does not swallow
// the one after it.
class QuickSession {
public:
    QuickSession(std::string_view bytes, QuickReadPurpose purpose, QuickFileContent& c)
        : in_(bytes), purpose_(purpose), c_(c) {}

    void Run() {
        uint32_t pending = 0;
        for (const KeyOf& k : kKeys)
            if (purpose_ == QuickReadPurpose::Print || k.report)
                pending |= QuickFileContent::Bit(k.block);
        // Every wanted block starts as unfinished and is cleared only by a successful Read. For
        // the report the rows with `report` false never become pending, so those blocks count as
        // not met even when the file has them.
        c_.lUnfinished = pending;
        // A held key line is still handled when the bytes are used up, so a key on the last line
        // counts as met. When no line is held the condition guarantees there is more to read,
        // which makes the dereference of ReadLine's result below valid.
        while (!in_.AtEnd() || !readNextLine_) {
            if (readNextLine_)
                line_ = *in_.ReadLine();
            // Has to come before Read, which may set it back to false.
            readNextLine_ = true;
            if (Holds(line_, "$END:"))
                break;
            for (const KeyOf& k : kKeys) {
                const uint32_t bit = QuickFileContent::Bit(k.block);
                // Only the first occurrence of a block is taken. Its bit leaves `pending` before
                // the block is read, so a repeated key neither overwrites the values nor repairs a
                // failed first one.
                if ((pending & bit) == 0 || !Holds(line_, k.key))
                    continue;
                pending &= ~bit;
                c_.lMet |= bit;
                if (Read(k.block))
                    c_.lUnfinished &= ~bit;
                // Read may have put the next key line into line_. Going on with the table would
                // test that new line from the middle; leaving the loop lets Run test it from the
                // first row.
                break;
            }
        }
        // A block never met is not faulty.
        c_.lUnfinished &= ~pending;
    }

private:
    // The next value; nullopt at the end of the file, or at a value holding "$", which becomes the next key.
    std::optional<std::string_view> Item() {
        // A value with "$" makes the current block fail but is not lost: it stays in line_, and
        // Run takes it as the next line to test.
        const auto item = in_.ReadItem();
        if (!item)
            return std::nullopt;
        if (Holds(*item, "$")) {
            line_ = *item;
            readNextLine_ = false;
            return std::nullopt;
        }
        return item;
    }
    // A value line after which the block needs more: the file must not end right there.
    std::optional<std::string_view> ItemWithMoreToCome() {
        const auto item = Item();
        if (!item || in_.AtEnd())
            return std::nullopt;
        return item;
    }

    // Reads the values that follow a key line. True only when the block is complete and in range;
    // several cases store their values before the last range test, so after false the content can
    // hold rejected figures.
    bool Read(QuickBlock block) {
        switch (block) {
        case QuickBlock::Remark:
            return ReadRemark();
        case QuickBlock::Date: {
            const auto item = Item();
            if (!item)
                return false;
            c_.dStartDate =
                ParseFileDate(core::FromCp1252(QByteArray(item->data(), qsizetype(item->size()))));
            return true;
        }
        case QuickBlock::MeasTime: {
            const auto item = Item();
            const auto n = item ? TwoNumbers(*item) : std::nullopt;
            const auto live = n ? RoundToInt32(n->first) : std::nullopt;
            const auto real = n ? RoundToInt32(n->second) : std::nullopt;
            if (!live || !real)
                return false;
            c_.lLiveTime = *live;
            c_.lRealTime = *real;
            // Live time may equal real time but not exceed it: "590 600" passes, "600 590" makes
            // the block faulty.
            return *live <= *real;
        }
        case QuickBlock::Mcs:
            return ReadData(0);
        case QuickBlock::Amplitude:
            // Set even if the row then fails to read. That does no harm to later users of the
            // flag, since a failed block makes the whole content unusable.
            c_.bAmpDataKeyMet = true;
            return ReadData(1);
        case QuickBlock::McsRoi:
            return ReadRois(0);
        case QuickBlock::AmpRoi:
            return ReadRois(1);
        case QuickBlock::EnerFit: {
            const auto item = Item();
            const auto pair = item ? TwoSingles(*item) : std::nullopt;
            if (!pair)
                return false;
            c_.fFitOffset = pair->first;
            c_.fFitSlope = pair->second;
            return true;
        }
        case QuickBlock::EnerData: {
            const auto count = ItemWithMoreToCome();
            // Only a count of exactly 2 is accepted. A count that does not convert is an empty
            // optional, which also differs from 2 and ends here.
            if (!count || Int16Of(*count) != std::optional<int16_t>(2))
                return false;
            for (std::size_t k = 0; k < 2; ++k) {
                const auto item = k == 0 ? ItemWithMoreToCome() : Item();
                const auto point = item ? TwoSingles(*item) : std::nullopt;
                if (!point)
                    return false;
                c_.fDataChannels[k] = point->first;
                c_.fDataEnergies[k] = point->second;
            }
            return true;
        }
        case QuickBlock::EnerDataX: {
            const auto countItem = ItemWithMoreToCome();
            const auto count = countItem ? Int16Of(*countItem) : std::nullopt;
            // The upper limit is the length of the point arrays; the loop below indexes them by
            // this count.
            if (!count || *count < 1 || *count > 3)
                return false;
            c_.nDataXPoints = *count;
            for (std::size_t k = 0; k < static_cast<std::size_t>(*count); ++k) {
                const auto item = k == 0 ? ItemWithMoreToCome() : Item();
                const auto point = item ? TwoSingles(*item) : std::nullopt;
                if (!point)
                    return false;
                c_.fDataXChannels[k] = point->first;
                c_.fDataXEnergies[k] = point->second;
            }
            return true;
        }
        case QuickBlock::Adc:
            return ReadChannelCount(ItemWithMoreToCome(), c_.nChannels[1]);
        case QuickBlock::McsChannels:
            return ReadChannelCount(Item(), c_.nChannels[0]);
        case QuickBlock::McsInput: {
            const auto item = Item();
            if (!item)
                return false;
            // Compared exactly, including case; any other text makes the block faulty instead of
            // falling back to a default.
            if (*item == "extern TTL")
                c_.nMcsInput = 0;
            else if (*item == "Input Rate")
                c_.nMcsInput = 1;
            else if (*item == "LLD/ULD")
                c_.nMcsInput = 2;
            else
                return false;
            return true;
        }
        case QuickBlock::McsTime: {
            const auto item = Item();
            const auto value = item ? LeadingNumber(*item) : std::nullopt;
            if (!value)
                return false;
            c_.dDwellTime = *value;
            return *value >= 0.1 && *value <= 4294967.2;
        }
        case QuickBlock::Mode: {
            const auto item = Item();
            // "MCA" is a correctly read mode and gives 0; it is QuickContentUsable that then turns
            // such a file away.
            if (!item || (*item != "MCA" && *item != "MCS"))
                return false;
            c_.nMode = *item == "MCS" ? 1 : 0;
            return true;
        }
        }
        return false;
    }

    // Joins the remark lines with "\r\n", always one line behind the reader, so that the last line
    // before the next key is left out. Lines A, B, C and then a key give "A\r\nB". A remark of a
    // single line therefore comes out empty. `held` is used after a further ReadLine, so the views
    // must stay valid while reading goes on.
    bool ReadRemark() {
        auto line = in_.ReadLine();
        if (!line)
            return false;
        QString remark;
        if (!Holds(*line, "$") && !in_.AtEnd()) {
            // The last line before the next key is the path the file was written under: held, never added.
            std::string_view held = *line;
            line = in_.ReadLine();
            while (!Holds(*line, "$") && !in_.AtEnd()) {
                remark += core::FromCp1252(QByteArray(held.data(), qsizetype(held.size())));
                remark += QStringLiteral("\r\n");
                held = *line;
                line = in_.ReadLine();
            }
            if (remark.size() > 2)
                remark.chop(2);
        }
        // The line that ended the loop goes back to Run for testing against the keys, whether it
        // holds a "$" or is simply the last line of the file.
        line_ = *line;
        readNextLine_ = false;
        c_.sRemark = remark;
        return true;
    }

    // Reads a header with the first and last channel, then one count per channel. "10 12" makes a
    // row of 13 counts: channels 0 to 9 stay 0 and three values are read into 10 to 12. Row 0 is
    // MCS, row 1 amplitude.
    bool ReadData(int row) {
        const auto header = ItemWithMoreToCome();
        const auto range = header ? TwoInt16(*header) : std::nullopt;
        if (!range)
            return false;
        const auto [first, last] = *range;
        // Kept only once it fits the row, as the ROI count: a later reader never meets a channel past it.
        if (first < 0 || first > last || last >= core::kMaxChannels)
            return false;
        c_.nLastChannel[static_cast<std::size_t>(row)] = last;
        auto& data = c_.lRows[static_cast<std::size_t>(row)];
        data.assign(static_cast<std::size_t>(last) + 1, 0u);
        for (int channel = first; channel <= last; ++channel) {
            const auto item = Item();
            // By the full reader's rule, so both readers hold the same counts or the block is faulty; a count
            // without its line end may have lost digits.
            const auto count = item ? ParseCount(*item) : std::nullopt;
            if (!count || in_.LastWasCut())
                return false;
            data[static_cast<std::size_t>(channel)] = *count;
        }
        return true;
    }

    // Reads the ROI count and that many channel pairs, then sorts them by their begin and rejects
    // overlaps. A count of 0 is valid and leaves the view without ROIs.
    bool ReadRois(int view) {
        const auto v = static_cast<std::size_t>(view);
        const auto countItem = ItemWithMoreToCome();
        const auto count = countItem ? Int16Of(*countItem) : std::nullopt;
        if (!count)
            return false;
        // The count is kept only once it fits the table: a reader that looks at a rejected block's count
        // must not index past it.
        if (*count < 0 || *count > core::kMaxRois)
            return false;
        c_.nRoiCount[v] = *count;
        auto& rois = c_.Roi[v];
        const auto n = static_cast<std::size_t>(*count);
        for (std::size_t k = 0; k < n; ++k) {
            const auto item = Item();
            const auto pair = item ? TwoInt16(*item) : std::nullopt;
            if (!pair)
                return false;
            auto [begin, end] = *pair;
            // Both limits are channel indices, so each must be below core::kMaxChannels. An ROI of
            // one channel is rejected; one with its limits reversed is accepted and turned round.
            if (begin < 0 || end < 0 || begin >= core::kMaxChannels || end >= core::kMaxChannels ||
                begin == end)
                return false;
            if (begin > end)
                std::swap(begin, end);
            rois[k] = {begin, end};
        }
        // n passes of neighbour swaps, alternating between the even and the odd pairs.
        for (std::size_t pass = 0; pass < n; ++pass)
            for (std::size_t k = pass % 2; k + 1 < n; k += 2)
                if (rois[k].nBegin > rois[k + 1].nBegin)
                    std::swap(rois[k], rois[k + 1]);
        // After sorting, comparing neighbours finds any overlap. Limits are inclusive, so a shared
        // channel counts: 10 to 20 beside 20 to 30 fails, beside 21 to 30 passes.
        for (std::size_t k = 1; k < n; ++k)
            if (rois[k - 1].nEnd >= rois[k].nBegin)
                return false;
        return true;
    }

    // The holder is written before the range test, so a rejected count can remain in it. Whether
    // the count covers the data is tested later in QuickContentUsable, because the data block may
    // come after this one.
    static bool ReadChannelCount(std::optional<std::string_view> item, int16_t& holder) {
        const auto count = item ? Int16Of(*item) : std::nullopt;
        if (!count)
            return false;
        holder = *count;
        return *count >= 0 && *count <= core::kMaxChannels;
    }

    LineItemReader in_;
    QuickReadPurpose purpose_;
    QuickFileContent& c_;
    // The line under test, either read by Run or left here by a block reader.
    std::string_view line_;
    // False while line_ holds a line not yet tested against the keys; reading on would lose it.
    bool readNextLine_ = true;
};

} // namespace

// Pass a fresh `content`: the bits of lMet are added to those already there, and values of blocks
// not met are not reset.
void QuickReadBlocks(std::string_view bytes, QuickReadPurpose purpose, QuickFileContent& content) {
    QuickSession(bytes, purpose, content).Run();
}

// To be called after the pass, as it compares blocks that may stand in any order in the file.
bool QuickContentUsable(const QuickFileContent& c) {
    if (c.lUnfinished != 0 || !c.Met(QuickBlock::Mcs))
        return false;
    if (c.Met(QuickBlock::Mode) && c.nMode != 1)
        return false;
    // The last channel is an index, so 1024 channels hold data up to channel 1023. Without an
    // amplitude block the last channel is 0, and a given count must still be at least 1.
    if (c.Met(QuickBlock::Adc) && c.nChannels[1] < c.nLastChannel[1] + 1)
        return false;
    if (c.Met(QuickBlock::McsChannels) && c.nChannels[0] < c.nLastChannel[0] + 1)
        return false;
    return true;
}

// A last channel of 127 gives 128, 128 gives 256 and 1000 gives 1024. With `largest` 4096 a last
// channel of 5000 gives 4096, so the result can be smaller than the data. Counting in int lets the
// doubling pass the 16-bit range before the limit is applied.
int16_t ChannelCountForLastChannel(int16_t lastChannel, int16_t largest) {
    int count = 128;
    while (count < largest && lastChannel >= count)
        count *= 2;
    return static_cast<int16_t>(std::min<int>(count, largest));
}

QuickCalibrationPoints CalibrationPointsInUse(const QuickFileContent& c) {
    QuickCalibrationPoints p;
    const bool data = c.Met(QuickBlock::EnerData);
    const bool dataX = c.Met(QuickBlock::EnerDataX);
    // With only "$ENER_FIT:" this is the one flag set, which tells the readers to take the fit's
    // slope and offset directly.
    p.bAny = data || dataX || c.Met(QuickBlock::EnerFit);
    // With both point blocks the fit decides: beside a fit the two points stand, without one the extended.
    if (data && dataX && !c.Met(QuickBlock::EnerFit)) {
        p.bUseDataX = true;
        // The two points are checked although they are not used, so one of them beyond the
        // amplitude channels still rejects the file. Only the print reader looks at the check
        // flags.
        p.bCheckData = p.bCheckDataX = true;
    } else if (data) {
        p.bUseData = p.bCheckData = true;
    } else if (dataX) {
        p.bUseDataX = p.bCheckDataX = true;
    }
    return p;
}

namespace {

// One pass over the whole file; null when it cannot be opened or read or is not usable.
std::unique_ptr<QuickFileContent> ReadUsableContent(const QString& path, QuickReadPurpose purpose) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got and does not report a failure itself; without this test a partly
    // read file could be taken for a short one.
    if (file.error() != QFileDevice::NoError)
        return nullptr;
    file.close();
    auto content = std::make_unique<QuickFileContent>();
    QuickReadBlocks(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), purpose,
                    *content);
    if (!QuickContentUsable(*content))
        return nullptr;
    // The content holds its own copies and no views into `bytes`, so it can outlive them.
    return content;
}

// Indexed by view, in the same order as the rows and channel counts: 0 MCS, 1 amplitude.
const std::array<QuickBlock, 2> kRoiBlocks = {QuickBlock::McsRoi, QuickBlock::AmpRoi};

// The channel counts of both views: from "$MCS_CHANNELS:" and "$ADC:" when given, else from the last channel.
std::array<int16_t, 2> ChannelCounts(const QuickFileContent& c, int16_t largest) {
    // `largest` limits only the derived counts; a count given in the file is taken as it stands.
    std::array<int16_t, 2> channels = c.nChannels;
    if (!c.Met(QuickBlock::McsChannels))
        channels[0] = ChannelCountForLastChannel(c.nLastChannel[0], largest);
    if (!c.Met(QuickBlock::Adc))
        channels[1] = ChannelCountForLastChannel(c.nLastChannel[1], largest);
    return channels;
}

// Every ROI of a view whose ROI block the file has ends below that view's channel count.
bool RoisFitChannels(const QuickFileContent& c, const std::array<int16_t, 2>& channels) {
    for (std::size_t v = 0; v < 2; ++v) {
        if (!c.Met(kRoiBlocks[v]))
            continue;
        for (std::size_t k = 0; k < static_cast<std::size_t>(c.nRoiCount[v]); ++k)
            if (c.Roi[v][k].nEnd >= channels[v])
                return false;
    }
    return true;
}

// A row as read, 0 beyond its last channel.
void StoreRow(const std::vector<uint32_t>& from, core::ChannelData::Row to) {
    // std::copy does not check the room in `to`. ReadData keeps a row to at most
    // core::kMaxChannels counts, and the target row must hold that many.
    const auto end = std::copy(from.begin(), from.end(), to.begin());
    std::fill(end, to.end(), 0u);
}

// Rows 0 and 1 of the data, all channels; the amplitude row is 0 in a file without one.
void StoreRows(const QuickFileContent& c, core::SpectrumRecord& target) {
    StoreRow(c.lRows[0], target.lData[core::row::Mcs]);
    // The empty vector makes StoreRow clear the whole amplitude row, so no counts from an earlier
    // use of the target remain.
    StoreRow(c.bAmpDataKeyMet ? c.lRows[1] : std::vector<uint32_t>(), target.lData[core::row::Mca]);
}

// The ROIs of a view whose block was met.
void StoreRois(const QuickFileContent& c, std::size_t v, core::SpectrumRecord& target) {
    // Only the first nRoiCount entries are overwritten; entries behind them keep their old content
    // and are not valid ROIs.
    std::copy_n(c.Roi[v].begin(), c.nRoiCount[v], target.Roi[v].begin());
    target.nRoiCount[v] = c.nRoiCount[v];
}

} // namespace

bool ReadSpectrumFileForPrint(const QString& path, core::SpectrumRecord& target, PrintFileValues& values) {
    const auto content = ReadUsableContent(path, QuickReadPurpose::Print);
    if (!content)
        return false;
    const QuickFileContent& c = *content;

    const std::array<int16_t, 2> channels = ChannelCounts(c, 4096);
    // Written before the checks below, so the channel counts change even when one of them rejects
    // the file.
    values.nPrintChannels = channels;
    if (!RoisFitChannels(c, channels))
        return false;

    const QuickCalibrationPoints points = CalibrationPointsInUse(c);
    // Points may lie between channels: with 1024 channels 1023 passes and 1023.5 does not. Entries
    // of the extended block that the file did not fill are 0 and pass.
    const float lastAmplitudeChannel = static_cast<float>(channels[1] - 1);
    const auto beyond = [lastAmplitudeChannel](std::span<const float> pointChannels) {
        return std::any_of(pointChannels.begin(), pointChannels.end(),
                           [lastAmplitudeChannel](float ch) { return ch > lastAmplitudeChannel; });
    };
    if ((points.bCheckData && beyond(c.fDataChannels)) || (points.bCheckDataX && beyond(c.fDataXChannels)))
        return false;

    // The checks are done here; from this point the target is written and the call returns true.
    const RemarkParts remark = SplitRemark(c.sRemark);
    target.sRemark1 = core::TrimLineBreaks(remark.part1);
    target.sRemark2 = core::TrimLineBreaks(remark.part2);
    target.lStartTime =
        c.Met(QuickBlock::Date)
            ? static_cast<int32_t>(qornfncs::DoubleToSeconds2(c.dStartDate, qornfncs::NowAsDateValue()))
            : 0;
    target.dRealTime = c.Met(QuickBlock::MeasTime) ? c.lRealTime : 0;
    StoreRows(c, target);
    for (std::size_t v = 0; v < 2; ++v) {
        if (c.Met(kRoiBlocks[v]))
            StoreRois(c, v, target);
        else
            target.nRoiCount[v] = 0;
    }

    // Without its own block the input follows from the data: 1 when there is an amplitude
    // spectrum, 0 when there is none.
    values.nPrintMcsInput =
        c.Met(QuickBlock::McsInput) ? c.nMcsInput : static_cast<int16_t>(c.bAmpDataKeyMet ? 1 : 0);
    values.dPrintDwellTime = c.Met(QuickBlock::McsTime) ? c.dDwellTime : 0;
    std::array<float, 3> k{};
    if (points.bUseData || points.bUseDataX) {
        const bool usable =
            points.bUseData
                ? core::ComputeEnergyCalibration(k, c.fDataChannels, c.fDataEnergies, 2, channels[1])
                : core::ComputeEnergyCalibration(k, c.fDataXChannels, c.fDataXEnergies, c.nDataXPoints,
                                                 channels[1]);
        // Points that give no calibration fall back to the fit, replacing whatever the calculation
        // left in k. Without a fit block both values are 0, and slope 0 means uncalibrated.
        if (!usable)
            k = {c.fFitSlope, c.fFitOffset, 0.0f};
    } else if (points.bAny) {
        k = {c.fFitSlope, c.fFitOffset, 0.0f};
    }
    values.fPrintECalCoefficients = k;
    return true;
}

bool ReadSpectrumFileForReport(const QString& path, core::SpectrumRecord& target, ReportFileValues& values) {
    const auto content = ReadUsableContent(path, QuickReadPurpose::Report);
    if (!content)
        return false;
    const QuickFileContent& c = *content;
    // Derived counts may go up to core::kMaxChannels here, where the print reader stops at 4096.
    const std::array<int16_t, 2> channels = ChannelCounts(c, core::kMaxChannels);
    // The last check that can reject the file; it stands before the first write so that a rejected
    // file changes nothing.
    if (!RoisFitChannels(c, channels))
        return false;

    values.nReportChannels = channels;
    target.dRealTime = c.Met(QuickBlock::MeasTime) ? c.lRealTime : 0;
    StoreRows(c, target);
    for (std::size_t v = 0; v < 2; ++v)
        if (c.Met(kRoiBlocks[v]))
            StoreRois(c, v, target);

    const QuickCalibrationPoints points = CalibrationPointsInUse(c);
    // Without a calibration block the caller's calibration values stay as they were.
    if (!points.bAny)
        return true;
    values.fReportECalFit[0] = c.fFitSlope;
    values.fReportECalFit[1] = c.fFitOffset;
    bool usable = false;
    if (points.bUseDataX) {
        values.fReportECalChannels = c.fDataXChannels;
        values.fReportECalEnergies = c.fDataXEnergies;
        usable = core::ComputeEnergyCalibration(values.fReportECalCoefficients, values.fReportECalChannels,
                                                values.fReportECalEnergies, c.nDataXPoints, channels[1]);
    } else if (points.bUseData) {
        // Copies two points into arrays of three; the third entry keeps the caller's value, and
        // the count of 2 passed below leaves it out of use.
        std::copy(c.fDataChannels.begin(), c.fDataChannels.end(), values.fReportECalChannels.begin());
        std::copy(c.fDataEnergies.begin(), c.fDataEnergies.end(), values.fReportECalEnergies.begin());
        usable = core::ComputeEnergyCalibration(values.fReportECalCoefficients, values.fReportECalChannels,
                                                values.fReportECalEnergies, 2, channels[1]);
    }
    // Reached with only a fit, or with points that gave no calibration. All three coefficients are
    // then set anew, so nothing from a failed calculation remains.
    if (!usable) {
        // A flat fit would list every ROI at nearly one energy: such a file counts as uncalibrated.
        const bool fitUsable = c.fFitSlope >= 0.001f;
        values.fReportECalCoefficients = {fitUsable ? c.fFitSlope : 0.0f, fitUsable ? c.fFitOffset : 0.0f,
                                          0.0f};
    }
    return true;
}

} // namespace spectrum_file
