// The poll of a repeat series: in the analyser's own repeat (modes 1 and 4) it paces itself to catch the end
// of every sweep and reads, shows and saves the finished cycle while the analyser already runs the next one;
// in the program's repeat (mode 100) it saves each finished measurement and starts the next. Both make new
// directories as the automation asks.
#include "core/CycleFigures.h"
#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/TextHelpers.h"
#include "main_window/Acquisition.h"
#include "main_window/SpecialMessage.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/tarso/Tarso.h"
#include "spectrum_file/SpectrumFileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace main_window {
namespace {

constexpr int kFastPollMs = 1;
constexpr int kSlowPollMs = 1500;
// However late the analyser is, the wait for a sweep's end gives up this long after the sweep should have
// ended: a sweep's end is then taken as a failed call.
constexpr int64_t kSweepEndGraceMs = 60000;
// Polls of a clock that has not moved before the wait gives the analyser a millisecond.
constexpr int kSpinsBeforeSleep = 10;
// Reads of a finished cycle after the first, where the analyser ended a sweep while it was read.
constexpr int kCycleReReads = 2;

// Help contexts of the repeat series' messages in the message window.
constexpr int32_t kCycleNotSaved = 10020;
constexpr int32_t kSeriesStoppedAtFile = 10021;
constexpr int32_t kNeutronSweepMissing = 10022;
constexpr int32_t kSeriesStoppedForRoom = 10023;
constexpr int32_t kSweepsNotRead = 10024;

// The time of `channels` MCS channels in ms.
int64_t ChannelsMs(const SpectrumRecord& s, int64_t channels) {
    channels = std::max<int64_t>(channels, 0);
    if (s.nMcaModel == devlink::model::Zef)
        return channels * int64_t{s.tMcaStateZef.lTimePerChannel} / 10;
    return channels * int64_t{static_cast<uint16_t>(s.tMcaState.nTimePerChannel)} * 10;
}

// The length of one sweep in ms.
int64_t SweepMs(const SpectrumRecord& s) {
    return ChannelsMs(s, s.tMcaState.nMcsChannels);
}

bool Ready(const devlink::McaSystemData& system) {
    return (static_cast<uint16_t>(system.nCycleStatus) & 0x8000u) != 0;
}

// Waits until `done` or until the sweep should have ended long since; false at that time-out.
template <class Check> bool WaitForSweepEnd(int64_t sweepMs, Check done, int64_t graceMs = kSweepEndGraceMs) {
    const int64_t limit = sweepMs + graceMs;
    int64_t lastMs = platform::GetClock().NowMs();
    int spins = 0;
    for (;;) {
        const auto outcome = done();
        if (outcome)
            return true;
        if (qornfncs::GetStopWatchTime() > limit)
            return false;
        platform::GetClock().Sleep(0);
        const int64_t nowMs = platform::GetClock().NowMs();
        spins = nowMs == lastMs ? spins + 1 : 0;
        lastMs = nowMs;
        if (spins >= kSpinsBeforeSleep) {
            platform::GetClock().Sleep(1);
            spins = 0;
        }
    }
}

// "1 file has", "4 files have".
QString Counted(int32_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

QString RepeatTitle(const QString& path) {
    return QStringLiteral(" [") + core::AbbreviatePath(core::GetDirectoryPart(path)) + QLatin1Char('/') +
           core::GetFileNamePart(path) + QLatin1Char(']');
}

} // namespace

void Acquisition::PollRepeat(int16_t mode) {
    if (mode == 100)
        PollProgramRepeat();
    else
        PollAnalyserRepeat();
}

void Acquisition::PollAnalyserRepeat() {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    if (host_.PollInterval() != kFastPollMs) {
        // Between cycles: the live picture at the slow pace until the sweep's end draws near.
        if (!core::QueryDeviceStatus(host_))
            return;
        if (Ready(m.tSpectrum.tMcaSystemData)) {
            // A finished cycle already waits: this poll came late. It is read before the analyser ends
            // another sweep over it, or before a series that has stopped meanwhile ends without its last
            // cycle.
            CatchCycle();
            return;
        }
        if (!UpdateAcquisition())
            return;
        ShowDeviceWarnings();
        host_.UpdateStatusbar();
        UpdateMeasurementLabels();
        bFullRedrawPending = false;
        const double watch = state.core.lSweepWatchTime;
        if (m.bAcquiring && (qornfncs::GetStopWatchTime() > state.core.lSweepWatchTime ||
                             m.tSpectrum.tMcaState.lRealTime >= watch / 1000.0))
            host_.SetPollInterval(kFastPollMs);
        return;
    }
    CatchCycle();
}

void Acquisition::CatchCycle() {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    qornfncs::WaitUntil(state.core.lSweepWaitTime);
    bool failed = false;
    const bool answered = WaitForSweepEnd(SweepMs(s), [&] {
        if (devlink::QORN_QUERY_SYSTEM_DATA(s.tMcaSystemData) != devlink::reply::Done) {
            failed = true;
            return true;
        }
        return Ready(s.tMcaSystemData) || s.tMcaSystemData.nSystemState != 2;
    });
    if (failed || !answered) {
        host_.QORNOffline();
        return;
    }
    if (!Ready(s.tMcaSystemData)) {
        // The analyser left the sweep without finishing a cycle (a power failure, say). The slow pace's tick
        // sees how the series ended, also where short sweeps would keep the fast pace and never look.
        host_.SetPollInterval(kSlowPollMs);
        return;
    }

    qornfncs::StartStopWatch();
    const CycleOutcome read = ReadFinishedCycle();
    if (read == CycleOutcome::Failed)
        return;
    // The stopwatch started when the end was seen; a late read sees it late, and the fast pace would then
    // wait past every later end of a series of short sweeps. The running sweep tells how far it is.
    if (s.tMcaState.nAcquisitionState == devlink::acqstate::Running) {
        const int64_t running = ChannelsMs(s, s.tMcaState.lCurrentChannel);
        if (running > qornfncs::GetStopWatchTime())
            qornfncs::SetStopWatchTime(static_cast<int32_t>(std::min<int64_t>(running, INT32_MAX)));
    }
    if (read == CycleOutcome::Torn) {
        NoteCycleNotReadWhole();
        // The next poll reads a cycle that still waits, or sees how the series ended.
        if (qornfncs::GetStopWatchTime() < state.core.lSweepWatchTime)
            host_.SetPollInterval(state.core.lRepeatPollInterval);
        return;
    }
    NoteSweepRead();
    host_.UpdateStatusbar();
    host_.RedrawDiagram();
    UpdateCycleLabels();

    if (SaveCycle(true) == CycleSave::SeriesStopped)
        return;

    if (qornfncs::GetStopWatchTime() < state.core.lSweepWatchTime)
        host_.SetPollInterval(state.core.lRepeatPollInterval);
    if (s.tMcaState.nAcquisitionState != devlink::acqstate::Running) {
        if (!UpdateAcquisition())
            return;
        if (state.core.nRepeatAutomation == 0)
            m.bRepeatSetupPending = true;
    }
    m.bUnsavedSpectrum = false;
    bFullRedrawPending = true;
    RepeatDirectoryAutomation(true);
}

Acquisition::CycleOutcome Acquisition::ReadFinishedCycle() {
    SpectrumRecord& s = core::State().main.tSpectrum;
    const auto failed = [this] {
        host_.QORNOffline();
        return CycleOutcome::Failed;
    };
    const auto queryState = [&s] { return core::QueryStateChecked(s.tMcaState) == devlink::reply::Done; };
    if (!queryState())
        return failed();
    // A cycle that is not read whole leaves the last whole one in memory.
    const ChannelData keptRows = s.lData;
    const core::CycleFigures keptFigures = core::FiguresInMemory(s);
    const bool keptTrace = core::State().main.bAdditionalSpectrum;
    for (int again = 0; again <= kCycleReReads; ++again) {
        // The analyser overwrites its cycle memory at every sweep's end: figures and rows are one sweep's
        // only where the sweep in memory is the same before the figures and after the last row.
        const uint16_t before = SweepInCycleMemory(s.tMcaState);
        const int64_t startMs = platform::GetClock().NowMs();
        if (devlink::QORN_QUERY_SYSTEM_DATA(s.tMcaSystemData) != devlink::reply::Done)
            return failed();
        if (!TransferCycleSpectrum(again != 0))
            return CycleOutcome::Failed;
        if (devlink::QORN_QUERY_POWER(s.tMcaPower) != devlink::reply::Done || !queryState())
            return failed();
        // The shortest read, not the last: a stalled program or a late neutron detector lengthens one read,
        // a link too slow for the sweeps every read.
        const int64_t readMs = platform::GetClock().NowMs() - startMs;
        shortestReadMs_ = shortestReadMs_ < 0 ? readMs : std::min(shortestReadMs_, readMs);
        if (SweepInCycleMemory(s.tMcaState) == before)
            return CycleOutcome::Whole;
    }
    s.lData = keptRows;
    core::TakeCycleFigures(s, keptFigures);
    core::State().main.bAdditionalSpectrum = keptTrace;
    host_.ConvertTableGraph();
    return CycleOutcome::Torn;
}

bool Acquisition::ReadCycleRow(const CycleRead& read) {
    auto row = core::State().main.tSpectrum.lData[read.row];
    if (read.first < 0 || read.first + devlink::kSpectrumBlock > static_cast<int>(row.size()))
        return false;
    return devlink::QORN_QUERY_SPECTRA_EX(static_cast<int16_t>(read.first), 1, read.selector,
                                          row.data() + read.first) == devlink::reply::Done;
}

bool Acquisition::TransferCycleSpectrum(bool reRead) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    const auto fail = [this] {
        host_.QORNOffline();
        return false;
    };

    if (s.nMcaModel == devlink::model::Zef) {
        if (devlink::QORN_QUERY_STATEZEF(s.tMcaStateZef) != devlink::reply::Done ||
            devlink::QORN_QUERY_STATEZEF_EX(s.tMcaStateZefEx) != devlink::reply::Done)
            return fail();
        const uint8_t* feature = s.tMcaStateZefEx.byExtPortFeature;
        if (feature[0] == 5 || feature[2] == 5) {
            devlink::Rs232Receive received{};
            if (devlink::QORN_QUERY_EXTENSION_RS232_RX(2, received) != devlink::reply::Done)
                return fail();
            std::copy(std::begin(received.byData), std::end(received.byData), s.byExtRs232Data.begin());
        }
        if (s.tMcaStateZef.nEdition == devlink::edition::Dalv && s.tMcaStateZef.nFirmwareVersion > 0x1505 &&
            devlink::QORN_QUERY_STATEZEF_EX2(s.tMcaStateZefEx2) != devlink::reply::Done)
            return fail();
        if (m.bExtInputWindowShown && hooks_.UpdateBufferedData)
            hooks_.UpdateBufferedData();
    }

    const devlink::McaState& st = s.tMcaState;
    const int mcsChannels = std::clamp<int>(st.nMcsChannels, 0, kMaxChannels);
    const int adcChannels = std::clamp<int>(st.nAdcChannels, 0, kMaxChannels);
    for (const CycleRead& read : PlanCycleRead(m.nActiveRepeatMode, st.nMcsInputType, s.bRejectedSpectrumOn,
                                               adcChannels, mcsChannels)) {
        if (!ReadCycleRow(read))
            return fail();
        platform::GetClock().Sleep(0);
    }

    if (state.core.bAdditionalDeviceConnected && m.bAdditionalSpectrum) {
        auto trace = s.lData[row::Additional];
        // The detector's sweep ended with the analyser's but for its serial lag: it has as long as a late
        // analyser, counted from the cycle's end. Where the cycle is read again, the detector's last sweep is
        // taken as it is: the read before may have taken its report.
        const bool complete = reRead || WaitForSweepEnd(0, [] {
                                  return (tarso::GetTarsoState() & tarso::state::SweepComplete) != 0;
                              });
        if (complete) {
            tarso::GetTarsoData(trace.data(), 1, mcsChannels, tarso::kCompletedSweep);
        } else {
            std::fill_n(trace.begin(), mcsChannels, 0u);
            m.bAdditionalSpectrum = false;
            SpecialMsgBox(QStringLiteral("The neutron detector has not finished its sweep.\r\rThe cycle is "
                                         "saved without the neutron trace."),
                          kNeutronSweepMissing);
        }
    }

    // The cycle's own start, times and counts, as its file names them; the live records still hold the
    // series' start.
    core::TakeCycleFigures(s, core::FiguresOfCycle(s));
    host_.ConvertTableGraph();
    m.bUnsavedSpectrum = true;
    return true;
}

void Acquisition::NoteSweepRead() {
    const int32_t expected = lastSweepRead_ + 1;
    const int32_t read = SweepOfCycleRead(expected, core::State().main.tSpectrum.tMcaState);
    // The analyser keeps only its last cycle: those it finished in between are gone.
    NoteSweepsNotRead(expected, read - 1);
    lastSweepRead_ = read;
}

void Acquisition::NoteCycleNotReadWhole() {
    const int32_t expected = lastSweepRead_ + 1;
    // The sweeps before the one in the analyser's memory are gone; that one may still wait for the next poll.
    const int32_t inMemory = SweepOfCycleRead(expected, core::State().main.tSpectrum.tMcaState);
    const int32_t last = std::max(expected, inMemory - 1);
    NoteSweepsNotRead(expected, last);
    lastSweepRead_ = last;
}

void Acquisition::NoteSweepsNotRead(int32_t first, int32_t last) {
    if (last < first)
        return;
    if (sweepsNotRead_ == 0) {
        const int64_t sweepMs = SweepMs(core::State().main.tSpectrum);
        if (shortestReadMs_ > sweepMs) {
            slowReadMs_ = shortestReadMs_;
            slowSweepMs_ = sweepMs;
        }
    }
    firstNotRead_ = first;
    lastNotRead_ = last;
    runsNotRead_.Add(first, last);
    sweepsNotRead_ += last - first + 1;
    SpecialMsgBox(SweepsNotReadText(false), kSweepsNotRead);
}

QString Acquisition::SweepsNotReadText(bool seriesEnded) const {
    // A notice names the sweeps just lost; the series' end names all it lost.
    SweepRuns latest;
    latest.Add(firstNotRead_, lastNotRead_);
    const SweepRuns& runs = seriesEnded ? runsNotRead_ : latest;
    QString text =
        QStringLiteral("Sweeps of the repeat series have not been read.\r\rThe analyser finished ") +
        runs.Text() + QStringLiteral(" before the program could read ") +
        QLatin1String(runs.OneSweep() ? "it" : "them") + QStringLiteral("; it keeps only its last sweep.");
    if (slowReadMs_ != 0) {
        // The repeat's offer takes the link as fast while "Interface ID" is 0: the notice says what to
        // change.
        const auto seconds = [](int64_t ms) {
            return core::FormatWithPoint(static_cast<double>(ms) / 1000.0, QStringLiteral("0.00"));
        };
        text += QStringLiteral("\r\rReading a cycle takes %1 s, longer than a sweep of %2 s. Choose a longer "
                               "dwell time or fewer ADC channels; with the setting \"Interface ID\" "
                               "(Communication) not 0, the repeat by firmware is offered only where the "
                               "link's speed allows it.")
                    .arg(seconds(slowReadMs_), seconds(slowSweepMs_));
    }
    if (seriesEnded)
        text += QStringLiteral("\r\rThe series has ended after sweep %1: ").arg(lastSweepRead_) +
                Counted(sweepsNotRead_, "sweep has", "sweeps have") + QStringLiteral(" not been read, and ") +
                Counted(filesSaved_, "file has", "files have") + QStringLiteral(" been written.");
    return text;
}

void Acquisition::TellSeriesEndWithSweepsNotRead() {
    const int32_t shown = MessageWindowHelpContext();
    if (sweepsNotRead_ != 0 && (shown == 0 || shown == kSweepsNotRead))
        SpecialMsgBox(SweepsNotReadText(true), kSweepsNotRead);
}

void Acquisition::UpdateCycleLabels() {
    const SpectrumRecord& s = core::State().main.tSpectrum;
    host_.ShowCycleLabels(ComputeCycleLabels(s.nMcaModel, s.tMcaState, s.tMcaStateZef, s.tMcaSystemData));
}

bool Acquisition::CycleSavedByThreshold(bool countDown) {
    MainVars& m = core::State().main;
    const SpectrumRecord& s = m.tSpectrum;
    const auto view = static_cast<std::size_t>(0);
    const int channels = std::clamp<int>(core::State().display.nChannels[view], 0, kMaxChannels);
    const auto mcs = s.lData[row::Mcs];
    const uint32_t highest = channels == 0 ? 0u : *std::max_element(mcs.begin(), mcs.begin() + channels);
    if (CycleIsSaved(m.lMinCountsToSave, s.tMcaState.nSweeps, highest, m.nSaveCountdown)) {
        m.nSaveCountdown = static_cast<int16_t>(m.nSaveAtLeastOneOf - 1);
        return true;
    }
    if (countDown)
        --m.nSaveCountdown;
    return false;
}

void Acquisition::StopSeriesForFile(const QString& message) {
    SpecialMsgBox(message, kSeriesStoppedAtFile);
    StopMeasurement();
}

QString Acquisition::SeriesStoppedForRoom() const {
    QString text = QStringLiteral("The repeat series has been stopped: the disk is full.\r\r");
    if (lastCycleFile_.isEmpty())
        return text + QStringLiteral("No file of the series has been written.");
    return text + QStringLiteral("The last file written is ") + lastCycleFile_ + QLatin1Char('.');
}

Acquisition::CycleSave Acquisition::SaveCycle(bool analyserRepeat) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    const QString path = RepeatFilePath(m.sRepeatDirectory, m.sRepeatFilenameBegin, m.lRepeatFilenameCount);
    // The room is that of the file this cycle writes, trace, received bytes and texts included: a check by a
    // smaller estimate let every later cycle meet a disk too full for it.
    const std::string bytes = analyserRepeat ? spectrum_file::RepeatSpectrumFileBytes(path)
                                             : spectrum_file::SpectrumFileBytes(path);
    const auto size = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    if (core::CountFilesThatFitIn(m.sRepeatDirectory, size) < 1) {
        // A full disk ends the series as the operator's F4 would, whichever window is active, and says so
        // beyond the series' end. The analyser's cycle stays in memory to be saved elsewhere.
        SpecialMsgBox(SeriesStoppedForRoom(), kSeriesStoppedForRoom);
        StopMeasurement(analyserRepeat);
        return CycleSave::SeriesStopped;
    }
    if (!CycleSavedByThreshold(analyserRepeat))
        return CycleSave::Skipped;
    if (!analyserRepeat && state.core.nRepeatAutomation > 3)
        --m.lAutoSaveFilesLeft;
    if (!QFileInfo(m.sRepeatDirectory).isDir())
        (void)core::CreateDirectoryPath(m.sRepeatDirectory);
    if (m.bRepeatNumberWrapped && QFileInfo::exists(path)) {
        StopSeriesForFile(QStringLiteral("The repeat series has been stopped.\r\rThe file ") + path +
                          QStringLiteral(" already exists."));
        return CycleSave::SeriesStopped;
    }
    spectrum_file::WriteFailure failure;
    const bool written = analyserRepeat ? spectrum_file::WriteRepeatSpectrumFile(path, bytes, &failure)
                                        : spectrum_file::WriteSpectrumFile(path, &failure);
    if (!written) {
        // The next cycle would take the same number.
        if (!analyserRepeat && state.core.nRepeatAutomation > 3)
            ++m.lAutoSaveFilesLeft;
        QString text = QStringLiteral("Cannot save the cycle.\r\rThe file ") + path +
                       QStringLiteral(" could not be written.");
        if (!failure.reason.isEmpty())
            text += QLatin1Char('\r') + failure.reason;
        // A disk that filled up all the same would fail every later cycle too; any other fault may pass. The
        // one message window tells both, and the cycle stays in memory to be saved elsewhere.
        if (failure.noRoom) {
            SpecialMsgBox(text + QStringLiteral("\r\r") + SeriesStoppedForRoom(), kCycleNotSaved);
            StopMeasurement(analyserRepeat);
            return CycleSave::SeriesStopped;
        }
        SpecialMsgBox(text, kCycleNotSaved);
        return CycleSave::Skipped;
    }
    lastCycleFile_ = path;
    m.tSpectrum.sTitle = RepeatTitle(path);
    host_.UpdateCaption();
    if (analyserRepeat) {
        // The count of the analyser's sweeps goes on over sweeps that were not read; the file numbers do not.
        state.core.lSweepsDone = lastSweepRead_;
        ++filesSaved_;
        if (state.core.nRepeatAutomation > 3)
            --m.lAutoSaveFilesLeft;
        m.lRepeatFilenameCount = NextRepeatFileNumber(m.lRepeatFilenameCount);
        if (m.lRepeatFilenameCount == 0)
            m.bRepeatNumberWrapped = true;
    }
    return CycleSave::Written;
}

void Acquisition::RepeatDirectoryAutomation(bool lastCycleGuard) {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    const devlink::McaState& st = m.tSpectrum.tMcaState;
    if (lastCycleGuard && st.nSweeps == state.core.lSweepsDone)
        return;
    const int16_t automation = state.core.nRepeatAutomation;
    const double now = qornfncs::NowAsDateValue();
    const double today = std::floor(now);
    if (automation == 3) {
        if (today <= m.dLastRepeatDirectoryDate)
            return;
        m.dLastRepeatDirectoryDate = today;
    } else if (automation >= 4 && automation <= 9) {
        if (m.lAutoSaveFilesLeft > 0)
            return;
        m.lAutoSaveFilesLeft = FilesPerRepeatDirectory(automation);
    } else {
        return;
    }
    const QString directory =
        NewRepeatDirectoryPath(state.core.sFavoriteRepeatDirectory, st.nSerialNumber, now);
    if (core::CreateDirectoryPath(directory))
        m.sRepeatDirectory = directory;
}

void Acquisition::PollProgramRepeat() {
    core::ProgramState& state = core::State();
    MainVars& m = state.main;
    SpectrumRecord& s = m.tSpectrum;
    if (!core::QueryDeviceStatus(host_) || !RefreshCompanionWindows())
        return;
    ShowDeviceWarnings();
    UpdateMeasurementLabels();
    if (!UpdateAcquisition())
        return;
    bFullRedrawPending = false;

    if (!m.bAcquiring) {
        const CycleSave save = SaveCycle(false);
        if (save == CycleSave::SeriesStopped)
            return;
        const int32_t saved = save == CycleSave::Written ? 1 : 0;
        const devlink::McaState& st = s.tMcaState;
        // Only a written file counts towards the series' end.
        const bool seriesEnds = (st.nSweeps != 0 && state.core.lSweepsDone + saved >= int32_t{st.nSweeps}) ||
                                st.nAcquisitionState == devlink::acqstate::PowerFailure;
        // The analyser's repeat word counts the saved cycles and says whether the series goes on.
        const auto writeRepeatWord = [&](bool running) {
            if (devlink::QORN_SET_USER_DATA(
                    8, qornfncs::RepeatDataToUserData(state.core.lSweepsDone + saved, running, 100)) ==
                devlink::reply::Done)
                return true;
            host_.QORNOffline();
            return false;
        };
        if (seriesEnds) {
            if (!writeRepeatWord(false))
                return;
            host_.UpdateCaption();
            m.bUnsavedSpectrum = false;
            if (state.core.nRepeatAutomation == 0)
                m.bRepeatSetupPending = true;
        } else {
            m.bAcquiring = true;
            if (!writeRepeatWord(true))
                return;
            host_.UpdateCaption();
            const int32_t stamp = TakeStartStamp();
            StartAdditionalDetector(stamp, 0);
            if (devlink::QORN_START_ACQUIRE(static_cast<int16_t>(m.nStartFlags | 1u), stamp) !=
                devlink::reply::Done) {
                host_.QORNOffline();
                return;
            }
            RepeatDirectoryAutomation(false);
        }
        if (saved != 0)
            m.lRepeatFilenameCount = NextRepeatFileNumber(m.lRepeatFilenameCount);
        if (saved != 0 && m.lRepeatFilenameCount == 0)
            m.bRepeatNumberWrapped = true;
        state.core.lSweepsDone += saved;
        bFullRedrawPending = true;
        // A power failure ended the measurement before the save.
        if (seriesEnds && m.nActiveRepeatMode != 0 && !MeasurementEnded(true))
            return;
    }
    host_.UpdateStatusbar();
}

} // namespace main_window
