/*
 * Edits the gating of the analyser: the mode, the rejecting level, the shift of the gate signal
 * and the use of the rejected spectra. Form_Load first works out from the connection, the feature
 * flags and the firmware which modes and which shift range apply; ModeCode, PositionOfMode and
 * LiveShiftTenths rely on these two flags afterwards. ComboMode_Click enables the fields that suit
 * the mode. On OK the device is served first and the live gating fields are written last, so until
 * then they still hold the old values to compare with.
 */
#include "setup_dialogs/GatingWindow.h"

#include "core/DeviceCalls.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/StabilisationWarning.h"
#include "core/TextHelpers.h"
#include "core/UserData.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/SetupRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace setup_dialogs {

namespace {

const QString kShiftFlag = QStringLiteral("shift");
constexpr int kOff = 0;
constexpr int kDiscard = 1;
constexpr int kSort = 2;
// McaStateZefEx2.lFeatureFlags2: the analyser offers no "Discard" while online.
constexpr int32_t kNoDiscard = 4;

QString Tenths(double value) {
    return core::FormatWithPoint(value, QStringLiteral("0.0"));
}

} // namespace

GatingWindow::GatingWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("GatingWindow"), QStringLiteral("Gating setup"), kHelpContext) {
    ComboMode = new QComboBox(this);
    ComboMode->setObjectName(QStringLiteral("ComboMode"));
    ComboPolarity = new QComboBox(this);
    ComboPolarity->setObjectName(QStringLiteral("ComboPolarity"));
    ComboPolarity->addItems({QStringLiteral("low"), QStringLiteral("high")});
    LabelShift = new QLabel(QStringLiteral("Shift [0.0 ... 25.5 \u00b5sec]:"), this);
    LabelShift->setObjectName(QStringLiteral("LabelShift"));
    TextShift = new NumericBox(QStringLiteral("TextShift"), this, {.decimals = true, .minus = true});
    TextShift->setMaxLength(5);
    // The repaired text gets one decimal and a point, the form in which Form_Load shows the live
    // shift.
    TextShift->SetRepair([](const QString& t) { return Tenths(NumericBox::NumberOf(t)); });
    CheckTakeAccount = new QCheckBox(QStringLiteral("Take account of rejected spectra"), this);
    CheckTakeAccount->setObjectName(QStringLiteral("CheckTakeAccount"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Mode:"), this), 0, 0);
    grid->addWidget(ComboMode, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Reject if gate signal is:"), this), 1, 0);
    grid->addWidget(ComboPolarity, 1, 1);
    grid->addWidget(LabelShift, 2, 0);
    grid->addWidget(TextShift, 2, 1);
    grid->addWidget(CheckTakeAccount, 3, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    gate_.AddButton(CommandOk);
    TextShift->ReportTo(gate_, kShiftFlag);
    // Connected before Form_Load, which depends on the handler to enable CheckTakeAccount for the
    // sort mode.
    connect(ComboMode, &QComboBox::currentIndexChanged, this, &GatingWindow::ComboMode_Click);
    connect(CommandOk, &QPushButton::clicked, this, &GatingWindow::CommandOk_Click);
    Form_Load();
}

int GatingWindow::ModeCode() const {
    const int position = ComboMode->currentIndex();
    // No selection gives -1, which ComboMode_Click ignores and CommandOk_Click takes as off.
    if (position < 0)
        return -1;
    // With "Discard" in the list, positions 0, 1 and 2 are the codes themselves. Without it the
    // list is "Off", "Sort by state", so position 1 stands for code 2.
    if (discardOffered_)
        return position;
    return position == 1 ? kSort : kOff;
}

int GatingWindow::PositionOfMode(int code) const {
    // The inverse of ModeCode. A code without an entry, such as 1 while "Discard" is not offered,
    // gives -1 and leaves the list without a selection.
    if (discardOffered_)
        return code >= kOff && code <= kSort ? code : -1;
    return code == kOff ? 0 : (code == kSort ? 1 : -1);
}

int GatingWindow::LiveShiftTenths() const {
    // Only the low byte holds the shift. 0xF6 reads as 246, or 24.6 µs, when unsigned, and as -10,
    // or -1.0 µs, when signed.
    const auto byte = uint8_t(Live().tMcaStateZef.lGatingShift & 0xFF);
    return unsignedShift_ ? int(byte) : int(int8_t(byte));
}

void GatingWindow::Form_Load() {
    const devlink::McaStateZef& zef = Live().tMcaStateZef;
    // Offline the flag is not consulted and "Discard" is offered. This must be settled before the
    // list is filled and before a position is turned into a code or back.
    discardOffered_ = !(Online() && (Live().tMcaStateZefEx2.lFeatureFlags2 & kNoDiscard) != 0);
    // Older firmware takes the shift as an unsigned byte; newer firmware, and the record kept offline, as a
    // signed one.
    unsignedShift_ = Online() && zef.nFirmwareVersion < 0x1602;
    // The constructor's label already names the unsigned range, so its text changes in the signed
    // case only.
    if (unsignedShift_) {
        TextShift->SetRange(0.0, 25.5);
    } else {
        LabelShift->setText(QStringLiteral("Shift [-12.8 ... 12.7 \u00b5sec]:"));
        TextShift->SetRange(-12.8, 12.7);
    }

    ComboMode->addItem(QStringLiteral("Off"));
    if (discardOffered_)
        ComboMode->addItem(QStringLiteral("Discard"));
    ComboMode->addItem(QStringLiteral("Sort by state"));
    // The check box starts disabled. For a live sort mode the index change further down runs
    // ComboMode_Click, which enables it and leaves the check mark set here as it is.
    CheckTakeAccount->setEnabled(false);
    if (zef.byGatingMode == kSort) {
        ComboPolarity->setEnabled(true);
        TextShift->setEnabled(true);
        CheckTakeAccount->setChecked(Live().bRejectedSpectrumOn);
    } else {
        ComboPolarity->setEnabled(zef.byGatingMode == kDiscard);
        TextShift->setEnabled(false);
        CheckTakeAccount->setChecked(false);
    }
    ComboMode->setCurrentIndex(PositionOfMode(zef.byGatingMode));
    // The list has two entries, so a stored polarity above 1 is shown as "high".
    ComboPolarity->setCurrentIndex(std::min<int>(zef.byGatingPolarity, 1));
    TextShift->setText(Tenths(LiveShiftTenths() / 10.0));
}

void GatingWindow::ComboMode_Click() {
    // Leaving the sort mode also removes the check mark, so OK reads a disabled box as unchecked.
    // Going back to sort does not restore it.
    switch (ModeCode()) {
    case kOff:
        ComboPolarity->setEnabled(false);
        TextShift->setEnabled(false);
        CheckTakeAccount->setEnabled(false);
        CheckTakeAccount->setChecked(false);
        break;
    case kDiscard:
        ComboPolarity->setEnabled(true);
        TextShift->setEnabled(false);
        CheckTakeAccount->setEnabled(false);
        CheckTakeAccount->setChecked(false);
        break;
    case kSort:
        ComboPolarity->setEnabled(true);
        TextShift->setEnabled(true);
        CheckTakeAccount->setEnabled(true);
        break;
    default:
        break;
    }
}

// Fetches the rejected spectrum, and the amplitude spectrum where there is one, without clearing
// anything. It serves the case where the gating stays and the rejected spectra are newly taken
// account of.
bool GatingWindow::ReadSpectra() {
    const devlink::McaState& mca = Live().tMcaState;
    WaitCursor wait;
    // The rows the end-of-measurement transfer fills from the same selectors.
    const auto pass = [&](int16_t selector, int row, int16_t channels) {
        auto counts = Live().lData[row];
        // The spectrum is read in blocks of kSpectrumBlock channels, and the last block is asked
        // for whole even if the channels end inside it. With no channels the loop does not run and
        // the pass succeeds.
        for (int first = 0; first <= channels - 1; first += devlink::kSpectrumBlock) {
            std::array<uint32_t, devlink::kSpectrumBlock> block{};
            if (!core::Done(devlink::QORN_QUERY_SPECTRA_EX(int16_t(first), 1, selector, block.data()), *this))
                return false;
            // The copy is cut at kMaxChannels, so a last block that reaches beyond it does not
            // write past that channel.
            const int count = std::min<int>(devlink::kSpectrumBlock, core::kMaxChannels - first);
            std::copy_n(block.begin(), std::max(count, 0), counts.begin() + first);
        }
        return true;
    };
    if (!pass(devlink::selector::Rejected + devlink::selector::Mcs, core::row::RejectedMcs, mca.nMcsChannels))
        return false;
    // With the external TTL input the amplitude spectrum is left out and the first pass alone
    // decides the result.
    if (mca.nMcsInputType != devlink::mcsinput::ExternalTtl &&
        !pass(devlink::selector::Amplitude, core::row::Mca, mca.nAdcChannels))
        return false;
    return true;
}

void GatingWindow::CommandOk_Click() {
    auto& state = core::State();
    const devlink::McaState& mca = Live().tMcaState;
    devlink::McaStateZef& zef = Live().tMcaStateZef;
    const bool takeAccount = CheckTakeAccount->isChecked();

    // The unsigned time per channel is capped at the largest int32 before the conversion, as a
    // greater value would turn negative. The check uses the new state of the check box, not the
    // stored one.
    if (state.main.nRepeatMode == 1 &&
        !core::IsDwellTimeSufficient(int32_t(std::min<uint32_t>(zef.lTimePerChannel, 0x7FFFFFFF)),
                                     mca.nAdcChannels, mca.nMcsChannels, mca.nMcsInputType, takeAccount)) {
        core::Message m;
        m.text = QStringLiteral(
            "Setttings contradict the repeat mode.\r\rUse settings and reset to no repeat mode?");
        m.buttons = core::Buttons::YesNo;
        m.icon = core::Icon::Exclamation;
        m.helpButton = true;
        m.helpContext = 10804;
        // Unless the answer is Yes, the dialog stays open and nothing has been sent or stored yet.
        if (core::ShowMessage(m) != core::Answer::Yes)
            return;
        if (!ResetToNoRepeat(*this))
            return;
    }
    // An empty selection in either list counts as 0: gating off, level low.
    const int code = std::max(ModeCode(), 0);
    const int polarity = std::max(ComboPolarity->currentIndex(), 0);
    // Rounding comes before the byte is taken, as a product such as 2.3 * 10 need not be exactly
    // 23. A shift of -1.0 gives -10, which is sent as 0xF6.
    const int tenths = core::RoundToInt32(TextShift->Value() * 10);
    const auto shiftByte = uint8_t(tenths & 0xFF);
    const bool sort = code == kSort;
    if (Online()) {
        const bool changed =
            polarity != zef.byGatingPolarity || code != zef.byGatingMode || tenths != LiveShiftTenths();
        // A changed gating makes the collected counts useless, so they are cleared. With the same
        // gating they stay, and the spectra are read from the device only if the rejected ones
        // were not taken account of before.
        if (changed) {
            if (!core::Done(devlink::QORN_SET_GATING(uint8_t(code), uint8_t(polarity), shiftByte), *this))
                return;
            // The live record still holds the old mode here, so this is true when the sort mode is
            // being left while a stabilisation centroid is set. Stabilisation is then dropped from
            // the live setting and from user word 7, and the person is told.
            if (!sort && zef.byGatingMode == kSort && mca.nStabCentroid != 0) {
                Live().nStabUserSetting = 0;
                core::WarnStabilisationSwitchedOff(11205, false);
                if (!core::Done(devlink::QORN_SET_USER_DATA(7, 0), *this))
                    return;
            }
            if (!core::ClearSpectra(*this))
                return;
        } else if (!Live().bRejectedSpectrumOn && takeAccount && sort && !ReadSpectra()) {
            return;
        }
        // The option is sent even when the gating is unchanged, since the check box may have
        // changed alone.
        if (!core::SetDeviceOptionBit(*this, 2, sort && takeAccount))
            return;
    }
    // From here no device call can fail any more, so mode, polarity and shift enter the record
    // together. A return further up leaves all three at their old values.
    ForgetFileIdentity();
    Live().bRejectedSpectrumOn = sort && takeAccount;
    zef.byGatingMode = uint8_t(code);
    zef.byGatingPolarity = uint8_t(polarity);
    // The upper three bytes are kept: 0x00000105 with a shift of -1.0 becomes 0x000001F6.
    zef.lGatingShift = int32_t((uint32_t(zef.lGatingShift) & 0xFFFFFF00u) | shiftByte);
    accept();
}

} // namespace setup_dialogs
