#pragma once
// One pass of the full reader over a file's bytes. The block readers of the spectrum data and of the setting
// blocks share this session; each returns true when its block was read completely and passed its checks.
#include "core/Progress.h"
#include "spectrum_file/LineItemReader.h"
#include "spectrum_file/SpectrumFileContent.h"
#include "spectrum_file/SpectrumFileReader.h"

#include <QString>

#include <optional>
#include <string_view>

namespace spectrum_file {

struct SpectrumFileVars;

inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

class ReadSession {
public:
    ReadSession(std::string_view bytes, const ReadOptions& options, SpectrumFileVars& vars,
                core::ProgressTask& progress, SpectrumFileContent& content);
    void Run();

    // The next value of the current block. nullopt ends the block cut short: at the end of the file, or at a
    // value holding "$", which then is the next key line.
    std::optional<std::string_view> NextItem();
    std::optional<std::string_view> NextLine();
    static QString Text(std::string_view bytes);

    // The next item or line converted into a holder; false when the block ends there or the value does not
    // convert.
    template <class T, class Convert> bool ItemInto(T& holder, Convert convert) {
        return Into(NextItem(), holder, convert);
    }
    template <class T, class Convert> bool LineInto(T& holder, Convert convert) {
        return Into(NextLine(), holder, convert);
    }

    // Blocks of the spectrum data, identity and status.
    bool ReadApplicationId();
    bool ReadKibId();
    bool ReadDeviceId();
    bool ReadRemark();
    bool ReadInspection();
    bool ReadDate();
    bool ReadMeasTime();
    bool ReadDataBlock(int row);
    bool ReadRoiBlock(int view);
    bool ReadEnerFit();
    bool ReadEnerData();
    bool ReadEnerDataX();
    bool ReadCounts();
    bool ReadRealTime();
    bool ReadDeadTime();
    bool ReadPurCounter();
    bool ReadStatusText(QString& holder);
    bool ReadTrend();
    bool ReadRs232Input();
    bool ReadPortCounters();

    // Setting blocks.
    bool ReadAdc();
    bool ReadPzc();
    bool ReadDiscriminator(int16_t devlink::McaState::*field);
    bool ReadThreshold();
    bool ReadGain();
    bool ReadOffsetDac();
    bool ReadTriggerFilter();
    bool ReadFlatTop();
    bool ReadTriggerParam();
    bool ReadBaselineRestoring();
    bool ReadLfRejection();
    bool ReadEvaluationFilter();
    bool ReadJitterCorrection();
    bool ReadGating();
    bool ReadCoreClock();
    bool ReadExtPort();
    bool ReadRs232Setup();
    bool ReadDtc();
    bool ReadInput();
    bool ReadPur();
    bool ReadStab();
    bool ReadStabParam();
    bool ReadPower();
    bool ReadHv();
    bool ReadMcsChannels();
    bool ReadMcsInput();
    bool ReadMcsTime();
    bool ReadMcsSweeps();
    bool ReadUsbCharger();
    bool ReadMode();
    bool ReadTdf();

    const ReadOptions& options;
    SpectrumFileVars& vars;
    core::ProgressTask& progress;
    SpectrumFileContent& c;

private:
    template <class T, class Convert>
    static bool Into(std::optional<std::string_view> text, T& holder, Convert convert) {
        if (!text)
            return false;
        const auto value = convert(*text);
        if (!value)
            return false;
        holder = static_cast<T>(*value);
        return true;
    }

    void TakeKey();
    void AfterLoop();
    void BuildReports();

    LineItemReader in_;
    std::string_view line_;
    bool readNextLine_ = true;
};

} // namespace spectrum_file
