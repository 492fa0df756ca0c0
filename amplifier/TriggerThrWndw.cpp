/*
 * Edits the trigger settings of the input in use, shaping or direct, in parameters owned by the
 * caller. The constructor builds both groups, connects the checks and then loads the parameters.
 * Text changes run a validity check that locks or frees option buttons and OK, while option clicks
 * decide which box can be edited. A stored zero means that the threshold comes from the
 * coefficient, or that the baseline is not fixed. The parameters are written only on OK, and only
 * for the active input.
 */
#include "amplifier/TriggerThrWndw.h"

#include "amplifier/ZefRules.h"
#include "setup_dialogs/NumericBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace amplifier {

namespace {

using setup_dialogs::NumericBox;

NumericBox* CoefficientBox(const QString& name, QWidget* parent) {
    auto* box = new NumericBox(name, parent, {.decimals = true});
    box->setMaxLength(6);
    box->setAlignment(Qt::AlignRight);
    box->setText(QStringLiteral("7.00"));
    box->SetRange(5, 100);
    box->SetRepair([](const QString& t) { return RepairedCoefficient(t); });
    return box;
}

// Five digits hold 16383, a bound that also fits the int16_t to which OK converts the direct
// texts.
NumericBox* WholeBox(const QString& name, const QString& text, QWidget* parent) {
    auto* box = new NumericBox(name, parent);
    box->setMaxLength(5);
    box->setAlignment(Qt::AlignRight);
    box->setText(text);
    box->SetRange(1, 16383);
    return box;
}

// Qt makes radio buttons with the same parent exclusive, so passing the frame as parent keeps the
// shaping choice independent of the direct one.
QRadioButton* Option(const QString& name, const QString& caption, QWidget* parent) {
    auto* option = new QRadioButton(caption, parent);
    option->setObjectName(name);
    return option;
}

// Writing a text runs the box's check only when it changes the text, as the dialog's load relies on.
void SetIfDiffers(QLineEdit* box, const QString& text) {
    if (box->text() != text)
        box->setText(text);
}

} // namespace

TriggerThrWndw::TriggerThrWndw(QWidget* parent, TriggerParams& params, int16_t firmware, bool direct)
    : SetupDialog(parent, QStringLiteral("TriggerThrWndw"), QStringLiteral("Trigger threshold setup"),
                  kHelpContext),
      params_(params), firmware_(firmware), direct_(direct) {
    const QString coefficient = QStringLiteral("Calculate threshold with coefficient [5 ... 100]:");
    const QString fixed = QStringLiteral("Fixed threshold [1 ... 16383]:");
    FrameShaping = new QGroupBox(QStringLiteral("for shaping input"), this);
    FrameShaping->setObjectName(QStringLiteral("FrameShaping"));
    OptionShaping[0] = Option(QStringLiteral("OptionShaping(0)"), coefficient, FrameShaping);
    OptionShaping[1] = Option(QStringLiteral("OptionShaping(1)"), fixed, FrameShaping);
    TextLevelShaping = CoefficientBox(QStringLiteral("TextLevelShaping"), FrameShaping);
    TextThresholdShaping =
        WholeBox(QStringLiteral("TextThresholdShaping"), QStringLiteral("10"), FrameShaping);
    auto* shaping = new QGridLayout(FrameShaping);
    shaping->addWidget(OptionShaping[0], 0, 0);
    shaping->addWidget(TextLevelShaping, 0, 1);
    shaping->addWidget(OptionShaping[1], 1, 0);
    shaping->addWidget(TextThresholdShaping, 1, 1);

    FrameDirect = new QGroupBox(QStringLiteral("for direct input"), this);
    FrameDirect->setObjectName(QStringLiteral("FrameDirect"));
    OptionDirect[0] = Option(QStringLiteral("OptionDirect(0)"), coefficient, FrameDirect);
    OptionDirect[1] = Option(QStringLiteral("OptionDirect(1)"), fixed, FrameDirect);
    TextLevelDirect = CoefficientBox(QStringLiteral("TextLevelDirect"), FrameDirect);
    TextThresholdDirect = WholeBox(QStringLiteral("TextThresholdDirect"), QStringLiteral("10"), FrameDirect);
    CheckDirectBaseline = new QCheckBox(QStringLiteral("Fixed baseline [1 ... 16383]:"), FrameDirect);
    CheckDirectBaseline->setObjectName(QStringLiteral("CheckDirectBaseline"));
    TextBaselineDirect = WholeBox(QStringLiteral("TextBaselineDirect"), QStringLiteral("1638"), FrameDirect);
    auto* directGrid = new QGridLayout(FrameDirect);
    directGrid->addWidget(OptionDirect[0], 0, 0);
    directGrid->addWidget(TextLevelDirect, 0, 1);
    directGrid->addWidget(OptionDirect[1], 1, 0);
    directGrid->addWidget(TextThresholdDirect, 1, 1);
    directGrid->addWidget(CheckDirectBaseline, 2, 0);
    directGrid->addWidget(TextBaselineDirect, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FrameShaping);
    layout->addWidget(FrameDirect);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(TextLevelShaping, &QLineEdit::textChanged, this,
            [this] { ShapingCheck(TextLevelShaping->InRange()); });
    connect(TextThresholdShaping, &QLineEdit::textChanged, this,
            [this] { ShapingCheck(WholeThresholdValid(TextThresholdShaping->text())); });
    // On older firmware an edit here must not touch the option buttons, or it would enable the
    // fixed option that Form_Load disabled.
    connect(TextLevelDirect, &QLineEdit::textChanged, this, [this] {
        bLevelDirectValid = TextLevelDirect->InRange();
        if (Newer()) {
            OptionDirect[0]->setEnabled(bLevelDirectValid);
            OptionDirect[1]->setEnabled(bLevelDirectValid);
        }
        DirectCheck();
    });
    connect(TextThresholdDirect, &QLineEdit::textChanged, this, [this] {
        bThresholdDirectValid = WholeThresholdValid(TextThresholdDirect->text());
        OptionDirect[0]->setEnabled(bThresholdDirectValid);
        OptionDirect[1]->setEnabled(bThresholdDirectValid);
        DirectCheck();
    });
    // An invalid baseline locks its check box, so the user cannot untick it and leave the bad text
    // in a disabled field.
    connect(TextBaselineDirect, &QLineEdit::textChanged, this, [this] {
        bBaselineDirectValid = WholeThresholdValid(TextBaselineDirect->text());
        CheckDirectBaseline->setEnabled(bBaselineDirectValid);
        DirectCheck();
    });
    // Qt sends clicked for user actions but not for setChecked, which is why Form_Load calls these
    // handlers itself.
    for (QRadioButton* option : OptionShaping)
        connect(option, &QRadioButton::clicked, this, &TriggerThrWndw::OptionShaping_Click);
    for (QRadioButton* option : OptionDirect)
        connect(option, &QRadioButton::clicked, this, &TriggerThrWndw::OptionDirect_Click);
    connect(CheckDirectBaseline, &QCheckBox::clicked, this, &TriggerThrWndw::CheckDirectBaseline_Click);
    connect(CommandOk, &QPushButton::clicked, this, &TriggerThrWndw::CommandOk_Click);
    Form_Load();
}

bool TriggerThrWndw::Newer() const {
    return firmware_ >= zefgate::DirectThresholds;
}

void TriggerThrWndw::Form_Load() {
    bLevelDirectValid = bThresholdDirectValid = bBaselineDirectValid = true;
    if (params_.fixedThreshold != 0) {
        OptionShaping[1]->setChecked(true);
        OptionShaping_Click();
        SetIfDiffers(TextThresholdShaping, QString::number(ShownFixedThreshold(params_.fixedThreshold)));
    } else {
        OptionShaping[0]->setChecked(true);
        OptionShaping_Click();
        SetIfDiffers(TextThresholdShaping, QStringLiteral("10"));
    }
    // The coefficient is loaded in fixed mode as well, so switching the option shows the stored
    // value.
    SetIfDiffers(TextLevelShaping, CoefficientText(params_.coefficient));
    if (Newer()) {
        if (params_.fixedThresholdDirect != 0) {
            OptionDirect[1]->setChecked(true);
            SetIfDiffers(TextThresholdDirect, QString::number(params_.fixedThresholdDirect));
        } else {
            OptionDirect[0]->setChecked(true);
            SetIfDiffers(TextThresholdDirect, QStringLiteral("10"));
        }
        OptionDirect_Click();
    }
    SetIfDiffers(TextLevelDirect, CoefficientText(params_.coefficientDirect));
    if (Newer()) {
        // A baseline of 0 clears the check box and leaves the starting 1638 in the disabled box,
        // ready if the user ticks it.
        CheckDirectBaseline->setChecked(params_.fixedBaselineDirect != 0);
        if (params_.fixedBaselineDirect != 0)
            SetIfDiffers(TextBaselineDirect, QString::number(params_.fixedBaselineDirect));
        CheckDirectBaseline_Click();
    }
    // Taken after the fills above, so these hold what the user first sees. CommandOk_Click
    // compares against them to tell a changed fixed threshold from an untouched one.
    shapingOptionAtLoad_ = OptionShaping[1]->isChecked();
    shapingThresholdAtLoad_ = TextThresholdShaping->text();

    // This block must follow the fills, because the text checks and click handlers they run enable
    // controls without looking at the active input. It switches off the other input's group and
    // leaves only the box of the stored mode editable.
    const bool amp = !direct_;
    FrameShaping->setEnabled(amp);
    OptionShaping[0]->setEnabled(amp);
    OptionShaping[1]->setEnabled(amp);
    TextLevelShaping->setEnabled(amp && params_.fixedThreshold == 0);
    TextThresholdShaping->setEnabled(amp && params_.fixedThreshold != 0);
    FrameDirect->setEnabled(direct_);
    OptionDirect[0]->setEnabled(direct_);
    OptionDirect[1]->setEnabled(direct_ && Newer());
    CheckDirectBaseline->setEnabled(direct_ && Newer());
    TextLevelDirect->setEnabled(direct_ && params_.fixedThresholdDirect == 0);
    TextThresholdDirect->setEnabled(direct_ && params_.fixedThresholdDirect != 0);
    TextBaselineDirect->setEnabled(direct_ && params_.fixedBaselineDirect != 0);
}

// An invalid text locks both options as well as OK, so the user has to correct the box before
// changing the mode.
void TriggerThrWndw::ShapingCheck(bool valid) {
    OptionShaping[0]->setEnabled(valid);
    OptionShaping[1]->setEnabled(valid);
    CommandOk->setEnabled(valid);
}

// The baseline can be edited together with a level or threshold, so OK depends on three remembered
// results rather than on the last box changed.
void TriggerThrWndw::DirectCheck() {
    CommandOk->setEnabled(bLevelDirectValid && bThresholdDirectValid && bBaselineDirectValid);
}

void TriggerThrWndw::OptionShaping_Click() {
    const bool fixed = OptionShaping[1]->isChecked();
    TextThresholdShaping->setEnabled(fixed);
    TextLevelShaping->setEnabled(!fixed);
}

void TriggerThrWndw::OptionDirect_Click() {
    const bool fixed = OptionDirect[1]->isChecked();
    TextThresholdDirect->setEnabled(fixed);
    TextLevelDirect->setEnabled(!fixed);
}

void TriggerThrWndw::CheckDirectBaseline_Click() {
    TextBaselineDirect->setEnabled(CheckDirectBaseline->isChecked());
}

// Relies on the checks having disabled OK for invalid texts, since the values are converted here
// as they stand.
void TriggerThrWndw::CommandOk_Click() {
    if (direct_) {
        // The coefficient is stored even when the fixed option is chosen; the threshold stored
        // beside it, zero or not, tells which one applies.
        params_.coefficientDirect = CoefficientSixteenths(TextLevelDirect->Value());
        // Older firmware selects neither option at load: only a chosen fixed option stores a threshold.
        params_.fixedThresholdDirect =
            OptionDirect[1]->isChecked() ? int16_t(TextThresholdDirect->text().toInt()) : int16_t(0);
        params_.fixedBaselineDirect =
            CheckDirectBaseline->isChecked() ? int16_t(TextBaselineDirect->text().toInt()) : int16_t(0);
    } else if (OptionShaping[0]->isChecked()) {
        params_.fixedThreshold = 0;
        params_.coefficient = CoefficientSixteenths(TextLevelShaping->Value());
    } else if (OptionShaping[1]->isChecked() != shapingOptionAtLoad_ ||
               TextThresholdShaping->text() != shapingThresholdAtLoad_) {
        // An untouched threshold keeps its stored fine part.
        params_.fixedThreshold = FixedThresholdParameter(TextThresholdShaping->text().toInt());
    }
    accept();
}

} // namespace amplifier
