/*
 * Edits the MCS channel count, time per channel and input, and shows the resulting measurement
 * time as the entries change. The time is typed in a unit set by factor_, the number of 100 us
 * steps in one typed unit. Form_Load chooses the factor and fits the labels to it, CheckTime
 * derives range and duration from it, and CommandOk_Click multiplies by it before use. OK sends
 * the result to the device or writes the live records offline, and both paths end in
 * SetMcsChannelCount.
 */
#include "setup_dialogs/McsWindow.h"

#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/StabilisationWarning.h"
#include "core/TextHelpers.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/tarso/Tarso.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/SetupRules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace setup_dialogs {

namespace {

// The box raises the time flag through its range check; the channels flag is raised while no
// channel count is selected. Either one holds back OK.
const QString kTimeFlag = QStringLiteral("time");
const QString kChannelsFlag = QStringLiteral("channels");
// Limits of the time per channel in 100 us: while typing, and after a channel count was picked.
constexpr int64_t kZefTypedLimit = 42949672;
// At a factor of 10000 this comes to the 26843 s named in the range label.
constexpr int64_t kZefPickedLimit = 268435455;
// 65535 counts of 10 ms, the most that 16 bits hold, at 100 steps each.
constexpr int64_t kKibLimit = 6553500;

// The KIB keeps the time in 10 ms in 16 bits; a ZEF's copy there saturates instead of wrapping.
int16_t TenMsOf(int64_t timePerChannel, bool zef) {
    // Ties go to the even number: 250 steps are 2.5 counts and give 2, while 350 steps give 4.
    const int64_t tenMs = core::RoundHalfEven(double(timePerChannel) / 100.0);
    // A ZEF time of 100000000 steps would be 1000000 counts and is stored as 65535. The 16 bits
    // come back in a signed type, which is why callers cast before they compare or send.
    return zef ? qornfncs::LngToUInt(int32_t(std::min<int64_t>(tenMs, 65535)))
               : qornfncs::LngToUInt(int32_t(std::clamp<int64_t>(tenMs, 0, 0xFFFFFFFF)));
}

} // namespace

// Form_Load runs last, with the text handler already connected, so the loaded time is checked and
// its duration shown like a typed one.
McsWindow::McsWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("McsWindow"), QStringLiteral("MCS setup"), kHelpContext) {
    zef_ = Live().nMcaModel == devlink::model::Zef;
    auto* channelsLabel = new QLabel(QStringLiteral("Channels:"), this);
    ComboChannels = new QComboBox(this);
    ComboChannels->setObjectName(QStringLiteral("ComboChannels"));
    LabelInterval = new QLabel(QStringLiteral("[10 - 655350 ms]:"), this);
    LabelInterval->setObjectName(QStringLiteral("LabelInterval"));
    TextTimePerChannel = new NumericBox(QStringLiteral("TextTimePerChannel"), this);
    // Five digits cover the 65535 counts of a KIB. Form_Load sets nine for a ZEF typed in 100 us
    // and three for a KIB typed in seconds.
    TextTimePerChannel->setMaxLength(5);
    TextTimePerChannel->SetRepair([](const QString& t) { return t.isEmpty() ? QStringLiteral("1") : t; });
    // Stands right behind the typed number: 25 followed by this 0 reads as 250 ms.
    TextConstant = new QLineEdit(QStringLiteral("0"), this);
    TextConstant->setObjectName(QStringLiteral("TextConstant"));
    TextConstant->setReadOnly(true);
    TextConstant->setFocusPolicy(Qt::NoFocus);
    TextConstant->setAlignment(Qt::AlignLeft);
    // Narrow: it only shows the digits that turn the typed number into the unit of the range.
    TextConstant->setFixedWidth(TextConstant->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 12);
    auto* durationLabel = new QLabel(QStringLiteral("Measurement time:"), this);
    LabelMeasurementTime = new QLabel(QStringLiteral("00:00:00"), this);
    LabelMeasurementTime->setObjectName(QStringLiteral("LabelMeasurementTime"));
    auto* inputLabel = new QLabel(QStringLiteral("Input:"), this);
    ComboInputType = new QComboBox(this);
    ComboInputType->setObjectName(QStringLiteral("ComboInputType"));
    // The row serves directly as the input code on loading and on OK, so the order must match
    // devlink::mcsinput.
    ComboInputType->addItems(
        {QStringLiteral("extern TTL"), QStringLiteral("Input Rate"), QStringLiteral("LLD/ULD")});

    auto* grid = new QGridLayout;
    grid->addWidget(channelsLabel, 0, 0);
    grid->addWidget(ComboChannels, 0, 1, 1, 2);
    grid->addWidget(LabelInterval, 1, 0);
    grid->addWidget(TextTimePerChannel, 1, 1);
    grid->addWidget(TextConstant, 1, 2);
    grid->addWidget(durationLabel, 2, 0);
    grid->addWidget(LabelMeasurementTime, 2, 1, 1, 2);
    grid->addWidget(inputLabel, 3, 0);
    grid->addWidget(ComboInputType, 3, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    gate_.AddButton(CommandOk);
    TextTimePerChannel->ReportTo(gate_, kTimeFlag);
    connect(TextTimePerChannel, &QLineEdit::textChanged, this, &McsWindow::TextTimePerChannel_Change);
    // Qt emits activated only when the user picks an entry, so filling the list in Form_Load does
    // not run the handler.
    connect(ComboChannels, &QComboBox::activated, this, &McsWindow::ComboChannels_Click);
    connect(CommandOk, &QPushButton::clicked, this, &McsWindow::CommandOk_Click);
    Form_Load();
}

// Without a selection the item data is empty and this gives 0; the channels flag keeps OK from
// using it.
int16_t McsWindow::Channels() const {
    return int16_t(ComboChannels->currentData().toInt());
}

void McsWindow::Form_Load() {
    const auto& state = core::State();
    const devlink::McaState& mca = Live().tMcaState;
    const devlink::McaStateZef& zefState = Live().tMcaStateZef;

    // The blanks serve the display and are trimmed for the item data, so that findData can match
    // the plain number.
    for (const char* item : {"  128", "  256", "  512", "1024", "2048", "4096"})
        ComboChannels->addItem(QString::fromLatin1(item), QString::fromLatin1(item).trimmed().toInt());
    if (zef_) {
        ComboChannels->addItem(QStringLiteral("8192"), 8192);
        ComboChannels->addItem(QStringLiteral("16384"), 16384);
    }
    // A live count that is not on the list leaves no selection, and the next line raises the flag
    // for it at once.
    ComboChannels->setCurrentIndex(ComboChannels->findData(int(mca.nMcsChannels)));
    gate_.SetError(kChannelsFlag, ComboChannels->currentIndex() < 0);

    // A KIB counts its time in 10 ms: it never runs below a factor of 100.
    factor_ = state.core.lDwellTimeFactor;
    if (!zef_)
        factor_ = std::max<int64_t>(factor_, 100);
    QString shown;
    if (zef_) {
        const uint32_t t = zefState.lTimePerChannel;
        // One typed unit is 100 us, so two zeros complete it: 25 reads as 2500 us. The constant
        // box is widened to show both.
        if (factor_ == 1) {
            LabelInterval->setText(QStringLiteral("[100 - 4294967200 \u00b5s]"));
            TextConstant->setText(QStringLiteral("00"));
            TextConstant->setFixedWidth(2 * TextConstant->width());
            TextTimePerChannel->setMaxLength(9);
            shown = QString::number(t);
        } else if (factor_ == 100) {
            // One typed unit is 10 ms: 1234 steps are shown as 12, which reads as 120 ms with the
            // constant behind it.
            LabelInterval->setText(QStringLiteral("[10 - 4294967 ms]"));
            shown = QString::number(core::RoundHalfEven(t / 100.0));
        } else {
            // Every other factor is shown in whole seconds without a constant: 30000 steps appear
            // as 3.
            LabelInterval->setText(QStringLiteral("[1 - 26843 s]"));
            TextConstant->setVisible(false);
            shown = QString::number(core::RoundHalfEven(t / 10000.0));
        }
    } else {
        // Read as unsigned, so a stored count of 40000 does not turn negative.
        const int32_t tenMs = qornfncs::UIntToLng(int16_t(mca.nTimePerChannel));
        if (factor_ == 10000) {
            LabelInterval->setText(QStringLiteral("[1 - 655 s]"));
            TextConstant->setVisible(false);
            TextTimePerChannel->setMaxLength(3);
            shown = QString::number(core::RoundHalfEven(tenMs / 100.0));
        } else {
            shown = QString::number(tenMs);
        }
    }
    // The range is set before the text, so the loaded time is judged by the factor now in force.
    CheckTime(zef_ ? kZefTypedLimit : kKibLimit);
    TextTimePerChannel->setText(shown.trimmed());
    ComboInputType->setCurrentIndex(mca.nMcsInputType >= 0 && mca.nMcsInputType < 3 ? mca.nMcsInputType : -1);
}

// The limit is in 100 us steps, so dividing by factor_ gives it in typed units: 6553500 / 100 =
// 65535 for a KIB. The duration follows from factor, channels and entry: 100 * 1024 * 10 / 10000 =
// 102.4 s. An entry out of range blanks the duration.
void McsWindow::CheckTime(int64_t limit) {
    TextTimePerChannel->SetRange(1, double(limit) / double(factor_));
    if (TextTimePerChannel->InRange()) {
        const double seconds = double(factor_) * Channels() * TextTimePerChannel->Value() / 10000.0;
        LabelMeasurementTime->setText(core::FormatDuration(seconds));
    } else {
        LabelMeasurementTime->clear();
    }
}

void McsWindow::TextTimePerChannel_Change() {
    CheckTime(zef_ ? kZefTypedLimit : kKibLimit);
}

// The typed time stays, but the duration depends on the channel count and has to be worked out
// again.
void McsWindow::ComboChannels_Click() {
    gate_.SetError(kChannelsFlag, ComboChannels->currentIndex() < 0);
    CheckTime(zef_ ? kZefPickedLimit : kKibLimit);
}

// The repeat mode question comes before the entries are applied, so declining it leaves the dialog
// open with nothing sent. Online, each step that fails ends the method the same way, though
// earlier steps may have reached the device.
void McsWindow::CommandOk_Click() {
    auto& state = core::State();
    devlink::McaState& mca = Live().tMcaState;
    devlink::McaStateZef& zefState = Live().tMcaStateZef;
    const int16_t channels = Channels();
    const int16_t input = int16_t(ComboInputType->currentIndex());
    // Held in 64 bits for the multiplication: 30 typed at a factor of 10000 gives 300000 steps.
    const int64_t v = int64_t(uint32_t(qornfncs::StringToULng(TextTimePerChannel->text())));
    const int64_t t = v * factor_;

    if (ContradictsRepeatMode(state.main.nRepeatMode, zef_, t, mca.nAdcChannels, channels, input,
                              Live().bRejectedSpectrumOn)) {
        core::PlayWarningSound();
        core::Message m;
        m.text =
            QStringLiteral("The values set in this dialog contradict the repeat mode.\r\rUse these values "
                           "and reset to none repeat mode?");
        m.buttons = core::Buttons::YesNo;
        m.icon = core::Icon::Exclamation;
        m.helpButton = true;
        m.helpContext = 10602;
        if (core::ShowMessage(m) != core::Answer::Yes)
            return;
        if (!ResetToNoRepeat(*this))
            return;
    }
    WaitCursor wait;
    // Compared in the unit each model stores: 100 us on the ZEF, 10 ms on the KIB.
    const bool timeChanged =
        zef_ ? t != int64_t(zefState.lTimePerChannel) : TenMsOf(t, zef_) != int16_t(mca.nTimePerChannel);
    const bool changed = channels != mca.nMcsChannels || input != mca.nMcsInputType || timeChanged;
    if (Online()) {
        if (changed) {
            ForgetFileIdentity();
            if (!core::ClearSpectra(*this))
                return;
        }
        if (!core::Done(devlink::QORN_SET_MCS_CHANNEL(channels), *this))
            return;
        switch (input) {
        case devlink::mcsinput::ExternalTtl: {
            // Taken before the command goes out, so it compares with the input in force until now.
            const bool toTtl = mca.nMcsInputType != devlink::mcsinput::ExternalTtl;
            if (!core::Done(devlink::QORN_SET_MCS_INPUT_TTL(), *this))
                return;
            // Only a change to the TTL input makes the amplitude ROIs meaningless.
            if (toTtl && !core::ClearAllRois(*this))
                return;
            break;
        }
        case devlink::mcsinput::InputRate:
            if (!core::Done(devlink::QORN_SET_MCS_INPUT_ICR(), *this))
                return;
            break;
        default:
            if (!core::Done(devlink::QORN_SET_MCS_INPUT_DISCR(), *this))
                return;
            break;
        }
        // The ZEF gets the time in 100 us steps, the KIB in counts of 10 ms.
        const int16_t timeStatus = zef_ ? devlink::QORN_SET_TIME_PER_CHANNELZEF(uint32_t(t))
                                        : devlink::QORN_SET_TIME_PER_CHANNEL(uint16_t(TenMsOf(t, zef_)));
        if (!core::Done(timeStatus, *this))
            return;
        const int16_t repeat = state.main.nRepeatMode;
        if (repeat == 1 || repeat == 4) {
            // The product is in 100 us steps, so a tenth of it is milliseconds. With factor 100,
            // 1024 channels and an entry of 10 this is 102400 ms: the watch time becomes 99900,
            // and the wait time 102347 at 38400 baud or 102383 otherwise.
            const double sweepMs = double(factor_) * channels * double(v) / 10.0;
            // In front of :: the name core still means the namespace, so the rounding calls below
            // are not affected by this local name.
            auto& core = state.core;
            core.lSweepWatchTime = core::RoundToInt32(sweepMs) - 2500;
            core.lSweepWaitTime = core::RoundToInt32(sweepMs - (core.lBaudRate == 38400 ? 53 : 17));
            // A sweep of 2500 ms or less leaves no positive watch time and gets the shortest poll
            // interval.
            core.lRepeatPollInterval = core.lSweepWatchTime < 1 ? 1 : 1500;
        }
        if (!core::QueryDeviceStatus(*this))
            return;
        if (state.core.bAdditionalDeviceConnected) {
            tarso::SetTarsoChannels(channels);
            tarso::SetTarsoDwellTime(int32_t(v));
        }
        // Comes after the status query, so the centroid is the current one. The wait cursor goes
        // before the message appears, and switching off means a centroid of 0 while the ROI limits
        // stay.
        if (input == devlink::mcsinput::ExternalTtl && mca.nStabCentroid != 0) {
            wait.Release();
            core::WarnStabilisationSwitchedOff(10201);
            Live().nStabUserSetting = 0;
            if (!core::Done(devlink::QORN_SET_STABILISATION(0, mca.nStabRoiBegin, mca.nStabRoiEnd), *this))
                return;
        }
    } else {
        // Offline a failed clearing does not stop the records from being written.
        if (changed) {
            ForgetFileIdentity();
            (void)core::ClearSpectra(*this);
        }
        mca.nMcsChannels = channels;
        if (zef_)
            zefState.lTimePerChannel = uint32_t(t);
        // For a KIB this is the stored time itself; for a ZEF it is a coarser copy beside
        // lTimePerChannel, capped at 65535.
        mca.nTimePerChannel = uint16_t(TenMsOf(t, zef_));
        mca.nMcsInputType = input;
    }
    // Only the TTL input changes the presentation; the other inputs leave it as it is.
    if (input == devlink::mcsinput::ExternalTtl)
        state.display.nPresentation = state.display.bShowRejected ? 2 : 0;
    // On failure the dialog stays open, although the settings above are already in place.
    if (!core::SetMcsChannelCount(*this, channels))
        return;
    wait.Release();
    accept();
}

} // namespace setup_dialogs
