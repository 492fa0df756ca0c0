/*
 * Builds the dialog for ADC channels, LLD, ULD, threshold and ADC input, and carries the entries
 * to the device or, offline, into the live records. Form_Load fills the widgets and sets up
 * working copies (lTemp...) and load-time copies (nOld...); the change handlers keep the working
 * copies current and feed the error gate behind the buttons. SendEntries is the route to the
 * device shared by OK and both visual buttons. As the visual buttons apply entries before OK is
 * pressed, Form_Unload has to roll back to the load-time copies unless bOkPressed_ was set.
 */
#include "setup_dialogs/McaWindow.h"

#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/HighVoltageQuestion.h"
#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/HighVoltageWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/SetupRules.h"
#include "setup_dialogs/VisualAdjustment.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace setup_dialogs {

namespace {

// Each flag is a separate complaint at the gate, so curing one leaves the others standing. The
// boxes raise the first three themselves; the order flag comes from the LLD and ULD handlers, as
// neither box alone can judge it.
const QString kThresholdFlag = QStringLiteral("threshold");
const QString kLldFlag = QStringLiteral("LLD");
const QString kUldFlag = QStringLiteral("ULD");
const QString kOrderFlag = QStringLiteral("LLD>=ULD");
const QColor kGrey(0x80, 0x80, 0x80);

// The text is padded for display; the number becomes the item data that Form_Load searches with
// findData.
struct ChannelItem {
    const char* text;
    int16_t channels;
};
// Keep the order ascending: Form_Load offers the first three entries by position, without asking
// for the model's limit.
constexpr std::array<ChannelItem, 8> kChannelItems = {{{"   128", 128},
                                                       {"   256", 256},
                                                       {"   512", 512},
                                                       {" 1024", 1024},
                                                       {" 2048", 2048},
                                                       {" 4096", 4096},
                                                       {" 8192", 8192},
                                                       {"16384", 16384}}};

// Changes one role in a copy of the palette, so the label's other colours stay as they were.
void SetTextColour(QLabel* label, const QColor& colour) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

// The parent owns the label, so the members that keep the pointer do not delete it.
QLabel* NamedLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// zef_ has to be settled first, because the decimals, text lengths, repairs and lists below depend
// on it.
McaWindow::McaWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("McaWindow"), QStringLiteral("MCA setup"), kHelpContext) {
    zef_ = Live().nMcaModel == devlink::model::Zef;
    LabelChannels = NamedLabel(QStringLiteral("LabelChannels"), QStringLiteral("Channels:"), this);
    ComboChannels = new QComboBox(this);
    ComboChannels->setObjectName(QStringLiteral("ComboChannels"));
    LabelThreshold =
        NamedLabel(QStringLiteral("LabelThreshold"), QStringLiteral("Threshold [2% - 60%]:"), this);
    // Decimals are allowed on the ZEF alone, whose threshold is kept in tenths of a per cent.
    TextThreshold = new NumericBox(QStringLiteral("TextThreshold"), this, {.decimals = zef_});
    CommandThr = NamedButton(QStringLiteral("CommandThr"), QStringLiteral("Visual threshold adjustment ..."));
    LabelLLD = NamedLabel(QStringLiteral("LabelLLD"), QString(), this);
    TextLLD = new NumericBox(QStringLiteral("TextLLD"), this);
    LabelULD = NamedLabel(QStringLiteral("LabelULD"), QString(), this);
    TextULD = new NumericBox(QStringLiteral("TextULD"), this);
    LabelNoteError[0] = NamedLabel(QStringLiteral("LabelNoteError(0)"), QStringLiteral("Note!"), this);
    LabelNoteError[1] = NamedLabel(QStringLiteral("LabelNoteError(1)"), QStringLiteral("LLD<ULD"), this);
    CommandLldUld =
        NamedButton(QStringLiteral("CommandLldUld"), QStringLiteral("Visual LLD/ULD adjustment ..."));
    LabelAdcInput = NamedLabel(QStringLiteral("LabelAdcInput"), QStringLiteral("ADC input:"), this);
    ComboAdcInput = new QComboBox(this);
    ComboAdcInput->setObjectName(QStringLiteral("ComboAdcInput"));
    // The buttons show once the windows they open are installed.
    CommandThr->setVisible(bool(Visual().ShowVisualThresholdWindow));
    CommandLldUld->setVisible(bool(Visual().ShowDiscriminatorWindow));

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(LabelChannels, row, 0);
    grid->addWidget(ComboChannels, row++, 1);
    grid->addWidget(LabelThreshold, row, 0);
    grid->addWidget(TextThreshold, row++, 1);
    grid->addWidget(CommandThr, row++, 0, 1, 2);
    grid->addWidget(LabelLLD, row, 0);
    grid->addWidget(TextLLD, row++, 1);
    grid->addWidget(LabelULD, row, 0);
    grid->addWidget(TextULD, row++, 1);
    auto* note = new QHBoxLayout;
    note->addWidget(LabelNoteError[0]);
    note->addWidget(LabelNoteError[1]);
    note->addStretch();
    grid->addLayout(note, row++, 0, 1, 2);
    grid->addWidget(CommandLldUld, row++, 0, 1, 2);
    grid->addWidget(LabelAdcInput, row, 0);
    grid->addWidget(ComboAdcInput, row++, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    // StandardButtons sets the three button pointers, so it must run before the gate and the
    // connections use them.
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    gate_.AddButton(CommandOk);
    // Beside an error-free entry this button needs a connected device, as the threshold is
    // adjusted there.
    gate_.AddButton(CommandThr, [] { return Online(); });
    // Form_Load disables the LLD and ULD widgets for this input; the condition keeps the gate from
    // enabling the button again.
    gate_.AddButton(CommandLldUld,
                    [] { return Live().tMcaState.nMcsInputType != devlink::mcsinput::InputRate; });
    gate_.OnChange([this] { ShowEntryErrors(); });
    TextThreshold->ReportTo(gate_, kThresholdFlag);
    TextLLD->ReportTo(gate_, kLldFlag);
    TextULD->ReportTo(gate_, kUldFlag);
    // Only the upper end is checked. A KIB threshold below 2 passes the gate, and CommandOk_Click
    // merely warns about it.
    TextThreshold->SetRange(std::nullopt, 60);
    TextLLD->setMaxLength(5);
    TextULD->setMaxLength(5);
    // Four characters hold a ZEF entry such as 60.0; the whole per cent of a KIB needs two digits.
    TextThreshold->setMaxLength(zef_ ? 4 : 2);
    TextLLD->SetRepair([](const QString& t) { return t.isEmpty() ? QStringLiteral("0") : t; });
    // Captures the dialog and not the number, so an emptied box gets the maximum of the channel
    // count picked at that moment.
    TextULD->SetRepair([this](const QString& t) { return t.isEmpty() ? QString::number(lTempMaxULD_) : t; });
    if (zef_) {
        // Brings a ZEF entry to one decimal, so 5 becomes 5.0, which matches the tenths that
        // ThresholdEntry sends.
        TextThreshold->SetRepair([](const QString& t) {
            return t.isEmpty() ? QStringLiteral("0.5")
                               : core::FormatWithPoint(NumericBox::NumberOf(t), QStringLiteral("0.0"));
        });
    } else {
        TextThreshold->SetRepair([](const QString& t) { return t.isEmpty() ? QStringLiteral("2") : t; });
    }
    // The text handlers are connected before Form_Load, so the texts it sets run through them like
    // typed ones.
    connect(TextThreshold, &QLineEdit::textChanged, this, &McaWindow::TextThreshold_Change);
    connect(TextLLD, &QLineEdit::textChanged, this, &McaWindow::TextLLD_Change);
    connect(TextULD, &QLineEdit::textChanged, this, &McaWindow::TextULD_Change);
    connect(CommandOk, &QPushButton::clicked, this, &McaWindow::CommandOk_Click);
    connect(CommandThr, &QPushButton::clicked, this, &McaWindow::CommandThr_Click);
    connect(CommandLldUld, &QPushButton::clicked, this, &McaWindow::CommandLldUld_Click);
    Form_Load();
    // Connected after Form_Load, since filling the list changes its index and would otherwise run
    // the handler that resets LLD and ULD.
    connect(ComboChannels, &QComboBox::currentIndexChanged, this, &McaWindow::ComboChannels_Click);
}

// The same code can sit on different rows. Code 4 is the third row of a KIB, but on a ZEF it
// shares the second row with code 3, and code 6 exists on the ZEF only. CommandOk_Click compares
// rows, so codes 3 and 4 count as the same input on a ZEF.
int McaWindow::InputPositionOf(int16_t code, bool zef) {
    switch (code) {
    case 0:
        return 0;
    case 3:
        return 1;
    case 4:
        return zef ? 1 : 2;
    case 6:
        return zef ? 2 : -1;
    default:
        return -1;
    }
}

// The order matters: lists, working copies and ranges come first, because setting the texts at
// once triggers the handlers and range checks that use them.
void McaWindow::Form_Load() {
    const devlink::McaState& mca = Live().tMcaState;
    const devlink::McaStateZef& zefState = Live().tMcaStateZef;
    const auto& visual = core::State().visual;

    bClear = false;
    for (size_t i = 0; i < kChannelItems.size(); ++i) {
        const ChannelItem& item = kChannelItems[i];
        // A ZEF with a maximum of 8192 gets seven entries, 128 to 8192; a KIB gets six, ending at
        // 4096.
        const bool offered =
            i < 3 || (zef_ ? zefState.nMaxAdcChannels >= item.channels : item.channels <= 4096);
        if (offered)
            ComboChannels->addItem(QString::fromLatin1(item.text), int(item.channels));
    }
    if (zef_)
        LabelThreshold->setText(QStringLiteral("Threshold [0% - 60%]:"));
    // The entries are locked, not dropped: SendEntries still sends the loaded LLD and ULD.
    if (mca.nMcsInputType == devlink::mcsinput::InputRate) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{LabelLLD, LabelULD, TextLLD, TextULD, CommandLldUld})
            w->setEnabled(false);
    }
    bOkPressed_ = false;
    bTemp2EcalState = visual.bVisualEnergyAxis;

    // The working copies are set before the texts. TextLLD_Change compares with lTempULD_ at once,
    // and a ULD still at 0 would raise the order flag during loading.
    nTempMcaChannels_ = mca.nAdcChannels;
    lTempMaxULD_ = MaxUld(nTempMcaChannels_, zef_);
    lTempLLD_ = mca.nAdcLowerLevel;
    lTempULD_ = mca.nAdcUpperLevel;
    // Two baselines start out equal. The nOld... values stay as they are for the roll-back, while
    // ShowVisualWindow moves the nUsed... values to what a visual window reports.
    nOldMcaChannels_ = nUsedMcaChannels = mca.nAdcChannels;
    nOldMcaInputAdc_ = nUsedMcaInputAdc = mca.nAdcInputMode;
    // Kept because input code 0 does not tell which of the two amplifier commands restores the
    // input.
    nOldInputPolarity_ = mca.nInputPolarity;
    nOldLLD_ = nUsedLLD = mca.nAdcLowerLevel;
    nOldULD_ = nUsedULD = mca.nAdcUpperLevel;
    nOldThreshold_ = nUsedThreshold = zef_ ? zefState.nThreshold : mca.nThreshold;

    // A count missing from the list gives -1, which shows as no selection. The row is remembered
    // so that ComboChannels_Click can ignore a repeated pick.
    nLastChannelsIndex_ = ComboChannels->findData(int(mca.nAdcChannels));
    ComboChannels->setCurrentIndex(nLastChannelsIndex_);

    if (zef_) {
        ComboAdcInput->addItem(QStringLiteral("shaping"));
        // The third row depends on the firmware. The row order has to agree with InputPositionOf
        // and with the switch in SendEntries.
        const bool pia = zefState.nFirmwareVersion >= 0x2100;
        ComboAdcInput->addItem(pia ? QStringLiteral("direct (PPA)") : QStringLiteral("direct"));
        if (pia)
            ComboAdcInput->addItem(QStringLiteral("direct (PIA)"));
    } else {
        ComboAdcInput->addItems(
            {QStringLiteral("Amplifier"), QStringLiteral("+3V direct"), QStringLiteral(" -3V direct")});
    }

    SetRangeLabels();
    // The ZEF record holds tenths, so a stored 25 is shown as 2.5.
    TextThreshold->setText(zef_ ? core::FormatWithPoint(zefState.nThreshold / 10.0, QStringLiteral("0.0"))
                                : QString::number(mca.nThreshold));
    TextLLD->setText(QString::number(mca.nAdcLowerLevel));
    TextULD->setText(QString::number(mca.nAdcUpperLevel));
    // A code may map to a row this list lacks: code 6 gives row 2, but older ZEF firmware has only
    // rows 0 and 1. That also ends as no selection.
    const int input = InputPositionOf(mca.nAdcInputMode, zef_);
    ComboAdcInput->setCurrentIndex(input < ComboAdcInput->count() ? input : -1);

    // The clamp keeps the copy inside both tables, and a negative count copies nothing.
    nSavedRoiCount_ = std::clamp<int16_t>(visual.nVisualRoiCount, 0, core::kMaxRois);
    std::copy_n(visual.tVisualRoiTable.begin(), nSavedRoiCount_, tSavedRoiTable_.begin());
    // Called directly because the note needs its first colour even if no flag changed while
    // loading.
    ShowEntryErrors();
}

// Has to follow every change of lTempMaxULD_. With a maximum of 1024 the LLD may reach 1023 and
// the ULD runs from 1 to 1024, which leaves room for at least one channel between them.
void McaWindow::SetRangeLabels() {
    LabelLLD->setText(QStringLiteral("LLD [0 - %1]:").arg(lTempMaxULD_ - 1));
    LabelULD->setText(QStringLiteral("ULD [%1 - 1]:").arg(lTempMaxULD_));
    TextLLD->SetRange(std::nullopt, lTempMaxULD_ - 1);
    TextULD->SetRange(1, lTempMaxULD_);
}

// LLD and ULD are channel numbers and lose their meaning with another channel count, so a new pick
// opens them to the full range.
void McaWindow::ComboChannels_Click() {
    const int position = ComboChannels->currentIndex();
    // Picking the current row again keeps the LLD and ULD already typed.
    if (position == nLastChannelsIndex_ || position < 0)
        return;
    nLastChannelsIndex_ = position;
    nTempMcaChannels_ = int16_t(ComboChannels->itemData(position).toInt());
    lTempMaxULD_ = MaxUld(nTempMcaChannels_, zef_);
    SetRangeLabels();
    TextLLD->setText(QStringLiteral("0"));
    TextULD->setText(QString::number(lTempMaxULD_));
    // setText emits no textChanged when the text stays the same, so the working copies are set
    // directly too.
    lTempLLD_ = 0;
    lTempULD_ = lTempMaxULD_;
}

void McaWindow::TextThreshold_Change() {
    // The range check of the box has raised or lowered its flag already.
}

// Either edit can cause or cure a wrong order, so both handlers test it. Equal values count as
// wrong: LLD 100 with ULD 100 raises the flag.
void McaWindow::TextLLD_Change() {
    lTempLLD_ = TextLLD->RoundedValue();
    gate_.SetError(kOrderFlag, lTempLLD_ >= lTempULD_);
}

// Shares the flag with the LLD handler, so raising the ULD to 101 cures a conflict that an LLD of
// 100 caused.
void McaWindow::TextULD_Change() {
    lTempULD_ = TextULD->RoundedValue();
    gate_.SetError(kOrderFlag, lTempLLD_ >= lTempULD_);
}

// Asks the gate instead of comparing again, so the note and the buttons follow the same state.
// Other errors, such as a threshold out of range, leave the note grey.
void McaWindow::ShowEntryErrors() {
    const bool order = gate_.HasError(kOrderFlag);
    LabelNoteError[0]->setText(order ? QStringLiteral("Error!") : QStringLiteral("Note!"));
    LabelNoteError[1]->setText(order ? QStringLiteral("LLD>=ULD") : QStringLiteral("LLD<ULD"));
    for (QLabel* label : LabelNoteError)
        SetTextColour(label, order ? QColor(Qt::red) : kGrey);
}

// On the ZEF 2.5 becomes 25; on the KIB 5 stays 5. Rounding absorbs the binary fraction that the
// multiplication can leave.
int16_t McaWindow::ThresholdEntry() const {
    return core::RoundToInt16(zef_ ? TextThreshold->Value() * 10 : TextThreshold->Value());
}

// Sends the working copies in three steps and stops at the first failure. The device may then hold
// some of the new settings already; the callers keep the dialog open, and closing it without OK
// rolls them back.
bool McaWindow::SendEntries() {
    const devlink::McaState& mca = Live().tMcaState;
    // Channel count and discriminators go out in one call, as the limits only make sense for their
    // channel count.
    if (!core::Done(
            devlink::QORN_SET_ADC_RES_DISCR(nTempMcaChannels_, int16_t(lTempLLD_), int16_t(lTempULD_)),
            *this))
        return false;
    const int16_t threshold = ThresholdEntry();
    if (!core::Done(zef_ ? devlink::QORN_SET_THRESHOLD_TENTHS(threshold)
                         : devlink::QORN_SET_THRESHOLD(threshold),
                    *this))
        return false;
    // With no row selected no input command goes out, and the status stays 0.
    int16_t status = 0;
    switch (ComboAdcInput->currentIndex()) {
    case 0:
        // The list has a single amplifier row, but the KIB has one command for each polarity, so
        // the live record decides between them.
        status = zef_ ? devlink::QORN_SET_MCA_INPUT_AMPLIFIER()
                      : (mca.nInputPolarity != 0 ? devlink::QORN_SET_MCA_INPUT_AMPLIFIER_NEG()
                                                 : devlink::QORN_SET_MCA_INPUT_AMPLIFIER_POS());
        break;
    case 1:
        status = zef_ ? devlink::QORN_SET_MCA_INPUT_DIRECT() : devlink::QORN_SET_MCA_INPUT_DIRECT_POS();
        break;
    case 2:
        status = zef_ ? devlink::QORN_SET_MCA_INPUT_DIRECT_PIA() : devlink::QORN_SET_MCA_INPUT_DIRECT_NEG();
        break;
    default:
        break;
    }
    return core::Done(status, *this);
}

// Checks and questions come before the entries are applied, and bOkPressed_ is set only at the
// very end. Each early return therefore leaves the dialog open, and a later cancel still rolls
// back.
void McaWindow::CommandOk_Click() {
    auto& state = core::State();
    devlink::McaState& mca = Live().tMcaState;
    devlink::McaStateZef& zefState = Live().tMcaStateZef;
    auto& visual = state.visual;

    // Brings both models to steps of 100 us. The KIB counts in 10 ms, so a stored 5 becomes 500.
    const int64_t timePerChannel =
        zef_ ? int64_t(zefState.lTimePerChannel) : int64_t(mca.nTimePerChannel) * 100;
    if (ContradictsRepeatMode(state.main.nRepeatMode, zef_, timePerChannel, nTempMcaChannels_,
                              mca.nMcsChannels, mca.nMcsInputType, Live().bRejectedSpectrumOn)) {
        core::PlayWarningSound();
        core::Message m;
        m.text = QStringLiteral("The number of channels contradicts the repeat mode.\r\rUse the number of "
                                "channels and reset to none repeat mode?");
        m.buttons = core::Buttons::YesNo;
        m.icon = core::Icon::Exclamation;
        m.helpButton = true;
        m.helpContext = 10601;
        if (core::ShowMessage(m) != core::Answer::Yes)
            return;
        if (!ResetToNoRepeat(*this))
            return;
    }
    // A sweep count of 0 skips the disk check; otherwise more sweeps than files that fit refuse
    // the OK.
    if (mca.nSweeps != 0 &&
        int64_t(mca.nSweeps) > core::CountSpectrumFilesThatFitIn(state.main.sRepeatDirectory)) {
        core::PlayWarningSound();
        core::Message m;
        m.text = QStringLiteral("Too many or too large files\rfor the available disk storage space!");
        m.icon = core::Icon::Exclamation;
        (void)core::ShowMessage(m);
        return;
    }
    // This only warns and then goes on with the value. The ZEF is left out, as its range starts at
    // 0.
    if (!zef_ && TextThreshold->Value() < 2) {
        core::PlayWarningSound();
        core::Message m;
        m.text = QStringLiteral("Warning!\r\rThreshold is below the standard minimum.");
        m.icon = core::Icon::Exclamation;
        m.helpButton = true;
        m.helpContext = 11101;
        (void)core::ShowMessage(m);
    }
    // ROIs are bound to a channel count, so a different count empties them and the load-time count
    // brings the saved table back. Example: loaded with 1024, adjusted offline at 2048, then 1024
    // picked again.
    if (nTempMcaChannels_ != mca.nAdcChannels) {
        if (nTempMcaChannels_ == nOldMcaChannels_) {
            visual.nVisualRoiCount = nSavedRoiCount_;
            visual.tVisualRoiTable = tSavedRoiTable_;
        } else {
            visual.nVisualRoiCount = 0;
        }
    }
    WaitCursor wait;
    const int position = ComboAdcInput->currentIndex();
    const int16_t threshold = ThresholdEntry();
    const bool channelsChanged = nTempMcaChannels_ != nOldMcaChannels_;
    // The top bit is masked off, so a setting of 2 counts with or without it.
    const bool automaticRoi = (Live().nStabUserSetting & 0x7FFF) == 2;
    if (Online()) {
        // Compared with what a visual window last used, or with the load-time values if none
        // reported, so spectra already taken with these settings survive the OK.
        const bool changed = lTempLLD_ != nUsedLLD || lTempULD_ != nUsedULD ||
                             nTempMcaChannels_ != mca.nAdcChannels || nTempMcaChannels_ != nUsedMcaChannels ||
                             threshold != nUsedThreshold ||
                             position != InputPositionOf(nUsedMcaInputAdc, zef_);
        if (changed) {
            // Clearing comes before SendEntries, so that no counts from the old settings remain
            // under the new ones.
            ForgetFileIdentity();
            if (!core::ClearSpectra(*this))
                return;
        }
        if (!SendEntries())
            return;
        if (channelsChanged) {
            // Channel numbers start at 0: with 1024 channels the stabilisation range is 0 to 1023.
            const int16_t last = int16_t(nTempMcaChannels_ - 1);
            if (automaticRoi) {
                if (!core::Done(devlink::QORN_SET_STABILISATION(Live().nStabUserSetting, 0, last), *this))
                    return;
                // A live centroid of 0 means stabilisation was off, so the second call puts the 0
                // back after the first has passed the user setting.
                if (mca.nStabCentroid == 0 && !core::Done(devlink::QORN_SET_STABILISATION(0, 0, last), *this))
                    return;
            } else {
                // Other stabilisation settings do not carry over to a new channel count. The range
                // 4 to 120 fits even the smallest count of 128, and the offline branch writes the
                // same values.
                Live().nStabUserSetting = 0;
                if (!core::Done(devlink::QORN_SET_USER_DATA(7, 0), *this) ||
                    !core::Done(devlink::QORN_SET_STABILISATION(0, 4, 120), *this))
                    return;
            }
            if (!core::Done(devlink::QORN_SET_ROI(int16_t(lTempLLD_), int16_t(lTempULD_)), *this))
                return;
        }
        if (!core::QueryDeviceStatus(*this))
            return;
    } else {
        // Offline the load-time values are the baseline. The live channel count is tested as well,
        // because CommandLldUld_Click may have written another one there.
        const bool changed = lTempLLD_ != nOldLLD_ || lTempULD_ != nOldULD_ || channelsChanged ||
                             nTempMcaChannels_ != mca.nAdcChannels || threshold != nOldThreshold_ ||
                             position != InputPositionOf(nOldMcaInputAdc_, zef_);
        if (changed) {
            ForgetFileIdentity();
            (void)core::ClearSpectra(*this);
        }
        mca.nAdcChannels = nTempMcaChannels_;
        mca.nAdcLowerLevel = int16_t(lTempLLD_);
        mca.nAdcUpperLevel = int16_t(lTempULD_);
        if (zef_)
            zefState.nThreshold = threshold;
        else
            mca.nThreshold = threshold;
        // The inverse of InputPositionOf for the KIB: rows 0, 1 and 2 give codes 0, 3 and 4.
        static constexpr std::array<int16_t, 3> kKibCodes = {0, 3, 4};
        if (position >= 0 && position < 3) {
            // Row 1 of a ZEF stands for two codes, so the live polarity decides: 0 gives code 3,
            // any other value code 4.
            if (zef_)
                mca.nAdcInputMode =
                    position == 0 ? 0 : (position == 2 ? 6 : (mca.nInputPolarity != 0 ? 4 : 3));
            else
                mca.nAdcInputMode = kKibCodes[size_t(position)];
        }
        if (channelsChanged) {
            if (!automaticRoi) {
                mca.nStabRoiBegin = 4;
                mca.nStabRoiEnd = 120;
                mca.nStabCentroid = 0;
                Live().nStabUserSetting = 0;
            }
            mca.nPresetRoiBegin = int16_t(lTempLLD_);
            mca.nPresetRoiEnd = int16_t(lTempULD_);
        }
    }
    // Both branches end here. If this fails, the dialog stays open and still counts as not
    // confirmed.
    if (!core::SetMcaChannelCount(*this, nTempMcaChannels_))
        return;
    wait.Release();
    // Must be set before accept(), because Form_Unload reads it and would otherwise undo the new
    // settings.
    bOkPressed_ = true;
    accept();
}

// Works on copies in the handover and takes them back after the window has closed, so a failed
// preparation returns before this method has assigned any member.
bool McaWindow::ShowVisualWindow(bool threshold) {
    VisualHandover handover;
    handover.nTempMcaChannels = nTempMcaChannels_;
    handover.nOldMcaChannels = nOldMcaChannels_;
    handover.nSavedRoiCount = nSavedRoiCount_;
    handover.tSavedRoiTable = tSavedRoiTable_;
    handover.bTemp2EcalState = bTemp2EcalState;
    if (!PrepareVisualView(handover, *this))
        return false;
    HandOverEnergyAxis(handover);
    lTempEnergyChannelFlags = handover.lTempEnergyChannelFlags;
    core::McaDialogReport report;
    const auto& show = threshold ? Visual().ShowVisualThresholdWindow : Visual().ShowDiscriminatorWindow;
    if (show)
        show(*this, lTempEnergyChannelFlags, report);
    // Only ever raised here, so a request from one visual window is not lost when the next one
    // makes none.
    if (report.bClear)
        bClear = true;
    // Without a report the nUsed... values stay, and OK goes on comparing with the earlier
    // settings.
    if (report.reported) {
        nUsedMcaChannels = report.nUsedMcaChannels;
        nUsedLLD = report.nUsedLLD;
        nUsedULD = report.nUsedULD;
        nUsedMcaInputAdc = report.nUsedMcaInputAdc;
        nUsedThreshold = report.nUsedThreshold;
    }
    TakeBackFromView(handover);
    bTemp2EcalState = handover.bTemp2EcalState;
    nSavedRoiCount_ = handover.nSavedRoiCount;
    tSavedRoiTable_ = handover.tSavedRoiTable;
    return true;
}

// The entries have to be on the device before the threshold window opens, and the result is read
// back from it afterwards. A refusal or failure at one step skips the rest.
void McaWindow::CommandThr_Click() {
    if (!core::OfferHighVoltage(zef_, *this, [this] {
            HighVoltageWindow highVoltage(this);
            (void)core::RunModal(highVoltage);
        }))
        return;
    {
        // The enclosing block ends the wait cursor before the visual window opens.
        WaitCursor wait;
        if (!SendEntries())
            return;
    }
    if (!ShowVisualWindow(true))
        return;
    // The connection may have been lost while the window was open, and then there is no device
    // threshold to read back.
    if (!Online()) {
        QORNOffline();
        return;
    }
    if (!core::QueryDeviceStatus(*this))
        return;
    const core::SpectrumRecord& live = Live();
    TextThreshold->setText(
        zef_ ? core::FormatWithPoint(live.tMcaStateZef.nThreshold / 10.0, QStringLiteral("0.0"))
             : QString::number(live.tMcaState.nThreshold));
}

// Unlike the threshold button this one also works offline. The state at the start is kept, so that
// a lost connection can be told from working offline all along.
void McaWindow::CommandLldUld_Click() {
    const bool wasOnline = Online();
    devlink::McaState& mca = Live().tMcaState;
    if (wasOnline) {
        {
            WaitCursor wait;
            if (!SendEntries())
                return;
        }
        // SendEntries does not query the status itself. An entry that differs from the recorded
        // threshold clears the spectra before the window opens.
        const int16_t analyserThreshold = zef_ ? Live().tMcaStateZef.nThreshold : mca.nThreshold;
        if (ThresholdEntry() != analyserThreshold && !core::ClearSpectra(*this))
            return;
    } else {
        // Offline the live records take the place of the device; Form_Unload reverts them if the
        // dialog is not confirmed.
        mca.nAdcChannels = nTempMcaChannels_;
        mca.nAdcLowerLevel = int16_t(lTempLLD_);
        mca.nAdcUpperLevel = int16_t(lTempULD_);
    }
    if (!ShowVisualWindow(false))
        return;
    if (Online() != wasOnline) {
        QORNOffline();
        return;
    }
    if (Online() && !core::QueryDeviceStatus(*this))
        return;
    // mca refers to the live record, so these are the values after the status query. Setting the
    // texts also updates the working copies and settles the order flag.
    TextLLD->setText(QString::number(mca.nAdcLowerLevel));
    TextULD->setText(QString::number(mca.nAdcUpperLevel));
}

// bClear is served first and applies after an OK too; the roll-back that follows is for the other
// ways of closing.
void McaWindow::Form_Unload() {
    devlink::McaState& mca = Live().tMcaState;
    if (bClear) {
        ForgetFileIdentity();
        // A failure takes the dialog offline; the load-time values then go back into the live records below.
        (void)core::ClearSpectra(*this);
    }
    if (bOkPressed_)
        return;
    if (Online()) {
        // Works on codes and not on list rows, since one ZEF row covers both 3 and 4. The calls
        // below stop at the first that fails.
        const auto restoreInput = [this]() -> int16_t {
            switch (nOldMcaInputAdc_) {
            case 0:
                return nOldInputPolarity_ != 0 ? devlink::QORN_SET_MCA_INPUT_AMPLIFIER_NEG()
                                               : devlink::QORN_SET_MCA_INPUT_AMPLIFIER_POS();
            case 3:
                return devlink::QORN_SET_MCA_INPUT_DIRECT_POS();
            case 4:
                return devlink::QORN_SET_MCA_INPUT_DIRECT_NEG();
            case 6:
                return devlink::QORN_SET_MCA_INPUT_DIRECT_PIA();
            default:
                return 0;
            }
        };
        (void)(core::Done(devlink::QORN_SET_ADC_RES_DISCR(nOldMcaChannels_, nOldLLD_, nOldULD_), *this) &&
               core::Done(zef_ ? devlink::QORN_SET_THRESHOLD_TENTHS(nOldThreshold_)
                               : devlink::QORN_SET_THRESHOLD(nOldThreshold_),
                          *this) &&
               core::Done(restoreInput(), *this) && core::QueryDeviceStatus(*this));
    }
    // Offline, or a restore that failed on the way: the live records get the load-time values back.
    if (!Online()) {
        mca.nAdcChannels = nOldMcaChannels_;
        mca.nAdcLowerLevel = nOldLLD_;
        mca.nAdcUpperLevel = nOldULD_;
        if (zef_)
            Live().tMcaStateZef.nThreshold = nOldThreshold_;
        else
            mca.nThreshold = nOldThreshold_;
        mca.nAdcInputMode = nOldMcaInputAdc_;
    }
    core::SetBusyPointer(false);
    auto& visual = core::State().visual;
    // Put back online and offline alike, as the ROI table is held in the program state.
    visual.nVisualRoiCount = nSavedRoiCount_;
    visual.tVisualRoiTable = tSavedRoiTable_;
}

} // namespace setup_dialogs
