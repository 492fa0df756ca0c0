// What arrives from the analyser: user-data words and device records with any content, and any status, as a
// damaged analyser, another program's setup or a broken link may deliver them. The packings of user-data
// words are undone exactly; the connection, the take-over of the setup left in the analyser and the status
// queries take any answer, and end online or offline with the link closed, never with a table out of bounds.
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/SetupTakeOver.h"
#include "core/WindowHooks.h"
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>

namespace {

// An analyser whose every answer comes from the input: a status byte, then the bytes of the records the
// call fills. An input that runs out answers "link error" from then on.
class ScriptedAnalyser final : public devlink::Backend {
public:
    explicit ScriptedAnalyser(fuzz::Input& input) : input_(input) {}
    bool open = false;

    int32_t Execute(devlink::Call& call) override {
        using devlink::Routine;
        if (call.routine == Routine::CommClose) {
            open = false;
            return devlink::reply::Done;
        }
        if (input_.Left() == 0)
            return call.routine == Routine::CommInitSelect ? 0 : devlink::reply::LinkError;
        const uint8_t status = input_.Byte();
        if (call.routine == Routine::CommInitSelect) {
            if (status & 0x80)
                return 0;
            devlink::LinkParameters p;
            std::memcpy(&p, call.data.data(), sizeof p);
            p.nPortCode = (status & 1) ? devlink::port::Usb : devlink::port::FirstSerial;
            p.lBaudRate = (status & 2) ? 38400 : 3000000;
            std::memcpy(call.data.data(), &p, sizeof p);
            open = true;
            return 1;
        }
        Fill(call.data);
        Fill(call.data2);
        switch (call.routine) {
        case Routine::IsCurrentUsbPort:
        case Routine::GetUsbCharger:
        case Routine::GetUsbChargerState:
        case Routine::GetCurrentLatencyTimer:
        case Routine::SetCurrentLatencyTimer:
        case Routine::OscilloscopeReset:
            return int8_t(status);
        default:
            // Mostly answered; now and then one of the failures the library reports.
            return status < 0xE0 ? devlink::reply::Done : int16_t(status & 7);
        }
    }

private:
    void Fill(std::span<std::byte> span) {
        for (std::byte& b : span)
            b = std::byte(input_.Byte());
    }
    fuzz::Input& input_;
};

void CheckPackings(fuzz::Input& input) {
    const auto word = int32_t(uint32_t(input.Number(4)));
    int16_t first = 0;
    const int16_t second = qornfncs::UserDataToIntegers(first, word);
    fuzz::Check(qornfncs::IntegersToUserData(first, second) == word, "a pair of integers packs otherwise");
    const float f = qornfncs::UserDataToFloat(word);
    if (std::isfinite(f) && f != 0.0f)
        fuzz::Check(qornfncs::FloatToUserData(f) == word, "a single packs otherwise");
    int32_t count = 0;
    bool running = false;
    const int16_t kind = qornfncs::UserDataToRepeatData(word, count, running);
    fuzz::Check(count >= 0 && count <= qornfncs::kMaxRepeatCount && kind >= 0 && kind <= 127,
                "a repeat word unpacks out of range");
    fuzz::Check(qornfncs::RepeatDataToUserData(count, running, kind) == word,
                "a repeat word packs otherwise");
    const QString tag = qornfncs::UserDataToAppName(word);
    fuzz::Check(tag.size() <= 4, "a tag longer than a word");
    const qornfncs::ECalPoint point = qornfncs::UserDataToECal(word, int32_t(uint32_t(input.Number(4))));
    (void)point;

    std::array<int32_t, core::kMaxRois + 1> words{};
    for (int32_t& w : words)
        w = int32_t(uint32_t(input.Number(4)));
    const int channels = 128 << (input.Byte() % 8);
    std::array<core::RoiLimits, core::kMaxRois> table{};
    const int16_t kept = core::DecodeRoiTable(words, channels, table);
    fuzz::Check(kept >= 0 && kept <= core::kMaxRois, "more ROIs than the table holds");
    for (int r = 0; r < kept; ++r)
        fuzz::Check(table[size_t(r)].nBegin >= 0 && table[size_t(r)].nBegin <= table[size_t(r)].nEnd &&
                        table[size_t(r)].nEnd < channels,
                    "a ROI kept outside the spectrum");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::Input input(data, size);
    CheckPackings(input);

    ScriptedAnalyser analyser(input);
    devlink::ScopedBackend installed(analyser);
    fuzz::OfflineMain main;
    core::InstallMainWindow(&main);
    auto& core = session.S().core;
    core.lCommTimeout = 1000;

    core::OpenDeviceConnection(0, 0);
    if (core.bMcaOnline && core::TakeOverDeviceSetup(main) != core::TakeOverResult::LinkLost) {
        core::AdoptConnectionRecords();
        if (core.bMcaOnline && core::QueryExtendedState())
            (void)core::QueryDeviceStatus(main);
    }
    const core::SpectrumRecord& spectrum = session.S().main.tSpectrum;
    for (size_t v = 0; v < spectrum.nRoiCount.size(); ++v) {
        fuzz::Check(spectrum.nRoiCount[v] >= 0 && spectrum.nRoiCount[v] <= core::kMaxRois,
                    "a ROI count beyond the table");
        for (int r = 0; r < spectrum.nRoiCount[v]; ++r)
            fuzz::Check(spectrum.Roi[v][size_t(r)].nBegin >= 0 &&
                            spectrum.Roi[v][size_t(r)].nBegin <= spectrum.Roi[v][size_t(r)].nEnd,
                        "a reversed or negative ROI taken over");
    }
    fuzz::Check(analyser.open == core.bMcaOnline, "online without the link, or offline with it left open");
    if (analyser.open)
        (void)devlink::COMM_CLOSE();
    core::InstallMainWindow(nullptr);
    return 0;
}
