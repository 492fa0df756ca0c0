/*
 * Proposes a high voltage and an inhibit mode, sends them to the analyser and follows the supply
 * to the new voltage. A pending setup file goes before the running voltage, and that before the
 * last one stored in the device. CommandOk_Click runs sending, Ramp and SettlingWait in one call;
 * nOkState_ is 0 when idle, 1 while that call runs and 2 once a further press ends the settling.
 * SetRunning locks the inputs meanwhile. A power failure or inhibit signal during the ramp leads
 * to HvShutDown, which unlocks them. Offline OK changes just the live record.
 */
#include "setup_dialogs/HighVoltageWindow.h"

#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/SetupSender.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/WindowHooks.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/DialogHooks.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/SetupRules.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace setup_dialogs {

namespace {

const QString kAttention = QStringLiteral("Attention! OK effects the high voltage!");
const QString kValueFlag = QStringLiteral("value");
const QString kPolarityFlag = QStringLiteral("polarity");
const QString kBusyFlag = QStringLiteral("busy");
// 300 ticks of 100 ms make the 30 seconds named in the settling text.
constexpr int kSettleTicks = 300; // of 100 ms
constexpr int kRampPauseMs = 200;
constexpr int kRampToleranceVolts = 10;

// The magnitude of the voltage in a setup file's text ("- 1200").
int16_t VoltsOfText(const QString& text) {
    // Sign and blanks before the first digit are skipped: "- 1200" gives 1200. A text without
    // digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && !text[i].isDigit())
        ++i;
    // The loop stops once the value passes 32767, so the 32-bit number cannot overflow. "99999" is
    // read in full to 99999 and then cut to 32767.
    int32_t volts = 0;
    for (; i < text.size() && text[i].isDigit() && volts <= 32767; ++i)
        volts = volts * 10 + text[i].digitValue();
    return int16_t(std::min<int32_t>(volts, 32767));
}

} // namespace

HighVoltageWindow::HighVoltageWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("HighVoltageWindow"), QStringLiteral("High voltage setup"),
                  kHelpContext) {
    Label[0] = new QLabel(QStringLiteral("High voltage [ 0 - 3600 V ]:"), this);
    Label[0]->setObjectName(QStringLiteral("Label(0)"));
    LabelPlusMinius = new QLabel(QStringLiteral("+"), this);
    LabelPlusMinius->setObjectName(QStringLiteral("LabelPlusMinius"));
    TextHighVoltage = new NumericBox(QStringLiteral("TextHighVoltage"), this);
    TextHighVoltage->setMaxLength(4);
    TextHighVoltage->SetRepair(
        [](const QString& text) { return QString::number(NumericBox::NumberOf(text), 'f', 0); });
    LabelPolarity = new QLabel(QStringLiteral("positive"), this);
    LabelPolarity->setObjectName(QStringLiteral("LabelPolarity"));
    auto* inhibitLabel = new QLabel(QStringLiteral("HV inhibit mode:"), this);
    ComboInhibitMode = new QComboBox(this);
    ComboInhibitMode->setObjectName(QStringLiteral("ComboInhibitMode"));
    ComboInhibitMode->addItems({QStringLiteral("unused"), QStringLiteral("Canberra HPGe"),
                                QStringLiteral("DSG HPGe"), QStringLiteral("EG&G Ortec HPGe")});

    auto* frame = new QGroupBox(QStringLiteral("According to setup file"), this);
    auto* frameLayout = new QVBoxLayout(frame);
    for (int i = 0; i < 2; ++i) {
        LabelHVSetupFile[size_t(i)] = new QLabel(frame);
        LabelHVSetupFile[size_t(i)]->setObjectName(QStringLiteral("LabelHVSetupFile(%1)").arg(i));
        frameLayout->addWidget(LabelHVSetupFile[size_t(i)]);
    }

    LabelAttention = new QLabel(kAttention, this);
    LabelAttention->setObjectName(QStringLiteral("LabelAttention"));
    QFont bold = LabelAttention->font();
    bold.setBold(true);
    LabelAttention->setFont(bold);
    // It blinks in place: hidden it keeps its room, so that the buttons stay under the pointer.
    QSizePolicy keepRoom = LabelAttention->sizePolicy();
    // The label is hidden and shown again about every second, so without this the fixed-size
    // dialog would change its height each time.
    keepRoom.setRetainSizeWhenHidden(true);
    LabelAttention->setSizePolicy(keepRoom);
    LabelAttention->setVisible(false);
    TimerAttention = new QTimer(this);
    TimerAttention->setObjectName(QStringLiteral("TimerAttention"));
    TimerAttention->setInterval(1000);

    auto* grid = new QGridLayout;
    grid->addWidget(Label[0], 0, 0);
    auto* value = new QHBoxLayout;
    value->addWidget(LabelPlusMinius);
    value->addWidget(TextHighVoltage);
    value->addWidget(LabelPolarity);
    grid->addLayout(value, 0, 1);
    grid->addWidget(inhibitLabel, 1, 0);
    grid->addWidget(ComboInhibitMode, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(frame);
    layout->addWidget(LabelAttention);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    UnloadByTimer(true);
    gate_.AddButton(CommandOk);
    TextHighVoltage->ReportTo(gate_, kValueFlag);
    // Setting the text in Form_Load already runs this handler, which clears the polarity flag.
    // Form_Load therefore raises that flag after it has filled the box.
    connect(TextHighVoltage, &QLineEdit::textChanged, this, &HighVoltageWindow::TextHighVoltage_Change);
    connect(CommandOk, &QPushButton::clicked, this, &HighVoltageWindow::CommandOk_Click);
    connect(TimerAttention, &QTimer::timeout, this, &HighVoltageWindow::TimerAttention_Timer);
    Form_Load();
}

int16_t HighVoltageWindow::StateCodeOf(int position) {
    // The last list entry has the code -1, the others their position. With nothing selected the
    // position is -1, which max turns into 0, "unused", so it is not mistaken for the fourth mode.
    return position == 3 ? int16_t(-1) : int16_t(std::max(position, 0));
}

int HighVoltageWindow::PositionOf(int16_t stateCode) {
    return stateCode == -1 ? 3 : stateCode;
}

void HighVoltageWindow::Form_Load() {
    auto& state = core::State();
    const auto& files = state.spectrumFile;
    devlink::McaState& mca = Live().tMcaState;
    const devlink::McaStateZef& zef = Live().tMcaStateZef;

    nOkState_ = 0;
    // The device's own limit counts for a connected ZEF only; otherwise 5000 V is the upper bound.
    // The label built in the constructor is replaced to match.
    nMaxHighVoltage_ = Online() && IsZef() ? zef.nPmMaxHv : int16_t(5000);
    TextHighVoltage->SetRange(std::nullopt, nMaxHighVoltage_);
    Label[0]->setText(QStringLiteral("High voltage [ 0 - %1 V]:").arg(nMaxHighVoltage_));

    // Values from a setup file that have not been applied yet take precedence over those of the
    // device. The flag is cleared in CommandOk_Click once the new voltage has been accepted and
    // stored.
    if (files.bHvSetupFilePending) {
        TextHighVoltage->setText(QString::number(VoltsOfText(files.sHvSetupFileVoltage)));
        // An inhibit mode that the list does not know gives -1 and so no selection, which OK sends
        // as "unused".
        ComboInhibitMode->setCurrentIndex(ComboInhibitMode->findText(files.sHvSetupFileInhibitMode));
    } else {
        int16_t lastCode = mca.nHvInhibitMode;
        int16_t lastVolts = mca.nHighVoltage;
        // Online the voltage last set is taken from user word 9, which CommandOk_Click writes.
        // Offline the live record is the only source.
        if (Online()) {
            if (!core::QueryDeviceStatus(*this))
                return;
            if (!core::Done(core::QueryUserWords(0), *this))
                return;
            // A word never written holds no voltage: it proposes 0 V and no inhibit mode, not the
            // (-1, 0) that unpacking a zero word gives.
            const int32_t word = state.core.lUserDataBuffer[9];
            // UserDataToIntegers returns the voltage and puts the mode into lastCode; for a zero
            // word it is not called, and the 0 set here stands.
            lastCode = 0;
            lastVolts = word == 0 ? int16_t(0) : qornfncs::UserDataToIntegers(lastCode, word);
        }
        int16_t code = lastCode;
        // A voltage that is on is shown with its own inhibit mode. With the voltage off, the last
        // one is proposed together with the mode stored beside it.
        if (mca.nHighVoltage != 0) {
            TextHighVoltage->setText(QString::number(mca.nHighVoltage));
            code = mca.nHvInhibitMode;
        } else {
            TextHighVoltage->setText(QString::number(lastVolts));
        }
        // With a nonzero nPmId the inhibit mode is fixed at "unused" and cannot be chosen.
        if (Online() && IsZef() && zef.nPmId != 0) {
            ComboInhibitMode->setCurrentIndex(0);
            ComboInhibitMode->setEnabled(false);
        } else {
            ComboInhibitMode->setCurrentIndex(PositionOf(code));
        }
    }

    const bool negative = mca.nHvPolarity != 0;
    LabelPlusMinius->setText(negative ? QStringLiteral("-") : QStringLiteral("+"));
    LabelPolarity->setText(negative ? QStringLiteral("negative") : QStringLiteral("positive"));
    LabelHVSetupFile[0]->setText(files.sHvSetupFileVoltage);
    LabelHVSetupFile[1]->setText(files.sHvSetupFileInhibitMode);
    ShowAttention(kAttention, Qt::red);
    // The warning stays hidden until TimerAttention shows it. Offline the timer is not started, as
    // OK then effects no voltage.
    LabelAttention->setVisible(false);

    if (!Online())
        return;
    if (IsZef() && (uint32_t(zef.lFeatureFlags) & devlink::feature::DetectorInfo) != 0) {
        if (!core::Done(devlink::QORN_QUERY_DETECTOR_INFO(0, state.setup.tDetectorInfo), *this))
            return;
        // The conflict replaces the warning text and holds OK back through the gate until the
        // voltage text is edited.
        if (mca.nHvPolarity != state.setup.tDetectorInfo.nPolarity) {
            LabelAttention->setText(QStringLiteral("Polarity conflict between MCA-ZEF and detector!"));
            gate_.SetError(kPolarityFlag, true);
        }
    }
    TimerAttention->start();
}

void HighVoltageWindow::QORNOffline() {
    // The link can be lost while SetRunning keeps Cancel disabled, so the button is given back
    // before the base class goes on.
    CommandCancel->setEnabled(true);
    SetupDialog::QORNOffline();
}

void HighVoltageWindow::TextHighVoltage_Change() {
    // An edit answers the polarity warning: the person has seen it.
    gate_.SetError(kPolarityFlag, false);
}

void HighVoltageWindow::TimerAttention_Timer() {
    LabelAttention->setVisible(!LabelAttention->isVisible());
    // The next interval follows the new state: 1.5 seconds shown, half a second hidden.
    TimerAttention->setInterval(LabelAttention->isVisible() ? 1500 : 500);
}

void HighVoltageWindow::ShowAttention(const QString& text, const QColor& colour) {
    QPalette colours = LabelAttention->palette();
    colours.setColor(QPalette::WindowText, colour);
    LabelAttention->setPalette(colours);
    LabelAttention->setText(text);
}

void HighVoltageWindow::SetRunning(bool running) {
    // The busy flag holds OK back through the gate. It is separate from the value and polarity
    // flags, so ending the run does not release a button that one of those still blocks.
    gate_.SetError(kBusyFlag, running);
    CommandCancel->setEnabled(!running);
    TextHighVoltage->setReadOnly(running);
    ComboInhibitMode->setAttribute(Qt::WA_TransparentForMouseEvents, running);
}

void HighVoltageWindow::CommandOk_Click() {
    // A press while an earlier one is still being worked on starts nothing new. It sets the state
    // that ends the loop in SettlingWait.
    if (nOkState_ != 0) {
        nOkState_ = 2;
        return;
    }
    nOkState_ = 1;
    auto& state = core::State();
    devlink::McaState& mca = Live().tMcaState;
    devlink::McaPower& power = Live().tMcaPower;
    const devlink::McaStateZef& zef = Live().tMcaStateZef;
    const int16_t code = StateCodeOf(ComboInhibitMode->currentIndex());
    const int16_t volts = int16_t(TextHighVoltage->RoundedValue());

    // The record is read afresh first, because the comparison below decides whether anything has
    // to be sent at all.
    if (Online() && !core::Done(core::QueryStateChecked(mca), *this))
        return;
    // With the same mode and voltage the dialog closes and the spectra stay. An inhibit signal of
    // 1 rules this out: the same values are then sent once more.
    if (code == mca.nHvInhibitMode && mca.nHvInhibitSignal != 1 && volts == mca.nHighVoltage) {
        accept();
        return;
    }
    SetRunning(true);
    // Worked out before sending, since the record's voltage is queried again during the ramp.
    // Going from 1200 to 1500 V gives 300 ticks; switching off, or changing the inhibit mode
    // alone, gives none.
    const int settleTicks = volts != mca.nHighVoltage && volts != 0 ? kSettleTicks : 0;

    if (!Online()) {
        // Offline there is no supply to wait for: the spectra are cleared, the record takes the
        // values and the dialog closes.
        ForgetFileIdentity();
        (void)core::ClearSpectra(*this);
        mca.nHighVoltage = volts;
        mca.nHvInhibitMode = code;
        accept();
        return;
    }

    if (!core::Done(core::QueryUserWords(0), *this))
        return;
    const int32_t preampWord = state.core.lUserDataBuffer[6];
    // User word 6 is compared with bits 4 to 7 of the preamplifier power. A difference is put
    // right only while the measured high voltage is 0, before the new voltage goes on, and the
    // power record is then read again.
    if (preampWord != (power.lPreampPower & 0xF0) && power.lHighVoltage == 0) {
        if (!core::Done(devlink::QORN_SET_PREAMPLIFIER_POWER(int16_t(preampWord & 0xFFFF)), *this) ||
            !core::Done(devlink::QORN_QUERY_POWER(power), *this))
            return;
    }
    ForgetFileIdentity();
    if (!core::ClearSpectra(*this))
        return;
    // Set before the voltage is sent and cleared again by HvShutDown, which reports the shutdown
    // itself.
    state.main.bReportHvShutdown = true;
    // This applies to a ZEF of edition 0 with firmware below 0x1307: if an inhibit mode is wanted
    // while the pin 5 mode is 1, the current source there is set to 0 before the voltage is sent.
    if (IsZef() && zef.nEdition == 0 && zef.nFirmwareVersion < 0x1307 && code != 0 && power.nPin5Mode == 1 &&
        !core::Done(devlink::QORN_SET_PIN5_CURRENT_SOURCE(0), *this))
        return;
    const int16_t status = devlink::QORN_SET_HIGH_VOLTAGES(volts, code);
    // The reply is looked at before Done gets it, so that a refusal above 3000 V is explained and
    // the person can enter a lower value. At 3000 V or less a refusal is handled like other failed
    // calls.
    if (volts > 3000 && status == devlink::reply::Refused) {
        core::Message m;
        m.text =
            QStringLiteral("The present Qorn firmware does not allow to set the high voltage\rto more than "
                           "3000 V.");
        m.icon = core::Icon::Information;
        (void)core::ShowMessage(m);
        SetRunning(false);
        nOkState_ = 0;
        return;
    }
    if (!core::Done(status, *this))
        return;

    WaitCursor wait;
    // Mode and voltage share one user word. Word 5 takes each new pair, also one with 0 V.
    const int32_t pair = qornfncs::IntegersToUserData(code, volts);
    if (!core::Done(devlink::QORN_SET_USER_DATA(5, pair), *this))
        return;
    // Word 9 is left alone when the voltage is switched off, so that Form_Load can propose the
    // last working voltage next time. Writing 0 V here would lose it.
    if (volts != 0 && !core::Done(devlink::QORN_SET_USER_DATA(9, pair), *this))
        return;
    state.spectrumFile.bHvSetupFilePending = false;
    // The blinking has to end first, as the same label now shows the measured voltage during the
    // ramp and then the countdown.
    TimerAttention->stop();
    ShowAttention(QString(), Qt::black);
    LabelAttention->setVisible(true);
    if (!Ramp(volts))
        return;
    // The busy pointer goes before the settling wait, during which the person may press
    // "Continue".
    wait.Release();
    SettlingWait(settleTicks);
    CommandCancel->setEnabled(true);
    accept();
}

// Waits until the measured voltage is near the wanted one, with status and power read anew on each
// pass. False means that the ramp was broken off and the dialog must not be accepted.
bool HighVoltageWindow::Ramp(int16_t volts) {
    auto& state = core::State();
    devlink::McaState& mca = Live().tMcaState;
    devlink::McaPower& power = Live().tMcaPower;
    platform::Clock& clock = platform::GetClock();
    // A supply that never gets there ends like a failed call, as the setup sender's wait does.
    const int64_t deadline = clock.NowMs() + core::HighVoltageWaitLimitMs(power.lHighVoltage, volts);
    // For 1200 V the loop ends at a reading from 1190 to 1210 V. If the last reading already lies
    // there, it does not run at all.
    while (std::abs(int64_t(power.lHighVoltage) - volts) > kRampToleranceVolts) {
        // Passing the deadline is treated like a lost connection, so a supply that sticks cannot
        // hold the dialog for good.
        if (clock.NowMs() > deadline) {
            QORNOffline();
            return false;
        }
        if (!core::Done(core::QueryStateChecked(mca), *this))
            return false;
        // Either of the two bits in 0xC counts as a power failure. It is tested before the inhibit
        // signal, so its message wins when both are present.
        if ((mca.byStatusFlags & 0xC) != 0) {
            HvShutDown(QStringLiteral("MCA power fail! Charge battery."), 10303);
            return false;
        }
        if (mca.nHvInhibitSignal == 1) {
            HvShutDown(QStringLiteral("HV inhibit! Check detector."), 10304);
            return false;
        }
        if (!core::Done(devlink::QORN_QUERY_POWER(power), *this))
            return false;
        if (core::MainWindowServices* main = core::MainWindow())
            main->UpdateStatusbar();
        // The hook may be empty, and calling an empty std::function throws, so both conditions are
        // needed.
        if (state.main.bDiagnosticsWindowShown && Hooks().UpdateDiagnostics)
            Hooks().UpdateDiagnostics();
        const int32_t measured = power.lHighVoltage;
        if (measured == 0) {
            LabelAttention->setText(QStringLiteral("HV off"));
        } else {
            // A reading within 2 V of the set voltage is shown as that voltage, which keeps small
            // fluctuations off the display: with 1200 V set, 1199 shows as 1200, but 1197 as 1197.
            const int32_t shown = std::abs(measured - mca.nHighVoltage) <= 2 ? mca.nHighVoltage : measured;
            LabelAttention->setText(
                (mca.nHvPolarity != 0 ? QStringLiteral("HV = -") : QStringLiteral("HV = +")) +
                QStringLiteral(" %1 V").arg(shown));
        }
        // The label is drawn at once, before the pause, and does not wait for a later paint event.
        LabelAttention->repaint();
        clock.Sleep(kRampPauseMs, true);
    }
    return true;
}

// Gives the input signal time to settle and returns when the ticks are used up or the person has
// pressed on. Zero ticks return before OK is renamed.
void HighVoltageWindow::SettlingWait(int ticks) {
    if (ticks <= 0)
        return;
    CommandOk->setText(QStringLiteral("Continue"));
    // OK must be free again to serve as "Continue". Its click reaches CommandOk_Click, finds the
    // state at 1 and sets 2, and the loop stops at its next check. Cancel stays disabled, as the
    // voltage is already on.
    gate_.SetError(kBusyFlag, false);
    CommandOk->setFocus();
    LabelAttention->setText(QStringLiteral("Waiting 30 seconds until the input signal is stable."));
    while (ticks > 0 && nOkState_ != 2) {
        platform::GetClock().Sleep(100, true);
        --ticks;
        // Tenths are rounded up to whole seconds: 299 to 291 ticks show 30, and 290 shows 29. The
        // label is therefore set about once a second and not on each tick.
        const QString text =
            QStringLiteral("Waiting %1 seconds until the input signal is stable.").arg((ticks + 9) / 10);
        if (LabelAttention->text() != text)
            LabelAttention->setText(text);
    }
}

void HighVoltageWindow::HvShutDown(const QString& reason, int helpContext) {
    auto& state = core::State();
    // The busy pointer that CommandOk_Click switched on is taken off before the message opens, as
    // that call has not returned yet.
    core::SetBusyPointer(false);
    core::PlayWarningSound();
    LabelAttention->setText(QStringLiteral("HV off"));
    // The record is set to 0 by hand, so that the status bar shows the voltage as off while the
    // message is still open.
    Live().tMcaPower.lHighVoltage = 0;
    if (core::MainWindowServices* main = core::MainWindow())
        main->UpdateStatusbar();
    core::Message m;
    m.text = reason + QStringLiteral("\r\rHV is turned off.");
    m.icon = core::Icon::Exclamation;
    m.helpButton = true;
    m.helpContext = helpContext;
    (void)core::ShowMessage(m);
    state.main.bReportHvShutdown = false;
    // The dialog goes back to its state before OK: inputs free, state 0 and the red warning
    // blinking. After the cause is removed, the person can press OK again or cancel.
    SetRunning(false);
    nOkState_ = 0;
    ShowAttention(kAttention, Qt::red);
    TimerAttention->start();
    LabelAttention->setVisible(true);
}

} // namespace setup_dialogs
