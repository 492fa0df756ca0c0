// What the buttons of the connection, start and quit dialog do: the reset of the analyser, keeping its setup,
// reconnecting with the take-over, and stopping, transferring and switching the high voltage off at the end.
// Every failed device call takes the dialog to its reconnect question.
#include "core/InOutWindow.h"

#include "core/CycleFigures.h"
#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/InOutModes.h"
#include "core/PaintedWait.h"
#include "core/ProgramState.h"
#include "core/SetupSender.h"
#include "core/SetupTakeOver.h"
#include "core/SpectrumReset.h"
#include "core/TextHelpers.h"
#include "core/Titles.h"
#include "core/UserData.h"
#include "core/WindowHooks.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <array>

namespace core {
namespace {

// The dialog stays painted while it waits for the analyser; its buttons wait until the sequence is done.
void Wait(int64_t ms) {
    PaintedSleep(ms);
}

int64_t Now() {
    return platform::GetClock().NowMs();
}

// " [Measurement #hhnnss]" from the analyser's start stamp (" [Unstarted measurement]" without one); the
// dialog keeps a measurement without its facility code.
QString MeasurementTitle(int32_t startTime) {
    return core::MeasurementTitle(startTime, QString(), false, qornfncs::NowAsDateValue());
}

// A channel count of a record, as many as the spectrum rows hold.
int Channels(int16_t count) {
    // A negative count becomes 0, so that the transfer loop makes no device call for it, and a
    // count above the row length is cut to it.
    return std::clamp<int>(count, 0, core::kMaxChannels);
}

void ClearRow(core::SpectrumRecord& spectrum, int row) {
    auto counts = spectrum.lData[row];
    std::fill(counts.begin(), counts.end(), 0u);
}

// The quit answers read the live records.
inout::QuitFacts LiveQuitFacts() {
    const auto& state = State();
    const auto& spectrum = state.main.tSpectrum;
    // The values follow the member order of QuitFacts. They are gathered anew at each call,
    // because the transfer sets the unsaved flag and the switch-off polls change the voltage
    // between two questions.
    return {state.core.bMcaOnline, state.main.bUnsavedSpectrum, spectrum.tMcaStateZef.nEdition,
            spectrum.tMcaPower.lHighVoltage};
}

} // namespace

// Gate for the status of a device call. On a failure the dialog has already gone offline and left
// its busy state when this returns false, so the caller must return at once, without a second
// QORNOffline and without choosing a mode.
bool InOutWindow::Done(int16_t status) {
    if (status == devlink::reply::Done)
        return true;
    QORNOffline();
    return false;
}

void InOutWindow::ShowText(const QString& text) {
    LabelInfo->setText(text);
    // Paints now instead of at the next pass of the event loop, because a device call that holds
    // up the loop often follows directly.
    LabelInfo->repaint();
}

// Starts a sequence that Ready must end. Paths that fail get their Ready from QORNOffline, so only
// the successful end of a sequence calls it directly.
void InOutWindow::Busy() {
    busy_ = true;
    SetBusyPointer(true);
}

void InOutWindow::Ready() {
    busy_ = false;
    SetBusyPointer(false);
}

// Common end of every failed step. The online flag is cleared and the busy state released before
// ShowState is entered, since that mode turns into the reconnect question only for a link that is
// down.
void InOutWindow::QORNOffline() {
    auto& state = State();
    state.core.bMcaOnline = false;
    state.main.bAcquiring = false;
    state.main.bEvaluationScreen = true;
    state.main.nActiveRepeatMode = 0;
    Ready();
    (void)devlink::COMM_CLOSE();
    // The dialog can run without a main window, so each use of the pointer in these methods is
    // guarded.
    if (mainWindow_) {
        mainWindow_->StopPoll();
        mainWindow_->ShowOfflineStatus();
    }
    GoToMode(inout::mode::ShowState);
}

// "Reset Qorn and clear all spectra?" answered Yes: the analyser is brought to this program's basic state.
void InOutWindow::ResetAnalyser() {
    auto& state = State();
    auto& core = state.core;
    auto& main = state.main;
    auto& spectrum = main.tSpectrum;
    const int16_t mode = core.nInOutMode;
    const devlink::McaStateZef& zef = core.tConnectMcaStateZef;

    Busy();
    main.bEvaluationScreen = true;
    spectrum.bTrendAnalysisOn = false;

    // The ZEF copy of a KIB connection may still be an earlier analyser's.
    const bool isZef = devlink::IsZefState(core.tConnectMcaState);
    const bool dalv = isZef && zef.nEdition == devlink::edition::Dalv;
    // Only the two modes that were chosen because the voltage was above zero need the ramp down,
    // and a Dalv skips it even then.
    if ((mode == inout::mode::KeepHvOn || mode == inout::mode::ResetHvOn) && !dalv) {
        ShowText(QStringLiteral("Turning off HV."));
        Wait(2000);
        if (!Done(devlink::QORN_SET_HIGH_VOLTAGES(0, 0)))
            return;
        // The time limit is worked out once from the voltage at the start. The loop ends at zero
        // volts or at the limit, so a reading that never reaches zero cannot hold the dialog for
        // ever; the reset then goes on all the same.
        const int64_t until = Now() + HighVoltageWaitLimitMs(core.tConnectMcaPower.lHighVoltage, 0);
        while (core.tConnectMcaPower.lHighVoltage > 0 && Now() < until) {
            // Each poll overwrites the record that the loop condition and the displayed reading
            // use.
            if (!Done(devlink::QORN_QUERY_POWER(core.tConnectMcaPower)))
                return;
            ShowText(inout::HighVoltageReading(core.tConnectMcaPower.lHighVoltage,
                                               core.tConnectMcaState.nHvPolarity));
            Wait(kHighVoltagePollMs);
        }
        Wait(3000);
    }

    ShowText(QStringLiteral("Resetting Qorn."));
    AdoptModelOf(core.tConnectMcaState);

    const uint32_t features = uint32_t(zef.lFeatureFlags);
    // This looks at the ZEF record alone, which may be stale for a KIB, so the result counts only
    // together with isZef. A Ristel qualifies only without the power module, a Dalv or Fesk in any
    // case.
    const bool keepsSavedState =
        zef.nEdition == devlink::edition::Dalv || zef.nEdition == devlink::edition::Fesk ||
        (zef.nEdition == devlink::edition::Ristel && (features & devlink::feature::PowerModule) == 0);
    if (isZef && zef.nFirmwareVersion >= 0x1507 && keepsSavedState) {
        // The deletion gets a timeout of 30000 and the normal one is put back straight after it.
        // The calls are chained, so the first failure skips the rest; the link is closed by then,
        // and the raised timeout no longer matters to it.
        if (!Done(devlink::SET_TIMEOUT(30000)) || !Done(devlink::QORN_DELETE_MCA_STATE()) ||
            !Done(devlink::SET_TIMEOUT(core.lCommTimeout)))
            return;
    }
    if (!Done(devlink::QORN_RESET()))
        return;
    // With an SD card the mode switch gets a longer timeout, set before the call and put back
    // after it like the one for the deletion.
    const bool slowModeSwitch = isZef && (features & devlink::feature::SdCard) != 0;
    if (slowModeSwitch && !Done(devlink::SET_TIMEOUT(10000)))
        return;
    if (!Done(devlink::QORN_SET_MODE_MCS()))
        return;
    if (slowModeSwitch && !Done(devlink::SET_TIMEOUT(core.lCommTimeout)))
        return;
    // The 240 sent here is also written to the UserDataPreampPower word below; change both
    // together, or the stored word no longer matches the setting.
    if (!Done(devlink::QORN_SET_FAST(400)) || !Done(devlink::QORN_SET_SLOW(400)) ||
        !Done(devlink::QORN_SET_PREAMPLIFIER_POWER(240)))
        return;

    // The user data words are brought in line with the reset setup: the repeat, trend and
    // stabilisation entries are cleared, and the application tag is the same one that
    // KeepAnalyserSetup writes when the setup is kept.
    const std::array<std::pair<int16_t, int32_t>, 8> words = {{
        {UserDataTrendOn, 0},
        {1, 0},
        {2, 0},
        {UserDataAppTag, qornfncs::AppNameToUserData(kTagVeltra)},
        {UserDataHighVoltage, 0},
        {UserDataPreampPower, 240},
        {UserDataStabilisation, 0},
        {UserDataRepeat, qornfncs::RepeatDataToUserData(0, false, 0)},
    }};
    for (const auto& [word, value] : words) {
        if (!Done(devlink::QORN_SET_USER_DATA(word, value)))
            return;
    }
    // Both run this dialog's QORNOffline themselves when they fail.
    if (!ClearAllRois(*this) || !ResetEnergyCalibration(*this))
        return;

    // From here on the program's own records follow the analyser. They are touched only after the
    // device calls above have succeeded, so a failure up to this point leaves the spectrum in
    // memory as it was.
    main.nRepeatMode = 0;
    main.lMinCountsToSave = 0;
    main.nSaveAtLeastOneOf = 1;
    Wait(1500);

    // Runs over the row numbers from Mcs to RejectedMca, so these constants must stay consecutive,
    // with no row between them that has to survive a reset.
    for (int row = core::row::Mcs; row <= core::row::RejectedMca; ++row)
        ClearRow(spectrum, row);
    spectrum.lStartTime = 0;
    spectrum.dRealTime = 0;
    spectrum.lDeadTime = 0;
    // Here and in the two counters below, -1 stands for a count that is not available, which
    // differs from a count of zero; the transfer stores the same value in lPurCounter for a model
    // other than the ZEF.
    spectrum.lFastDeadTime = -1;
    spectrum.cyCounts = 0;
    spectrum.cyPdCounts = -1;
    spectrum.lPurCounter = -1;
    spectrum.sRemark1.clear();
    spectrum.sRemark2.clear();
    spectrum.sTitle = QStringLiteral(" [Unstarted measurement]");
    spectrum.Inspection = {};
    spectrum.Inspection.sDate = QStringLiteral("1969/12/31");
    main.bInspectionPromptAtStart = false;
    spectrum.bRejectedSpectrumOn = false;
    state.display.bShowRejected = false;

    if (!QueryDeviceStatus(*this))
        return;
    // Unlike QueryDeviceStatus, which is given the dialog and takes it offline itself, this query
    // only reports its failure, so the dialog must go offline here.
    if (!QueryExtendedState()) {
        QORNOffline();
        return;
    }
    ResetDisplayRanges();
    Ready();
    CloseDialog();
}

// "No" to the reset: the analyser's setup is kept, and a running measurement goes on for this program.
void InOutWindow::KeepAnalyserSetup() {
    auto& state = State();
    auto& main = state.main;
    auto& spectrum = main.tSpectrum;
    Busy();
    if (!QueryDeviceStatus(*this))
        return;
    if (!QueryExtendedState()) {
        QORNOffline();
        return;
    }
    const int16_t acquisition = spectrum.tMcaState.nAcquisitionState;
    // Waiting for a trigger counts as acquiring too, so such a measurement takes the live branch
    // below instead of being transferred as a finished one.
    main.bAcquiring =
        acquisition == devlink::acqstate::Running || acquisition == devlink::acqstate::WaitingForTrigger;
    // The voltage word is built from the live state, so the status query above has to come first;
    // otherwise the values of an earlier reading would be stored in the analyser.
    if (!Done(devlink::QORN_SET_USER_DATA(UserDataAppTag, qornfncs::AppNameToUserData(kTagVeltra))) ||
        !Done(devlink::QORN_SET_USER_DATA(UserDataHighVoltage,
                                          qornfncs::IntegersToUserData(spectrum.tMcaState.nHvInhibitMode,
                                                                       spectrum.tMcaState.nHighVoltage))))
        return;
    ResetDisplayRanges();
    if (main.bAcquiring) {
        main.bEvaluationScreen = false;
        // The result is dropped on purpose, because a lost link shows in bMcaOnline, which is
        // tested below.
        if (mainWindow_)
            (void)mainWindow_->AcquireSpectrum();
        // The spectrum record carries the start from here on, so that every later title reads it.
        spectrum.lStartTime = spectrum.tMcaState.lStartTime;
        spectrum.sTitle = MeasurementTitle(spectrum.lStartTime);
        if (!state.core.bMcaOnline) {
            // The live read lost the link: the main window has gone offline without a dialog of its own, as
            // this one is open; it asks to reconnect here.
            QORNOffline();
            return;
        }
    } else {
        // Nothing is running, so the analyser holds a complete measurement or none; it is read in
        // full and, through the transfer, marked as unsaved.
        main.bEvaluationScreen = true;
        if (!TransferSpectraFromDevice())
            return;
    }
    spectrum.Inspection.sDeviceId =
        FormatWithPoint(int32_t(spectrum.tMcaState.nSerialNumber), QStringLiteral("0000"));
    Ready();
    CloseDialog();
}

// "No will disconnect the Qorn again!"
void InOutWindow::GiveUpLink() {
    auto& state = State();
    // Closes the link directly instead of through QORNOffline, which would go to ShowState and ask
    // to reconnect although the user has just chosen to disconnect.
    state.core.bMcaOnline = false;
    (void)devlink::COMM_CLOSE();
    state.main.bEvaluationScreen = true;
    CloseDialog();
}

// Reached from the reconnect question, where the link is already down, so there is nothing to
// close here.
void InOutWindow::DeclineReconnect() {
    State().main.bEvaluationScreen = true;
    CloseDialog();
}

void InOutWindow::Reconnect() {
    auto& core = State().core;
    Busy();
    OpenDeviceConnection(uintptr_t(winId()), 0, -1, -1, 1050);
    // Whether the connection was made shows only in the online flag. The flag is tested a second
    // time below, since the check for another application may have given the link up, and the
    // take-over must not run without one.
    if (core.bMcaOnline)
        GiveUpIfOperatedElsewhere();
    else
        SetBlinkText(inout::kNotConnected, 12);
    // A failed step closes the link; the connection state below then asks again.
    if (core.bMcaOnline)
        (void)TakeOverDeviceSetup(*this);
    Ready();
    // Serves success and failure alike: ShowState leads to the setup question when the link is up
    // and back to the reconnect question when it is not.
    GoToMode(inout::mode::ShowState);
}

// Takes only outcomes of the kinds ConfirmClose and GoTo, which are the two that the After...
// functions return. Any other kind would be treated as a change to whatever mode it carries.
void InOutWindow::Follow(const inout::Outcome& next) {
    if (next.kind == inout::Outcome::ConfirmClose) {
        Confirm();
        CloseDialog();
    } else {
        GoToMode(next.mode);
    }
}

void InOutWindow::QuitWithUnsavedSpectrum() {
    Follow(inout::AfterUnsavedConfirmed(LiveQuitFacts()));
}

// On success the dialog is still busy, so that the voltage can be switched off in the same
// sequence; the caller has to see to Ready. On false the dialog is already offline and the caller
// just returns.
bool InOutWindow::StopAndTransfer() {
    auto& main = State().main;
    Busy();
    main.bAcquiring = false;
    main.bEvaluationScreen = true;
    ShowText(QStringLiteral("Stopping measurement."));
    Wait(3000);
    if (!Done(devlink::QORN_STOP_ACQUIRE()))
        return false;
    // The status is read after the stop because the transfer takes the channel counts, the times
    // and the start stamp from this record; an earlier reading would give those of a measurement
    // still running.
    if (!QueryDeviceStatus(*this))
        return false;
    ShowText(QStringLiteral("Transfering spectrum."));
    return TransferSpectraFromDevice();
}

void InOutWindow::StopMeasurement() {
    if (!StopAndTransfer())
        return;
    Ready();
    Follow(inout::AfterMeasurementStopped(LiveQuitFacts()));
}

// Works for a voltage that is on without a measurement and for one left on after StopAndTransfer.
// The flag decides whether the three seconds are waited before or after the polling, and which
// mode AfterHighVoltageOff is asked about.
void InOutWindow::SwitchHighVoltageOffToQuit(bool afterStop) {
    auto& state = State();
    auto& spectrum = state.main.tSpectrum;
    Busy();
    ShowText(QStringLiteral("Turning off HV."));
    // Keeps the inhibit mode that the analyser reports, whereas the reset sends 0 for it.
    if (!Done(devlink::QORN_SET_HIGH_VOLTAGES(0, spectrum.tMcaState.nHvInhibitMode)))
        return;
    if (afterStop)
        Wait(3000);
    // As in the reset, the limit ends the polling even with voltage left. AfterHighVoltageOff then
    // sees a reading above zero and chooses the notice that the voltage is on.
    const int64_t until = Now() + HighVoltageWaitLimitMs(spectrum.tMcaPower.lHighVoltage, 0);
    while (spectrum.tMcaPower.lHighVoltage > 0 && Now() < until) {
        if (!Done(devlink::QORN_QUERY_POWER(spectrum.tMcaPower)))
            return;
        if (mainWindow_)
            mainWindow_->UpdateStatusbar();
        Wait(kHighVoltagePollMs);
    }
    if (!afterStop)
        Wait(3000);
    Ready();
    const int16_t mode = afterStop ? inout::mode::QuitMeasuringHvOn : inout::mode::QuitHvOn;
    Follow(inout::AfterHighVoltageOff(mode, LiveQuitFacts()));
}

// Reads `channels` channels of one spectrum in blocks of 32 into a row.
bool InOutWindow::TransferRow(int16_t selector, int row, int channels) {
    auto counts = State().main.tSpectrum.lData[row];
    ProgressBar->setRange(0, std::max(channels - 1, 0));
    std::array<uint32_t, devlink::kSpectrumBlock> block{};
    // With 100 channels the blocks start at 0, 32, 64 and 96. The last one is stored whole, up to
    // channel 127, so a row may receive a few channels beyond the requested count.
    for (int first = 0; first < channels; first += devlink::kSpectrumBlock) {
        ProgressBar->setValue(first);
        if (!Done(devlink::QORN_QUERY_SPECTRA_EX(int16_t(first), 1, selector, block.data())))
            return false;
        // Cuts the block where the row has fewer channels left than a block holds, so that the
        // copy never runs past its end.
        const int n = std::min<int>(devlink::kSpectrumBlock, core::kMaxChannels - first);
        std::copy_n(block.begin(), n, counts.begin() + first);
    }
    return true;
}

// The spectra of the finished or stopped measurement with its times, shown in the dialog's own labels.
bool InOutWindow::TransferSpectraFromDevice() {
    auto& state = State();
    auto& spectrum = state.main.tSpectrum;
    const devlink::McaState& mca = spectrum.tMcaState;
    const devlink::McaStateZef& zef = spectrum.tMcaStateZef;
    using devlink::selector::Rejected;
    namespace row = core::row;

    ProgressBar->show();
    const bool rejected = spectrum.bRejectedSpectrumOn;
    const int mcsChannels = Channels(mca.nMcsChannels);
    // With the external TTL input there is no amplitude spectrum to fetch, so only the MCS rows
    // are read and the texts leave out the kind of spectrum.
    const bool amplitude = mca.nMcsInputType != devlink::mcsinput::ExternalTtl;
    ShowText(amplitude ? QStringLiteral("Transfering MCS spectrum.")
                       : QStringLiteral("Transfering spectrum."));
    if (!TransferRow(devlink::selector::Mcs, row::Mcs, mcsChannels))
        return false;
    if (rejected) {
        ShowText(amplitude ? QStringLiteral("Transfering rejected MCS spectrum.")
                           : QStringLiteral("Transfering rejected spectrum."));
        // The rejected spectrum is addressed by adding Rejected to the selector of the normal one
        // and has the same number of channels.
        if (!TransferRow(devlink::selector::Mcs + Rejected, row::RejectedMcs, mcsChannels))
            return false;
    } else {
        // Without a rejected spectrum the row is emptied, so that counts of an earlier measurement
        // do not appear beside the new ones.
        ClearRow(spectrum, row::RejectedMcs);
    }
    if (amplitude) {
        const int adcChannels = Channels(mca.nAdcChannels);
        ShowText(QStringLiteral("Transfering MCA Spectrum."));
        if (!TransferRow(devlink::selector::Amplitude, row::Mca, adcChannels))
            return false;
        if (rejected) {
            ShowText(QStringLiteral("Transfering rejected MCA spectrum."));
            if (!TransferRow(devlink::selector::Amplitude + Rejected, row::RejectedMca, adcChannels))
                return false;
        } else {
            ClearRow(spectrum, row::RejectedMca);
        }
    }
    ProgressBar->hide();

    const bool zefModel = spectrum.nMcaModel == devlink::model::Zef;
    spectrum.lStartTime = mca.lStartTime;
    // From this firmware on the time is put together from the completed channels and the time
    // spent in the current one. With channel 10, 20000 per channel and 5000 in the current
    // channel, (10 * 20000 + 5000) * 0.0001 gives 20.5.
    if (zefModel && zef.nFirmwareVersion >= 0x1300) {
        spectrum.dRealTime = (qornfncs::ULngToDbl(mca.lCurrentChannel) * double(zef.lTimePerChannel) +
                              qornfncs::ULngToDbl(zef.lChannelTime)) *
                             0.0001;
    } else {
        spectrum.dRealTime = mca.lRealTime;
    }
    spectrum.lDeadTime = mca.lDeadTime;
    spectrum.nTdf = mca.nTdf;
    TakeMeasurementCounts(spectrum);
    spectrum.sTitle = MeasurementTitle(spectrum.lStartTime);

    if (zefModel) {
        spectrum.lFastDeadTime = zef.lFastDeadTime;
        if (!Done(devlink::QORN_QUERY_STATEZEF_EX(spectrum.tMcaStateZefEx)))
            return false;
        const devlink::McaStateZefEx& ex = spectrum.tMcaStateZefEx;
        spectrum.lPurCounter = ex.lPurCounter;
        spectrum.lExtPortCounter[0] = uint32_t(ex.lExtCounter1);
        spectrum.lExtPortCounter[1] = uint32_t(ex.lExtCounter2);
        spectrum.lExtPortCounter[2] = 0;
        // The third counter is read only from a Dalv with this firmware or a later one; on other
        // ZEF models it keeps the 0 set above.
        if (zef.nEdition == devlink::edition::Dalv && zef.nFirmwareVersion >= 0x1506) {
            if (!Done(devlink::QORN_QUERY_STATEZEF_EX2(spectrum.tMcaStateZefEx2)))
                return false;
            spectrum.lExtPortCounter[2] = uint32_t(spectrum.tMcaStateZefEx2.lExtCounter3);
        }
        // Only the features 4 and 5, on entry 0 or 2, make the received bytes worth a query. The
        // buffer is zeroed first, so without one it holds no data of an earlier transfer.
        auto receives = [](uint8_t feature) { return feature == 4 || feature == 5; };
        spectrum.byExtRs232Data.fill(0);
        if (receives(ex.byExtPortFeature[0]) || receives(ex.byExtPortFeature[2])) {
            devlink::Rs232Receive received{};
            if (!Done(devlink::QORN_QUERY_EXTENSION_RS232_RX(1, received)))
                return false;
            std::copy(std::begin(received.byData), std::end(received.byData),
                      spectrum.byExtRs232Data.begin());
        }
    } else {
        // Sets the fields that only a ZEF delivers, so that nothing from a ZEF connected before
        // stays in the record.
        spectrum.lPurCounter = -1;
        spectrum.lExtPortCounter = {0, 0, 0};
        spectrum.byExtRs232Data.fill(0);
    }
    state.main.bSpectrumSmoothed = false;
    // Because of this flag AfterMeasurementStopped and AfterHighVoltageOff ask about the unsaved
    // spectrum before the program may close.
    state.main.bUnsavedSpectrum = true;
    return true;
}

} // namespace core
