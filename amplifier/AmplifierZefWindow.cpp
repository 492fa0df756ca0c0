/*
 * Runs the amplifier dialog of the MCA-ZEF by lists of commands. Form_Load reads the live record
 * into the controls, works out in caps_ what this analyser offers and keeps the loaded settings in
 * held_. Controls() gathers the choices, SendSequence turns them into the command list for the
 * action at hand, and RunCommands executes the list in order, stopping at the first failure and
 * raising bClear where a command asks for it. OK sends and keeps the choices; a close without OK
 * goes back to held_, by commands online or in the live record offline.
 */
#include "amplifier/AmplifierZefWindow.h"

#include "amplifier/AmplifierTools.h"
#include "amplifier/HistogramWindow.h"
#include "amplifier/TriggerThrWndw.h"
#include "core/DeviceCalls.h"
#include "core/DeviceLink.h"
#include "core/HighVoltageQuestion.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/StabilisationWarning.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "platform/zef_tools/ZefTools.h"
#include "setup_dialogs/HighVoltageWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/SetupRules.h"
#include "setup_dialogs/VisualAdjustment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace amplifier {

namespace {

using setup_dialogs::Live;
using setup_dialogs::NumericBox;
using setup_dialogs::Online;

QLabel* NamedLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QComboBox* NamedCombo(const QString& name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

// Serves the fine gain as well as the times. maxLength counts the point too: 6 holds 6.5000, 5
// holds 500.0 and 4 holds 25.0.
NumericBox* TimeBox(const QString& name, int maxLength, QWidget* parent) {
    auto* box = new NumericBox(name, parent, {.decimals = true});
    box->setMaxLength(maxLength);
    box->setAlignment(Qt::AlignRight);
    return box;
}

QString Tenth(double value) {
    return core::FormatWithPoint(value, QStringLiteral("0.0"));
}

// Turns one command into one analyser call and hands back its status, which RunCommands judges.
// The command's numbers are only cast to the width each call takes, so the builder of the sequence
// answers for their ranges.
int16_t Execute(const ZefCommand& c) {
    using namespace devlink;
    auto& live = Live();
    switch (c.op) {
    // Makes no call and returns 0, so RunCommands can go on to the command's marks flag.
    case ZefOp::Mark:
        return 0;
    case ZefOp::SetGain:
        return QORN_SET_GAIN(int16_t(c.a), uint16_t(c.b));
    case ZefOp::ShapingLow:
        return QORN_SET_SHAPING_TIME_LOW();
    case ZefOp::ShapingHigh:
        return QORN_SET_SHAPING_TIME_HIGH();
    case ZefOp::ShapingPair:
        return QORN_SET_SHAPING_TIME_PAIR(int16_t(c.a), int16_t(c.b));
    case ZefOp::TriggerFilter:
        return QORN_SET_TRIGGER_FILTER(int16_t(c.a), int16_t(c.b));
    case ZefOp::Baseline:
        return QORN_SET_BASELINE_RESTORING(uint8_t(c.a));
    case ZefOp::PolarityPos:
        return QORN_SET_INPUT_POLARITY_POS();
    case ZefOp::PolarityNeg:
        return QORN_SET_INPUT_POLARITY_NEG();
    case ZefOp::AmplifierPos:
        return QORN_SET_MCA_INPUT_AMPLIFIER_POS();
    case ZefOp::AmplifierNeg:
        return QORN_SET_MCA_INPUT_AMPLIFIER_NEG();
    case ZefOp::PileUp:
        return QORN_SET_PILE_UP_REJECTION(int16_t(c.a));
    case ZefOp::PzcManual: {
        McaPzcResult result{};
        return QORN_SET_PZC_MANUAL(int16_t(c.a), result);
    }
    case ZefOp::Stabilisation:
        return QORN_SET_STABILISATION(int16_t(c.a), int16_t(c.b), int16_t(c.c));
    case ZefOp::OffsetDac:
        return QORN_SET_OFFSET_DAC(int16_t(c.a));
    case ZefOp::FlatTop:
        return QORN_SET_FLAT_TOP_TIME(int16_t(c.a));
    case ZefOp::FlatTop2:
        return QORN_SET_FLAT_TOP_TIME2(int16_t(c.a), int16_t(c.b));
    case ZefOp::Jitter:
        return QORN_SET_JITTER_CORRECTION(int16_t(c.a));
    case ZefOp::EvalFilter:
        return QORN_SET_EVAL_FILTER_TYPE(int16_t(c.a));
    case ZefOp::TriggerParam:
        return QORN_SET_TRIGGER_PARAM(int16_t(c.a), int32_t(c.b));
    case ZefOp::CoreClock:
        return QORN_SET_CORE_CLOCK(int16_t(c.a));
    case ZefOp::SamplingRate:
        return QORN_SET_SAMPLING_RATE(int16_t(c.a));
    case ZefOp::MinEventDistance:
        return QORN_SET_MINIMUM_EVENT_DISTANCE(int16_t(c.a));
    // The two queries write into the live record itself, so its extended state is fresh once they
    // have run.
    case ZefOp::QueryEx2:
        return QORN_QUERY_STATEZEF_EX2(live.tMcaStateZefEx2);
    case ZefOp::QueryEx3:
        return QORN_QUERY_STATEZEF_EX3(live.tMcaStateZefEx3);
    }
    // Reached only by a value without a case. The switch has no default, so a compiler can warn
    // about a ZefOp added without one.
    return devlink::reply::NotSupported;
}

} // namespace

AmplifierZefWindow::AmplifierZefWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("AmplifierZefWindow"), QStringLiteral("Amplifier setup"),
                  kHelpContext) {
    UnloadByTimer(true);
    TimerUnload->setInterval(10);
    // The order fixes the label numbers used further down: 0 and 2 belong to the basic part, the
    // others to the advanced panel.
    const std::array<const char*, 7> labels = {
        "Coarse gain:",     "Trigger filter:",    "Input polarity:", "Baseline restoring:",
        "Processor clock:", "Evaluation filter:", "Sampling rate:"};
    for (size_t i = 0; i < Label.size(); ++i)
        Label[i] = NamedLabel(QStringLiteral("Label(%1)").arg(i), QString::fromLatin1(labels[i]), this);
    ComboCoarseGain = NamedCombo(QStringLiteral("ComboCoarseGain"), this);
    // The entries keep the order of kCoarseGains, since Form_Load and RefreshGain select by
    // CoarseGainIndex: gain 50 is index 4.
    ComboCoarseGain->addItems({QStringLiteral("      2"), QStringLiteral("      5"), QStringLiteral("    10"),
                               QStringLiteral("    20"), QStringLiteral("    50"), QStringLiteral("  100"),
                               QStringLiteral("  200"), QStringLiteral("  500"), QStringLiteral("1000")});
    LabelFineGain =
        NamedLabel(QStringLiteral("LabelFineGain"), QStringLiteral("Fine gain [ 0.5 - 6.5 ]:"), this);
    TextFineGain = TimeBox(QStringLiteral("TextFineGain"), 6, this);
    TextFineGain->setText(QStringLiteral("1.5000"));
    LabelShapingTime = NamedLabel(QStringLiteral("LabelShapingTime"), QString(), this);
    TextShapingTime = TimeBox(QStringLiteral("TextShapingTime"), 4, this);
    TextShapingTime->setEnabled(false);
    LabelFlatTopTime = NamedLabel(QStringLiteral("LabelFlatTopTime"), QString(), this);
    TextFlatTopTime = TimeBox(QStringLiteral("TextFlatTopTime"), 4, this);
    TextFlatTopTime->setEnabled(false);
    ComboInputPolarity = NamedCombo(QStringLiteral("ComboInputPolarity"), this);
    ComboInputPolarity->addItems({QStringLiteral("positive"), QStringLiteral("negative")});
    CommandOscilloscope =
        NamedButton(QStringLiteral("CommandOscilloscope"), QStringLiteral("Oscilloscope ..."));
    CommandAmplifier =
        NamedButton(QStringLiteral("CommandAmplifier"), QStringLiteral("Visual amplifier adjustment ..."));
    CommandAmplifier->setEnabled(false);
    CommandPzc = NamedButton(QStringLiteral("CommandPzc"), QStringLiteral("PZC adjustment ..."));
    CommandPzc->setEnabled(false);
    CommandHelp = NamedButton(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    CommandAdvanced = NamedButton(QStringLiteral("CommandAdvanced"), QStringLiteral("Advanced >>"));
    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandCancel = NamedButton(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    UseButtons(CommandOk, CommandCancel, CommandHelp);

    advancedPanel_ = new QWidget(this);
    advancedPanel_->setObjectName(QStringLiteral("AdvancedPanel"));
    CheckPur = new QCheckBox(QStringLiteral("Pile up rejection"), advancedPanel_);
    CheckPur->setObjectName(QStringLiteral("CheckPur"));
    CheckPur->setEnabled(false);
    LabelMinEventDistance = NamedLabel(QStringLiteral("LabelMinEventDistance"), QString(), advancedPanel_);
    TextMinEventDistance = TimeBox(QStringLiteral("TextMinEventDistance"), 5, advancedPanel_);
    TextMinEventDistance->setEnabled(false);
    CheckJitter = new QCheckBox(QStringLiteral("Jitter correction"), advancedPanel_);
    CheckJitter->setObjectName(QStringLiteral("CheckJitter"));
    CheckJitter->setEnabled(false);
    CommandDacOffset = new QPushButton(QStringLiteral("MCA-ZEF DAC offset adjustment ..."), advancedPanel_);
    CommandDacOffset->setObjectName(QStringLiteral("CommandDacOffset"));
    CommandTriggerThreshold = new QPushButton(QStringLiteral("Trigger threshold setup ..."), advancedPanel_);
    CommandTriggerThreshold->setObjectName(QStringLiteral("CommandTriggerThreshold"));
    ComboEvaluationFilter = NamedCombo(QStringLiteral("ComboEvaluationFilter"), advancedPanel_);
    ComboEvaluationFilter->setEnabled(false);
    ComboTriggerFilter = NamedCombo(QStringLiteral("ComboTriggerFilter"), advancedPanel_);
    ComboBaselineRestoring = NamedCombo(QStringLiteral("ComboBaselineRestoring"), advancedPanel_);
    ComboBaselineRestoring->addItems({QStringLiteral("off"), QStringLiteral("1/1"), QStringLiteral("1/2"),
                                      QStringLiteral("1/4"), QStringLiteral("1/8"), QStringLiteral("1/16"),
                                      QStringLiteral("1/32")});
    ComboBaselineRestoring->setEnabled(false);
    ComboClock = NamedCombo(QStringLiteral("ComboClock"), advancedPanel_);
    ComboClock->setEnabled(false);
    ComboSamplingRate = NamedCombo(QStringLiteral("ComboSamplingRate"), advancedPanel_);
    ComboSamplingRate->setEnabled(false);
    // These labels move to the panel, so hiding it hides them together with their controls.
    for (int i : {1, 3, 4, 5, 6})
        Label[size_t(i)]->setParent(advancedPanel_);

    auto* basic = new QGridLayout;
    int row = 0;
    // row goes up with the last widget of a line, so a label and its field share one row.
    basic->addWidget(Label[0], row, 0);
    basic->addWidget(ComboCoarseGain, row++, 1);
    basic->addWidget(LabelFineGain, row, 0);
    basic->addWidget(TextFineGain, row++, 1);
    basic->addWidget(LabelShapingTime, row, 0);
    basic->addWidget(TextShapingTime, row++, 1);
    basic->addWidget(LabelFlatTopTime, row, 0);
    basic->addWidget(TextFlatTopTime, row++, 1);
    basic->addWidget(Label[2], row, 0);
    basic->addWidget(ComboInputPolarity, row++, 1);
    basic->addWidget(CommandOscilloscope, row++, 0, 1, 2);
    basic->addWidget(CommandAmplifier, row++, 0, 1, 2);
    basic->addWidget(CommandPzc, row++, 0, 1, 2);
    basic->addWidget(CommandHelp, row, 0);
    basic->addWidget(CommandAdvanced, row++, 1);
    basic->addWidget(CommandOk, row, 0);
    basic->addWidget(CommandCancel, row++, 1);
    auto* advanced = new QGridLayout(advancedPanel_);
    advanced->setContentsMargins(0, 0, 0, 0);
    row = 0;
    advanced->addWidget(CheckPur, row++, 0, 1, 2);
    advanced->addWidget(LabelMinEventDistance, row, 0);
    advanced->addWidget(TextMinEventDistance, row++, 1);
    advanced->addWidget(CheckJitter, row++, 0, 1, 2);
    advanced->addWidget(CommandDacOffset, row++, 0, 1, 2);
    advanced->addWidget(CommandTriggerThreshold, row++, 0, 1, 2);
    advanced->addWidget(Label[5], row, 0);
    advanced->addWidget(ComboEvaluationFilter, row++, 1);
    advanced->addWidget(Label[1], row, 0);
    advanced->addWidget(ComboTriggerFilter, row++, 1);
    advanced->addWidget(Label[3], row, 0);
    advanced->addWidget(ComboBaselineRestoring, row++, 1);
    advanced->addWidget(Label[4], row, 0);
    advanced->addWidget(ComboClock, row++, 1);
    advanced->addWidget(Label[6], row, 0);
    advanced->addWidget(ComboSamplingRate, row++, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(basic);
    layout->addWidget(advancedPanel_, 0, Qt::AlignTop);
    // SetFixedSize ties the dialog to its layout's size hint: it grows when the advanced panel is
    // shown, shrinks when the panel is hidden, and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    advancedPanel_->hide();

    // A tool whose window is not part of the program shows no button.
    CommandAmplifier->setVisible(bool(setup_dialogs::Visual().ShowVisualAmplifierWindow));
    CommandPzc->setVisible(bool(Tools().ShowPzcWindow));
    CommandOscilloscope->setVisible(zef_tools::OscilloscopeAvailable());

    // 6.5 times 10000 is 65000, which still fits the unsigned 16-bit code.
    TextFineGain->SetRange(0.5, 6.5);
    TextMinEventDistance->SetRange(std::nullopt, 500);
    TextFineGain->SetRepair([](const QString& t) {
        return core::FormatWithPoint(NumericBox::NumberOf(t), QStringLiteral("0.0000"));
    });
    for (NumericBox* box : {TextShapingTime, TextFlatTopTime, TextMinEventDistance})
        box->SetRepair([](const QString& t) { return Tenth(NumericBox::NumberOf(t)); });
    // Connected before Form_Load, so filling the fields already brings the buttons up to date.
    for (NumericBox* box : {TextFineGain, TextShapingTime, TextFlatTopTime, TextMinEventDistance})
        connect(box, &QLineEdit::textChanged, this, &AmplifierZefWindow::UpdateButtonStates);
    connect(CheckPur, &QCheckBox::clicked, this, &AmplifierZefWindow::CheckPur_Click);
    connect(CommandAdvanced, &QPushButton::clicked, this, &AmplifierZefWindow::CommandAdvanced_Click);
    connect(CommandTriggerThreshold, &QPushButton::clicked, this,
            &AmplifierZefWindow::CommandTriggerThreshold_Click);
    connect(CommandOk, &QPushButton::clicked, this, &AmplifierZefWindow::CommandOk_Click);
    connect(CommandAmplifier, &QPushButton::clicked, this, &AmplifierZefWindow::CommandAmplifier_Click);
    connect(CommandPzc, &QPushButton::clicked, this, &AmplifierZefWindow::CommandPzc_Click);
    connect(CommandDacOffset, &QPushButton::clicked, this, &AmplifierZefWindow::CommandDacOffset_Click);
    connect(CommandOscilloscope, &QPushButton::clicked, this, &AmplifierZefWindow::CommandOscilloscope_Click);
    Form_Load();
}

// Keeps the mask as well as filling the list. The entries are built from the mask, so a list
// position need not equal the filter's number, and later conversions must use this same mask.
void AmplifierZefWindow::FillTriggerFilterList() {
    const auto& live = Live();
    lTriggerFilterMask_ = TriggerFilterMask(
        online_, live.tMcaStateZef.nFirmwareVersion, uint32_t(live.tMcaStateZef.lFeatureFlags),
        uint32_t(live.tMcaStateZefEx.lTriggerFilterMask), live.tMcaStateZef.byTriggerFilterLow);
    ComboTriggerFilter->addItems(TriggerFilterEntries(lTriggerFilterMask_));
}

// Fills the dialog from the live record. online_, direct_ and caps_ come first, because a text set
// further down can run UpdateButtonStates, which reads them. held_ is taken before the
// stabilisation is switched off, so it has the settings as found.
void AmplifierZefWindow::Form_Load() {
    auto& live = Live();
    const auto& mca = live.tMcaState;
    const auto& sys = live.tMcaSystemData;
    const auto& zef = live.tMcaStateZef;
    const auto& ex2 = live.tMcaStateZefEx2;
    // A snapshot for the state of the controls. OK and the restore ask Online() afresh, as the
    // link can drop while the dialog is open.
    online_ = Online();
    direct_ = mca.nAdcInputMode != 0;
    const uint32_t f = uint32_t(zef.lFeatureFlags), f2 = uint32_t(ex2.lFeatureFlags2);
    caps_ = CapabilitiesOf({zef.nFirmwareVersion, zef.nEdition, f, f2, direct_, online_, zef.nEvalFilterType,
                            mca.nPileUpRejection == 1});

    bAccepted_ = false;
    bClear = false;
    // Two lines: a label breaks at a line feed only.
    LabelMinEventDistance->setText(QStringLiteral("Min. event distance\n [0.0 - 500.0 µs]:"));
    FillTriggerFilterList();
    held_ = HeldOf(live);
    // tTempTrigger is the working copy that Controls() passes on; the other two keep the values
    // found at load.
    tTriggerAtLoad = tTempTrigger = held_.trigger;

    ComboEvaluationFilter->clear();
    ComboEvaluationFilter->addItems(EvalFilterEntries(f, f2));
    ComboEvaluationFilter->setCurrentIndex(EvalFilterIndex(zef.nEvalFilterType, f, f2));
    ComboEvaluationFilter->setEnabled(caps_.evalFilter);

    ComboCoarseGain->setCurrentIndex(CoarseGainIndex(mca.nCoarseGain));
    ComboCoarseGain->setEnabled(caps_.coarseGain);
    // The code is unsigned but passes through int16_t: 65000 goes in as -536 and must be read as
    // unsigned again for the division to give 6.5000.
    TextFineGain->setText(core::FormatWithPoint(qornfncs::UIntToLng(int16_t(mca.nFineGain)) / 10000.0,
                                                QStringLiteral("0.0000")));
    // The limit comes in tenths of a µs: 250 gives 25.0. Label and range both use the member, so
    // they agree.
    fMaxShapingTime_ = float(zef.byMaxShapingTime / 10.0);
    LabelShapingTime->setText(QStringLiteral("Shaping time [0.1 - ") + Tenth(fMaxShapingTime_) +
                              QStringLiteral(" µs]:"));
    TextShapingTime->SetRange(0.1, double(fMaxShapingTime_));
    // An analyser that reports its own limit gives it in tenths too; otherwise 5.0 µs applies.
    fMaxFlatTopTime_ = caps_.flatTopFromAnalyser ? float(live.tMcaStateZefEx.byMaxFlatTopTime * 0.1) : 5.0f;
    LabelFlatTopTime->setText(QStringLiteral("Flat top time [0.0 - ") + Tenth(fMaxFlatTopTime_) +
                              QStringLiteral(" µs]:"));
    TextFlatTopTime->SetRange(std::nullopt, double(fMaxFlatTopTime_));
    // nShapingTimeSelect picks one of two stored pairs: 1 shows the low shaping time with the low
    // trigger filter, any other value the high ones.
    const bool low = mca.nShapingTimeSelect == 1;
    TextShapingTime->setText(Tenth((low ? sys.byShapingTimeLow : sys.byShapingTimeHigh) / 10.0));
    ComboTriggerFilter->setCurrentIndex(OfferedTriggerFilterIndex(
        lTriggerFilterMask_, low ? zef.byTriggerFilterLow : zef.byTriggerFilterHigh));
    TextShapingTime->setEnabled(caps_.shapingTime);
    TextFlatTopTime->setText(Tenth(zef.nFlatTopTime / 10.0));
    TextFlatTopTime->setEnabled(caps_.flatTopTime);
    // With a single filter in the mask there is nothing to choose.
    ComboTriggerFilter->setEnabled(core::CountSetBits(lTriggerFilterMask_) > 1 && !direct_);
    // The list has seven entries, 0 to 6; a value beyond them selects nothing instead of showing a
    // wrong ratio.
    ComboBaselineRestoring->setCurrentIndex(zef.byBaselineRestoring <= 6 ? zef.byBaselineRestoring : -1);
    ComboBaselineRestoring->setEnabled(caps_.baseline);
    ComboInputPolarity->setCurrentIndex(
        mca.nInputPolarity == 0 || mca.nInputPolarity == 1 ? mca.nInputPolarity : -1);
    CheckPur->setChecked(mca.nPileUpRejection == 1);
    TextMinEventDistance->setText(Tenth(ex2.nMinEventDistance / 10.0));
    TextMinEventDistance->setEnabled(caps_.minEventDistance);

    if (online_) {
        // Besides the entries, ClockChoices yields a base, which Context() later hands to the
        // sequence builder along with the chosen index.
        const ClockList clocks = ClockChoices(zef.nFirmwareVersion, zef.nEdition, sys.byCoreClockMin,
                                              sys.byCoreClockMax, zef.nCoreClock);
        ComboClock->addItems(clocks.entries);
        ComboClock->setCurrentIndex(clocks.selected);
        ComboClock->setEnabled(clocks.enabled);
        clockBase_ = clocks.base;
        const SamplingList rates = SamplingChoices(caps_.samplingRate, sys.bySamplingRate, sys.nSamplingRate);
        ComboSamplingRate->addItems(rates.entries);
        ComboSamplingRate->setCurrentIndex(rates.selected);
        ComboSamplingRate->setEnabled(rates.enabled);
    } else {
        // Offline each list gets one fixed entry, and both stay disabled as the constructor left
        // them.
        ComboClock->addItem(QStringLiteral("400 MHz"));
        ComboClock->setCurrentIndex(0);
        ComboSamplingRate->addItem(QStringLiteral("10 MHz"));
        ComboSamplingRate->setCurrentIndex(0);
    }
    CheckPur->setEnabled(caps_.pileUp);
    CheckJitter->setChecked(zef.byJitterCorrection == 1);
    CheckJitter->setEnabled(caps_.jitter);

    if (online_) {
        // Kept before the next call sends 0 in its place; CommandOk_Click decides whether it goes
        // back.
        held_.stabCentroid = mca.nStabCentroid;
        if (!core::Done(devlink::QORN_SET_STABILISATION(0, mca.nStabRoiBegin, mca.nStabRoiEnd), *this))
            return;
    }
    CommandDacOffset->setEnabled(caps_.dacOffset);
    CommandTriggerThreshold->setEnabled(caps_.triggerThreshold);
}

// OK needs valid fields only, so it works offline too; the tools also need the analyser.
// CommandAmplifier is set first because the three buttons after it read its state.
void AmplifierZefWindow::UpdateButtonStates() {
    const bool valid = TextFineGain->InRange() && TextShapingTime->InRange() && TextFlatTopTime->InRange() &&
                       TextMinEventDistance->InRange();
    CommandOk->setEnabled(valid);
    CommandAmplifier->setEnabled(valid && online_);
    // Pole-zero adjustment is also closed to direct input and, unless pzcAnyFilter is set, to
    // evaluation filters other than the first entry.
    CommandPzc->setEnabled(CommandAmplifier->isEnabled() && !direct_ &&
                           (caps_.pzcAnyFilter || ComboEvaluationFilter->currentIndex() == 0));
    CommandDacOffset->setEnabled(CommandAmplifier->isEnabled() &&
                                 !(uint32_t(Live().tMcaStateZef.lFeatureFlags) & zefbit::NoDacOffset));
    CommandOscilloscope->setEnabled(CommandAmplifier->isEnabled());
}

void AmplifierZefWindow::CheckPur_Click() {
    // UpdateButtonStates checks this field even while it is disabled, so a value such as 600 would
    // block OK with no way to correct it. Setting 0.0 runs that check again through textChanged.
    if (!CheckPur->isChecked() && !TextMinEventDistance->InRange())
        TextMinEventDistance->setText(QStringLiteral("0.0"));
    TextMinEventDistance->setEnabled(CheckPur->isChecked() && caps_.minEventOffered);
}

void AmplifierZefWindow::CommandAdvanced_Click() {
    advanced_ = !advanced_;
    advancedPanel_->setVisible(advanced_);
    CommandAdvanced->setText(advanced_ ? QStringLiteral("<< Basic") : QStringLiteral("Advanced >>"));
}

void AmplifierZefWindow::CommandTriggerThreshold_Click() {
    // The dialog gets tTempTrigger, not held_.trigger, so the values found at load stay available
    // for a restore.
    TriggerThrWndw dialog(this, tTempTrigger, Live().tMcaStateZef.nFirmwareVersion, direct_);
    (void)core::RunModal(dialog);
}

// Takes one picture of the controls, so that the sequence builders work without widgets. List
// choices stay positions, -1 when nothing is selected; Context() supplies what is needed to
// translate them.
ZefControls AmplifierZefWindow::Controls() const {
    ZefControls c;
    c.coarseIndex = ComboCoarseGain->currentIndex();
    // Rounded rather than cut off: a decimal such as 1.2345 has no exact binary form, and its
    // product may land just below 12345.
    c.fineGain = uint16_t(qornfncs::LngToUInt(core::RoundToInt32(TextFineGain->Value() * 10000)));
    c.shapingUs = TextShapingTime->Value();
    c.flatTopUs = TextFlatTopTime->Value();
    c.minEventUs = TextMinEventDistance->Value();
    c.triggerFilterIndex = ComboTriggerFilter->currentIndex();
    c.baselineIndex = ComboBaselineRestoring->currentIndex();
    c.polarityIndex = ComboInputPolarity->currentIndex();
    c.pileUp = CheckPur->isChecked();
    c.jitter = CheckJitter->isChecked();
    c.evalIndex = ComboEvaluationFilter->currentIndex();
    c.clockIndex = ComboClock->currentIndex();
    c.samplingIndex = ComboSamplingRate->currentIndex();
    c.trigger = tTempTrigger;
    return c;
}

// What the load found out about the lists; a position from Controls() has no meaning without the
// mask or clock base its list was built on.
ZefContext AmplifierZefWindow::Context() const {
    return {lTriggerFilterMask_, clockBase_, caps_.clockOffered};
}

// bClear is raised only after a marking command has succeeded, and nothing here lowers it again.
// After a failure the commands already run stay in effect, and the caller must stop.
bool AmplifierZefWindow::RunCommands(const ZefCommands& commands) {
    for (const ZefCommand& command : commands) {
        if (!core::Done(Execute(command), *this))
            return false;
        if (command.marks)
            bClear = true;
    }
    return true;
}

// The whole list is built before its first command runs, so answers that arrive during the run do
// not change later steps.
bool AmplifierZefWindow::Send(SendRun run) {
    return RunCommands(SendSequence(run, Controls(), held_, Context(), Live()));
}

bool AmplifierZefWindow::SendAmplifierSettings() {
    return Send(SendRun::Ok);
}

// Offline the held values simply go into the live record, which counts as success. Online, false
// means that a command failed and the rest were not sent.
bool AmplifierZefWindow::RestoreAmplifierSettings() {
    if (!Online()) {
        RestoreOffline(held_, Live());
        return true;
    }
    return RunCommands(RestoreSequence(held_, Live()));
}

// Online the order is send, clear if marked, then decide on the stabilisation; a failure returns
// with bAccepted_ still false, so Form_Unload can restore. Offline nothing is sent, and the answer
// of ConfirmOffline decides whether the spectra are cleared.
void AmplifierZefWindow::CommandOk_Click() {
    auto& live = Live();
    const ZefControls controls = Controls();
    const int16_t coarse = CoarseGainOf(controls.coarseIndex, live);
    setup_dialogs::WaitCursor wait;
    if (Online()) {
        if (!SendAmplifierSettings())
            return;
        if (bClear) {
            setup_dialogs::ForgetFileIdentity();
            if (!core::ClearSpectra(*this))
                return;
        }
        const auto& mca = live.tMcaState;
        // The kept centroid goes back if the peak settings are as at load, or if it was 0 and the
        // stabilisation had been off. Otherwise it stays off with a warning, because a centroid
        // kept from other settings need not match the peak any more.
        if (PeakSettingsUnchanged(coarse, controls.fineGain, held_, live) || held_.stabCentroid == 0) {
            if (!core::Done(
                    devlink::QORN_SET_STABILISATION(held_.stabCentroid, mca.nStabRoiBegin, mca.nStabRoiEnd),
                    *this))
                return;
        } else {
            wait.Release();
            core::WarnStabilisationSwitchedOff(10201);
        }
    } else if (ConfirmOffline(controls, held_, Context(), live)) {
        setup_dialogs::ForgetFileIdentity();
        (void)core::ClearSpectra(*this);
    }
    wait.Release();
    // Set before accept(), so Form_Unload leaves the accepted settings alone.
    bAccepted_ = true;
    accept();
}

// After a close without OK the settings go back to held_, with marked spectra cleared first. If
// clearing or a restoring command fails, RestoreOffline still writes the held values into the live
// record, so the cancelled choices do not linger there.
void AmplifierZefWindow::Form_Unload() {
    if (bAccepted_)
        return;
    setup_dialogs::WaitCursor wait;
    if (bClear) {
        setup_dialogs::ForgetFileIdentity();
        if (!core::ClearSpectra(*this)) {
            // The analyser is lost: the program goes on with the settings it found at load.
            RestoreOffline(held_, Live());
            return;
        }
    }
    if (!RestoreAmplifierSettings())
        RestoreOffline(held_, Live());
}

bool AmplifierZefWindow::HighVoltageFirst() {
    return core::OfferHighVoltage(true, *this, [this] {
        setup_dialogs::HighVoltageWindow highVoltage(this);
        (void)core::RunModal(highVoltage);
    });
}

// Reloads just the two gains from the live record, so a status query must come first.
void AmplifierZefWindow::RefreshGain() {
    const auto& mca = Live().tMcaState;
    TextFineGain->setText(core::FormatWithPoint(qornfncs::UIntToLng(int16_t(mca.nFineGain)) / 10000.0,
                                                QStringLiteral("0.0000")));
    const int index = CoarseGainIndex(mca.nCoarseGain);
    // A gain outside the list keeps the current selection here, while Form_Load would select
    // nothing for it.
    if (index >= 0)
        ComboCoarseGain->setCurrentIndex(index);
}

// Reloads shaping time, trigger filter, flat top and polarity besides the gains. The low or high
// pair is chosen again from nShapingTimeSelect, which the query may have changed since load.
void AmplifierZefWindow::RefreshAfterOscilloscope() {
    const auto& live = Live();
    RefreshGain();
    const bool low = live.tMcaState.nShapingTimeSelect == 1;
    TextShapingTime->setText(
        Tenth((low ? live.tMcaSystemData.byShapingTimeLow : live.tMcaSystemData.byShapingTimeHigh) / 10.0));
    ComboTriggerFilter->setCurrentIndex(
        TriggerFilterToListIndex(lTriggerFilterMask_, low ? live.tMcaStateZef.byTriggerFilterLow
                                                          : live.tMcaStateZef.byTriggerFilterHigh));
    TextFlatTopTime->setText(Tenth(live.tMcaStateZef.nFlatTopTime / 10.0));
    const int16_t polarity = live.tMcaState.nInputPolarity;
    if (polarity == 0 || polarity == 1)
        ComboInputPolarity->setCurrentIndex(polarity);
}

// The choices are sent before the visual window opens, so that it starts from what the dialog
// shows. Once it has closed, a query and RefreshGain bring its gains back into the fields.
void AmplifierZefWindow::CommandAmplifier_Click() {
    if (!HighVoltageFirst())
        return;
    // Raised before sending, so that a run broken off half-way still leads to cleared spectra on
    // closing.
    bClear = true;
    {
        setup_dialogs::WaitCursor wait;
        if (!Send(SendRun::Amplifier))
            return;
    }
    if (setup_dialogs::Visual().ShowVisualAmplifierWindow)
        setup_dialogs::Visual().ShowVisualAmplifierWindow(*this);
    if (!Online()) {
        QORNOffline();
        return;
    }
    if (!core::QueryDeviceStatus(*this))
        return;
    RefreshGain();
}

// Follows CommandAmplifier_Click with its own run but reloads no control, as this dialog shows no
// pole-zero value; the query just refreshes the live record for OK and the restore.
void AmplifierZefWindow::CommandPzc_Click() {
    if (!HighVoltageFirst())
        return;
    bClear = true;
    {
        setup_dialogs::WaitCursor wait;
        if (!Send(SendRun::Pzc))
            return;
    }
    if (Tools().ShowPzcWindow)
        Tools().ShowPzcWindow(*this, &bClear);
    if (Online())
        (void)core::QueryDeviceStatus(*this);
    else
        QORNOffline();
}

void AmplifierZefWindow::CommandDacOffset_Click() {
    setup_dialogs::WaitCursor wait;
    if (!HighVoltageFirst())
        return;
    bClear = true;
    // Kept in a variable because the loop below goes through the same steps again to learn which
    // polarity was sent.
    const ZefCommands steps = SendSequence(SendRun::DacOffset, Controls(), held_, Context(), Live());
    if (!RunCommands(steps))
        return;
    auto& live = Live();
    for (const ZefCommand& step : steps) {
        // The record takes over the polarity just sent, 0 for positive and 1 for negative. A list
        // without a polarity step leaves it alone.
        if (step.op == ZefOp::PolarityPos || step.op == ZefOp::PolarityNeg)
            live.tMcaState.nInputPolarity = step.op == ZefOp::PolarityPos ? 0 : 1;
    }
    // Both states are read again before the histogram opens; when the first query fails, the
    // second is not made.
    if (!core::Done(devlink::QORN_QUERY_STATEZEF(live.tMcaStateZef), *this) ||
        !core::Done(core::QueryStateChecked(live.tMcaState), *this))
        return;
    platform::GetClock().Sleep(200);
    wait.Release();
    HistogramWindow histogram(this);
    (void)histogram.ShowModal();
    if (Online())
        (void)core::QueryDeviceStatus(*this);
    else
        QORNOffline();
}

void AmplifierZefWindow::CommandOscilloscope_Click() {
    if (!HighVoltageFirst())
        return;
    bClear = true;
    {
        setup_dialogs::WaitCursor wait;
        if (!Send(SendRun::Oscilloscope))
            return;
    }
    const int16_t result = zef_tools::RunMcaZefOscilloscope(int32_t(winId()));
    // -1 is the one result after which the dialog goes on; any other takes it offline.
    if (result != -1) {
        QORNOffline();
        return;
    }
    if (!core::QueryDeviceStatus(*this))
        return;
    auto& live = Live();
    // The extended state is asked for only when both the firmware version and the feature flag
    // announce it; otherwise && leaves the call out.
    if (live.tMcaStateZef.nFirmwareVersion >= zefgate::FlatTop2 &&
        (uint32_t(live.tMcaStateZef.lFeatureFlags) & zefbit::FlatTopSecond) &&
        !core::Done(devlink::QORN_QUERY_STATEZEF_EX2(live.tMcaStateZefEx2), *this))
        return;
    RefreshAfterOscilloscope();
}

} // namespace amplifier
