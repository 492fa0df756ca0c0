/*
 * Lets the user edit the trend parameters of the spectrum in memory and blocks OK while an entry
 * breaks a rule. The constructor builds the controls, sets the repairs and connects the signals
 * before it loads the stored values, so loading runs the same checks as typing. A change of a rate
 * or period copies that pair into the lTemp or nTemp fields, paints both boxes and reports to the
 * gate. OK takes rates and periods from those fields and the width from its box, and switches the
 * analysis on last.
 */
#include "trend/TrendWindow.h"

#include "core/ProgramState.h"
#include "core/UserData.h"
#include "setup_dialogs/NumericBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace trend {
namespace {

using setup_dialogs::NumericBox;

// The name under which the width box reports to the gate. It must differ from the four names used
// by the rate and period checks, or one check could clear the error of another.
const QString kWidthFlag = QStringLiteral("width");

// A reference into the program state, not a copy: what OK assigns through it changes the spectrum
// at once.
core::SpectrumRecord& Live() {
    return core::State().main.tSpectrum;
}

NumericBox* Box(const char* name, int maxLength, QWidget* parent) {
    auto* box = new NumericBox(QString::fromLatin1(name), parent);
    box->setMaxLength(maxLength);
    return box;
}

// The box's own range check knows no partner box; the rate and period rules paint over it.
void Paint(NumericBox* box, bool red) {
    // Only the text colour of a copy of the palette changes. The normal colour comes from the
    // application, because the box's own may still be the red of an earlier call.
    QPalette colours = box->palette();
    colours.setColor(QPalette::Text,
                     red ? QColor(Qt::red) : QApplication::palette(box).color(QPalette::Text));
    box->setPalette(colours);
}

// Capped before the cast, since converting a double beyond the 32-bit range is undefined.
int32_t ValueOf(const NumericBox* box) {
    return int32_t(std::min(box->Value(), 2147483647.0));
}

} // namespace

TrendWindow::TrendWindow(QWidget* parent, ParameterCaller caller)
    : SetupDialog(parent, QStringLiteral("TrendWindow"),
                  QStringLiteral("TREND99 - Preset evaluation parameters"), kHelpContext) {
    // The lengths match the digits of the upper limits: 50000, 500000 and 1000. The 5 of the width
    // box is provisional; Form_Load replaces it.
    TextMinPulseRate = Box("TextMinPulseRate", 5, this);
    TextMaxPulseRate = Box("TextMaxPulseRate", 6, this);
    TextMinPeriod = Box("TextMinPeriod", 4, this);
    TextMaxPeriod = Box("TextMaxPeriod", 4, this);
    TextIntervalWidth = Box("TextIntervalWidth", 5, this);
    auto* labelMinRate = new QLabel(QStringLiteral("Minimum counting rate [1 - 50,000 cps]:"), this);
    labelMinRate->setObjectName(QStringLiteral("Label1(0)"));
    auto* labelMaxRate = new QLabel(QStringLiteral("Maximum counting rate [1 - 500,000 cps]:"), this);
    labelMaxRate->setObjectName(QStringLiteral("Label1(1)"));
    auto* labelMinPeriod = new QLabel(QStringLiteral("Minimum period [30 - 1000 s]:"), this);
    labelMinPeriod->setObjectName(QStringLiteral("LabelMinPeriod"));
    auto* labelMaxPeriod = new QLabel(QStringLiteral("Maximum period [30 - 1000 s]:"), this);
    labelMaxPeriod->setObjectName(QStringLiteral("LabelMaxPeriod"));
    LabelIntervalWidth = new QLabel(this);
    LabelIntervalWidth->setObjectName(QStringLiteral("LabelIntervalWidth"));
    Frame1 = new QGroupBox(QStringLiteral("Error probability"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* options = new QHBoxLayout(Frame1);
    // In the order of the options of ErrorProbabilityOfOption, as the index of the checked button
    // is what OK passes to it.
    const char* captions[] = {"0.001 %", "0.01%", "0.1 %"};
    for (size_t i = 0; i < OptionErrorProbability.size(); ++i) {
        OptionErrorProbability[i] = new QRadioButton(QString::fromLatin1(captions[i]), Frame1);
        OptionErrorProbability[i]->setObjectName(QStringLiteral("OptionErrorProbability(%1)").arg(i));
        options->addWidget(OptionErrorProbability[i]);
    }
    OptionErrorProbability[0]->setChecked(true);
    CommandOk = new QPushButton(QStringLiteral("OK"), this);
    CommandOk->setObjectName(QStringLiteral("CommandOk"));
    CommandCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CommandCancel->setObjectName(QStringLiteral("CommandCancel"));
    CommandHelp = new QPushButton(QStringLiteral("Help"), this);
    CommandHelp->setObjectName(QStringLiteral("CommandHelp"));

    auto* grid = new QGridLayout;
    int row = 0;
    for (auto [label, box] : {std::pair<QLabel*, NumericBox*>{labelMinRate, TextMinPulseRate},
                              {labelMaxRate, TextMaxPulseRate},
                              {labelMinPeriod, TextMinPeriod},
                              {labelMaxPeriod, TextMaxPeriod},
                              {LabelIntervalWidth, TextIntervalWidth}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row++, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);
    buttons->addWidget(CommandHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    UseButtons(CommandOk, CommandCancel, CommandHelp);
    gate_.AddButton(CommandOk);
    // A rate is repaired only when empty, to the lowest one allowed. A rate out of range stays as
    // typed, red and blocking OK.
    const auto emptyToOne = [](const QString& t) { return t.isEmpty() ? QStringLiteral("1") : t; };
    TextMinPulseRate->SetRepair(emptyToOne);
    TextMaxPulseRate->SetRepair(emptyToOne);
    // Brings a single period into the band: 5 becomes 30, 2000 becomes 1000. It does not look at
    // the partner, so 500 with 100 stays crossed and red.
    const auto intoBand = [](const QString& t) {
        const double v = NumericBox::NumberOf(t);
        if (v < kShortestPeriod)
            return QString::number(kShortestPeriod);
        if (v > kLongestPeriod)
            return QString::number(kLongestPeriod);
        return t;
    };
    TextMinPeriod->SetRepair(intoBand);
    TextMaxPeriod->SetRepair(intoBand);
    // Reads the bounds through the window at the time of the repair, because Form_Load has not
    // worked them out yet when this is set.
    TextIntervalWidth->SetRepair([this](const QString& t) {
        const double v = NumericBox::NumberOf(t);
        if (v < nMinIntervalWidth)
            return QString::number(nMinIntervalWidth);
        if (v > nMaxIntervalWidth)
            return QString::number(nMaxIntervalWidth);
        return t;
    });
    // Both boxes of a pair share one handler, since typing in one can make the other valid or
    // invalid.
    for (NumericBox* box : {TextMinPulseRate, TextMaxPulseRate})
        connect(box, &QLineEdit::textChanged, this, &TrendWindow::TextRate_Change);
    for (NumericBox* box : {TextMinPeriod, TextMaxPeriod})
        connect(box, &QLineEdit::textChanged, this, &TrendWindow::TextPeriod_Change);
    connect(CommandOk, &QPushButton::clicked, this, &TrendWindow::CommandOk_Click);
    Form_Load(caller);
}

// Works out the width bounds first, as the stored width, the label and the range of the box depend
// on them. Nothing is written back here: values adjusted for display reach the spectrum only with
// OK.
void TrendWindow::Form_Load(ParameterCaller caller) {
    const core::ProgramState& state = core::State();
    const trend99::TrendParameters& t = Live().Trend99;
    const int channels = state.display.nChannels[core::view::Mcs];
    nMaxIntervalWidth = UpperWidthBound(caller, Live().lData[core::row::Mcs], channels);
    nMinIntervalWidth = LowerWidthBound(Live().tMcaState.nTimePerChannel);
    const int32_t width = WorkingWidth(t.nIntervalWidth, nMinIntervalWidth, nMaxIntervalWidth);
    const int16_t minPeriod = LimitPeriod(t.nMinPeriod);
    // Both periods are limited first, then the maximum is raised to the minimum: a stored pair of
    // 300 and 100 opens as 300 and 300, without red.
    const int16_t maxPeriod = std::max(LimitPeriod(t.nMaxPeriod), minPeriod);

    // As many digits as the channel count has: 4096 channels allow four.
    TextIntervalWidth->setMaxLength(int(QString::number(channels).size()));
    LabelIntervalWidth->setText(QStringLiteral("Width of interval [%1 - %2 channels]:")
                                    .arg(nMinIntervalWidth)
                                    .arg(nMaxIntervalWidth));
    TextIntervalWidth->SetRange(nMinIntervalWidth, nMaxIntervalWidth);
    TextIntervalWidth->ReportTo(gate_, kWidthFlag);
    // Each text goes through the same checks as typing, so colours and OK are right from the start.
    TextMinPulseRate->setText(QString::number(t.lMinCountingRate));
    TextMaxPulseRate->setText(QString::number(t.lMaxCountingRate));
    TextMinPeriod->setText(QString::number(minPeriod));
    TextMaxPeriod->setText(QString::number(maxPeriod));
    TextIntervalWidth->setText(QString::number(width));
    OptionErrorProbability[size_t(OptionOfErrorProbability(t.fErrorProbability))]->setChecked(true);
    // A box signals only when its text really changes, and the first of a pair is checked before
    // its partner is filled. These calls judge both pairs once more with all values in place.
    TextRate_Change();
    TextPeriod_Change();
}

// Crossed limits turn both boxes red, as either could be the wrong one: 500 with 100. Otherwise
// each is judged by its own range: 60000 with 100000 marks only the minimum, which may not exceed
// 50000.
void TrendWindow::TextRate_Change() {
    lTempMinCountingRate = ValueOf(TextMinPulseRate);
    lTempMaxCountingRate = ValueOf(TextMaxPulseRate);
    bool minRed = true, maxRed = true;
    if (lTempMaxCountingRate >= lTempMinCountingRate) {
        minRed = lTempMinCountingRate < kMinRateLimit || lTempMinCountingRate > kMaxMinRate;
        maxRed = lTempMaxCountingRate < kMinRateLimit || lTempMaxCountingRate > kMaxMaxRate;
    }
    Paint(TextMinPulseRate, minRed);
    Paint(TextMaxPulseRate, maxRed);
    gate_.SetError(QStringLiteral("minRate"), minRed);
    gate_.SetError(QStringLiteral("maxRate"), maxRed);
}

// Keeps the typed periods in 32 bits even when they are invalid; they are narrowed only in OK,
// after the gate has passed them. Equal periods do not count as crossed.
void TrendWindow::TextPeriod_Change() {
    nTempMinPeriod = ValueOf(TextMinPeriod);
    nTempMaxPeriod = ValueOf(TextMaxPeriod);
    const auto outside = [](int32_t p) { return p < kShortestPeriod || p > kLongestPeriod; };
    const bool crossed = nTempMaxPeriod < nTempMinPeriod;
    const bool minRed = crossed || outside(nTempMinPeriod);
    const bool maxRed = crossed || outside(nTempMaxPeriod);
    Paint(TextMinPeriod, minRed);
    Paint(TextMaxPeriod, maxRed);
    gate_.SetError(QStringLiteral("minPeriod"), minRed);
    gate_.SetError(QStringLiteral("maxPeriod"), maxRed);
}

void TrendWindow::CommandOk_Click() {
    // Everything below relies on this test: with no error reported, the periods lie within 30 to
    // 1000 and fit the 16-bit fields.
    if (!gate_.Valid())
        return;
    // The record is changed before the device is written, so a failed write leaves the new
    // parameters in the spectrum in memory.
    trend99::TrendParameters& t = Live().Trend99;
    t.lMinCountingRate = lTempMinCountingRate;
    t.lMaxCountingRate = lTempMaxCountingRate;
    t.nMinPeriod = int16_t(nTempMinPeriod);
    t.nMaxPeriod = int16_t(nTempMaxPeriod);
    // The width typed last, as leaving its box would have repaired it.
    t.nIntervalWidth = int16_t(std::clamp(ValueOf(TextIntervalWidth), nMinIntervalWidth, nMaxIntervalWidth));
    // Stops at the last option without testing it: if neither of the first two is checked, the
    // third is taken.
    int option = 0;
    while (option < 2 && !OptionErrorProbability[size_t(option)]->isChecked())
        ++option;
    t.fErrorProbability = ErrorProbabilityOfOption(option);
    if (core::State().core.bMcaOnline) {
        setup_dialogs::WaitCursor wait;
        if (!core::WriteTrendParametersToDevice(*this))
            return; // offline and closed; the switch stays as it was
    }
    // Reached only offline or after a successful write, so the switch never goes on for parameters
    // the device refused.
    Live().bTrendAnalysisOn = true;
    accept();
}

} // namespace trend
