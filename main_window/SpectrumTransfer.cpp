#include "core/CycleFigures.h"
#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/PaintedWait.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/TextHelpers.h"
#include "main_window/Acquisition.h"
#include "main_window/LiveRead.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/tarso/Tarso.h"

#include <QThread>

#include <algorithm>
#include <optional>

namespace main_window {
namespace {

constexpr int64_t kTextShownMs = 1500;

// Reads one row in blocks of 32 channels, one channel a value. All 32 values of the last block are kept.
bool ReadRow(core::ProgressTask& progress, ChannelData::Row row, int16_t selector, int channels, bool yield) {
    for (int f = 0; f <= channels - 1; f += kValuesPerRead) {
        progress.SetValue(static_cast<float>(f));
        if (devlink::QORN_QUERY_SPECTRA_EX(static_cast<int16_t>(f), 1, selector, row.data() + f) != 0)
            return false;
        if (yield)
            QThread::yieldCurrentThread();
    }
    return true;
}

bool HasRs232Feature(const devlink::McaStateZefEx& ex) {
    const uint8_t a = ex.byExtPortFeature[0];
    const uint8_t c = ex.byExtPortFeature[2];
    return a == 4 || a == 5 || c == 4 || c == 5;
}

} // namespace

bool Acquisition::TransferSpectrum(const QString& text) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    std::optional<core::ProgressTask> progress(std::in_place, text, 100.0f);
    if (!text.isEmpty())
        core::PaintedSleep(kTextShownMs); // the text is painted before the transfer blocks
    if (!TransferRows(*progress)) {
        // The progress window goes before the offline handling opens its own windows.
        progress.reset();
        host_.QORNOffline();
        return false;
    }
    host_.SetFunctionKeyBar();
    progress.reset();
    // The diagram shows the complete spectrum from here on, whoever called.
    host_.ConvertTableGraph();
    host_.RedrawDiagram();

    const devlink::McaState& st = s.tMcaState;
    const bool zef = s.nMcaModel == devlink::model::Zef;
    s.lStartTime = analyserSeriesStarted_
                       ? StartOfSweepInMemory(s.nMcaModel, st, s.tMcaStateZef, s.tMcaSystemData)
                       : st.lStartTime;
    if (zef && static_cast<uint16_t>(s.tMcaStateZef.nFirmwareVersion) >= 0x1300 && !m.bAcquiring) {
        const uint64_t ticks =
            uint64_t{s.tMcaStateZef.lTimePerChannel} * static_cast<uint32_t>(st.lCurrentChannel) +
            static_cast<uint32_t>(s.tMcaStateZef.lChannelTime);
        s.dRealTime = static_cast<double>(ticks) * 0.0001;
    } else {
        s.dRealTime = st.lRealTime;
    }
    s.lDeadTime = st.lDeadTime;
    s.nTdf = st.nTdf;
    core::TakeMeasurementCounts(s);

    if (zef) {
        s.lFastDeadTime = s.tMcaStateZef.lFastDeadTime;
        if (devlink::QORN_QUERY_STATEZEF_EX(s.tMcaStateZefEx) != 0) {
            host_.QORNOffline();
            return false;
        }
        s.lPurCounter = s.tMcaStateZefEx.lPurCounter;
        s.lExtPortCounter[0] = static_cast<uint32_t>(s.tMcaStateZefEx.lExtCounter1);
        s.lExtPortCounter[1] = static_cast<uint32_t>(s.tMcaStateZefEx.lExtCounter2);
        if (s.tMcaStateZef.nEdition == devlink::edition::Dalv &&
            static_cast<uint16_t>(s.tMcaStateZef.nFirmwareVersion) >= 0x1506) {
            if (devlink::QORN_QUERY_STATEZEF_EX2(s.tMcaStateZefEx2) != 0) {
                host_.QORNOffline();
                return false;
            }
            s.lExtPortCounter[2] = static_cast<uint32_t>(s.tMcaStateZefEx2.lExtCounter3);
        } else {
            s.lExtPortCounter[2] = 0;
        }
        if (HasRs232Feature(s.tMcaStateZefEx)) {
            devlink::Rs232Receive received{};
            if (devlink::QORN_QUERY_EXTENSION_RS232_RX(m.bAcquiring ? 0 : 1, received) != 0) {
                host_.QORNOffline();
                return false;
            }
            std::copy(std::begin(received.byData), std::end(received.byData), s.byExtRs232Data.begin());
        }
        // The data window shows the counters kept with the spectrum whatever the RS232 part does.
        if (m.bExtInputWindowShown && hooks_.UpdateBufferedData)
            hooks_.UpdateBufferedData();
    } else {
        s.lPurCounter = -1;
        s.lExtPortCounter = {};
        s.byExtRs232Data.fill(0);
    }

    if (m.nActiveRepeatMode == 0)
        s.sTitle = MeasurementTitle(s.lStartTime, s.Inspection.sFacilityCode,
                                    state.core.bPromptInspectionInfo, qornfncs::NowAsDateValue());
    m.bSpectrumSmoothed = false;
    m.bUnsavedSpectrum = true;
    return true;
}

bool Acquisition::TransferRows(core::ProgressTask& progress) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    // The analyser's channel counts are checked before they bound any row. A ZEF's channel time is read with
    // the current channel, so that the real time of a stopped run combines values of one moment.
    if (core::QueryStateChecked(s.tMcaState) != 0 ||
        (s.nMcaModel == devlink::model::Zef && devlink::QORN_QUERY_STATEZEF(s.tMcaStateZef) != 0) ||
        devlink::QORN_QUERY_SYSTEM_DATA(s.tMcaSystemData) != 0)
        return false;
    const devlink::McaState& st = s.tMcaState;
    const int mcsChannels = st.nMcsChannels;
    const int adcChannels = st.nAdcChannels;
    const bool rejected = s.bRejectedSpectrumOn;
    // The rows are read into a copy that replaces the spectrum only once every row has come: a transfer that
    // breaks off leaves the last complete spectrum in memory, never a mixture of two.
    ChannelData rows = s.lData;
    // A spectrum and, when the analyser records one, its rejected counterpart (which keeps the bar's range
    // and does not yield).
    auto pair = [&](const char* label, const char* rejectedLabel, int accepted, int16_t selector,
                    int channels) {
        progress.SetLabel(QString::fromLatin1(label));
        progress.SetRange(0.0f, static_cast<float>(channels - 1));
        progress.SetValue(0.0f);
        if (!ReadRow(progress, rows[accepted], selector, channels, true))
            return false;
        if (!rejected)
            return true;
        progress.SetLabel(QString::fromLatin1(rejectedLabel));
        return ReadRow(progress, rows[accepted + row::RejectedMcs],
                       static_cast<int16_t>(selector + devlink::selector::Rejected), channels, false);
    };
    if (st.nMcsInputType != devlink::mcsinput::ExternalTtl) {
        if (!pair("Transfering MCS Spectrum.", "Transfering rejected MCS spectrum.", row::Mcs,
                  devlink::selector::Mcs, mcsChannels) ||
            !pair("Transfering MCA Spectrum.", "Transfering rejected MCA spectrum.", row::Mca,
                  devlink::selector::Amplitude, adcChannels))
            return false;
    } else if (!pair("Transfering spectrum.", "Transfering rejected spectrum.", row::Mcs,
                     devlink::selector::Mcs, mcsChannels)) {
        return false;
    }

    // The neutron trace belongs to this measurement only when it was started with the analyser's stamp.
    auto trace = rows[row::Additional];
    if (state.core.bAdditionalDeviceConnected && st.lStartTime != 0 &&
        tarso::GetTarsoStartTime() == st.lStartTime) {
        tarso::GetTarsoData(trace.data(), 1, mcsChannels, tarso::kTraceNow);
        m.bAdditionalSpectrum = true;
    } else {
        std::fill_n(trace.begin(), mcsChannels, 0u);
        m.bAdditionalSpectrum = false;
    }
    s.lData = std::move(rows);
    return true;
}

} // namespace main_window
