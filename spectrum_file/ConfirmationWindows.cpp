/*
 * Asks the user to confirm values read from a spectrum file before the reading goes on. The first
 * window shows the detector supply settings and blinks a warning by a timer; the second offers the
 * two shaping times the connected device supports and writes the chosen one back over the file's.
 * Both take their values from the shared spectrumFile variables and report Continue by setting
 * bContinueConfirmed there. Neither clears that flag, so it has to be false before a window opens
 * if it is to tell Continue from Cancel.
 */
#include "spectrum_file/ConfirmationWindows.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/TextHelpers.h"
#include "core/WindowPlacement.h"
#include "spectrum_file/SetupFileReading.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace spectrum_file {
namespace {

// CustomizeWindowHint switches off the default title bar buttons, so just the title and the close
// box named here remain.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                         Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowCloseButtonHint;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Return presses the button that has the focus, Continue when none has it.
    button->setAutoDefault(true);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

void SetTextColour(QLabel& label, const QColor& colour) {
    // Works on a copy of the label's palette, so other colours set earlier, such as a black
    // background, are kept.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

// A blinking label keeps its room while hidden: the window keeps its size and its buttons their place.
void KeepRoomWhenHidden(QLabel& label) {
    QSizePolicy policy = label.sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label.setSizePolicy(policy);
}

void SetBold(QLabel& label, bool bold) {
    QFont font = label.font();
    font.setBold(bold);
    label.setFont(font);
}

// The number at the start of a text, its sign included and blanks passed over.
int LeadingVolts(const QString& text) {
    // Blanks go first, so a sign or digit groups set apart by them still read as one number: "- 2
    // 500 V" becomes "-2500V" and gives -2500.
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    qsizetype end = 0;
    if (end < compact.size() && (compact[end] == QLatin1Char('+') || compact[end] == QLatin1Char('-')))
        ++end;
    // Takes at most 10 characters, the sign included, and stops at the first that is no digit,
    // such as a unit.
    while (end < compact.size() && compact[end].isDigit() && end < 10)
        ++end;
    // toInt gives 0 when there are no digits or the number does not fit an int; VoltageHighlighted
    // then treats the text as no voltage.
    return compact.left(end).toInt();
}

// Shaping times are held in tenths of a microsecond: 15 stands for 1.5 µs.
QString ShapingTimeText(int tenths) {
    return core::FormatWithPoint(tenths / 10.0, QStringLiteral("0.0 µs"));
}

} // namespace

SafetyWindow::SafetyWindow(QWidget* owner) : QDialog(owner, kFixedDialog) {
    setObjectName(QStringLiteral("SafetyWindow"));
    setWindowTitle(QStringLiteral("Detector safety check"));
    setFont(core::DialogFont(9.75));
    core::SetHelpContext(*this, kSafetyWindowHelpContext);

    auto* heading = MakeLabel(this, QStringLiteral("LabelHeading"),
                              QStringLiteral("Check the parameters read from the file!"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setUnderline(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    SetTextColour(*heading, Qt::red);

    LabelAttention = MakeLabel(this, QStringLiteral("LabelAttention"),
                               QStringLiteral("Attention! Continue effects the high voltage!"));
    SetBold(*LabelAttention, true);
    LabelAttention->setAlignment(Qt::AlignCenter);
    SetTextColour(*LabelAttention, Qt::red);

    const SpectrumFileVars& vars = core::State().spectrumFile;
    auto* values = new QGridLayout;
    values->addWidget(
        MakeLabel(this, QStringLiteral("LabelHighVoltage"), QStringLiteral("High voltage [ V ]:")), 0, 0);
    values->addWidget(MakeLabel(this, QStringLiteral("LabelInhibit"), QStringLiteral("HV inhibit signal:")),
                      1, 0);
    // Copied once when the window is built; a later change of the variables does not reach the
    // labels.
    const QString texts[2] = {vars.FileHighVoltageText, vars.FileInhibitModeText};
    for (int k = 0; k < 2; ++k) {
        LabelHVSetupFile[size_t(k)] =
            MakeLabel(this, QStringLiteral("LabelHVSetupFile(%1)").arg(k), texts[k]);
        LabelHVSetupFile[size_t(k)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values->addWidget(LabelHVSetupFile[size_t(k)], k, 1);
    }

    auto* frame = new QGroupBox(QStringLiteral("Preamplifier power"), this);
    frame->setObjectName(QStringLiteral("FramePower"));
    auto* supplies = new QGridLayout(frame);
    const char* names[4] = {"+12V:", "-12V:", "+24V:", "-24V:"};
    for (int k = 0; k < 4; ++k) {
        supplies->addWidget(new QLabel(QString::fromLatin1(names[k]), frame), 0, 2 * k);
        QLabel* box = MakeLabel(frame, QStringLiteral("LabelState(%1)").arg(k), QString());
        box->setAlignment(Qt::AlignCenter);
        box->setFrameStyle(QFrame::Box | QFrame::Plain);
        // A label does not paint its own background by default; without this the black set below
        // would not show.
        box->setAutoFillBackground(true);
        box->setMinimumWidth(36);
        SetBold(*box, true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, Qt::black);
        box->setPalette(palette);
        // Bits 4 to 7 hold the supplies in the order of names: 0x30 has bits 4 and 5 set, so +12V
        // and -12V are on and both 24 V supplies off.
        const bool on = (vars.FilePreampPower >> (4 + k)) & 1;
        box->setText(on ? QStringLiteral("on") : QStringLiteral("off"));
        SetTextColour(*box, on ? QColor(0, 255, 0) : QColor(255, 0, 0));
        supplies->addWidget(box, 0, 2 * k + 1);
        LabelState[size_t(k)] = box;
    }

    // Only these two labels are ever hidden by the timer, so only they need their room kept.
    KeepRoomWhenHidden(*LabelAttention);
    KeepRoomWhenHidden(*LabelHVSetupFile[0]);

    CommandOk = MakeButton(this, "CommandOk", QStringLiteral("Continue"));
    CommandCancel = MakeButton(this, "CommandCancel", QStringLiteral("Cancel"));
    CommandHelp = MakeButton(this, "CommandHelp", QStringLiteral("Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);
    buttons->addWidget(CommandHelp);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(LabelAttention);
    layout->addLayout(values);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Must agree with the timer, which asks the same question before it hides the voltage: a
    // voltage that blinks is also red and bold.
    if (Highlighted()) {
        SetTextColour(*LabelHVSetupFile[0], QColor(255, 0, 0));
        SetBold(*LabelHVSetupFile[0], true);
    }

    TimerAttention = new QTimer(this);
    TimerAttention->setObjectName(QStringLiteral("TimerAttention"));
    // The first hiding comes after 1 s; from then on the timer sets its own interval, 0.5 s hidden
    // and 2 s shown.
    TimerAttention->setInterval(1000);
    connect(TimerAttention, &QTimer::timeout, this, &SafetyWindow::TimerAttention_Timer);
    TimerAttention->start();

    connect(CommandOk, &QPushButton::clicked, this, &SafetyWindow::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CommandHelp, &QPushButton::clicked, this, &SafetyWindow::CommandHelp_Click);
    adjustSize();
    core::CentreWindow(*this, owner);
}

bool SafetyWindow::VoltageHighlighted(const QString& fileVoltageText, int16_t setVoltage) {
    // The file's sign is dropped: -2500 in the file against 2500 set is no difference, against
    // 2000 it is. A file voltage of 0, or a text without a number, is never highlighted.
    const int v = std::abs(LeadingVolts(fileVoltageText));
    return v != setVoltage && v != 0;
}

bool SafetyWindow::Highlighted() const {
    const core::ProgramState& state = core::State();
    return VoltageHighlighted(state.spectrumFile.FileHighVoltageText,
                              state.main.tSpectrum.tMcaState.nHighVoltage);
}

void SafetyWindow::TimerAttention_Timer() {
    // isVisibleTo looks at the label's own state within this window, so the blinking keeps its
    // phase even while the window itself is not on screen.
    if (LabelAttention->isVisibleTo(this)) {
        LabelAttention->hide();
        // The voltage blinks along with the warning only while it differs from the set one;
        // otherwise it stays readable.
        if (Highlighted())
            LabelHVSetupFile[0]->hide();
        TimerAttention->setInterval(500);
    } else {
        LabelAttention->show();
        // Shown without asking Highlighted() again, so the voltage cannot stay hidden if the set
        // voltage changed while it was out.
        LabelHVSetupFile[0]->show();
        TimerAttention->setInterval(2000);
    }
}

void SafetyWindow::CommandOk_Click() {
    // The click may fall into the hidden phase; both labels are brought back so that the repaint
    // below draws the window complete.
    LabelAttention->show();
    LabelHVSetupFile[0]->show();
    core::State().spectrumFile.bContinueConfirmed = true;
    // Draws at once instead of waiting for the event loop, which may not run again soon after
    // accept().
    repaint();
    accept();
}

void SafetyWindow::CommandHelp_Click() {
    core::SendHelpKey(*this);
}

ShapingTimeWindow::ShapingTimeWindow(int lo, int hi, QWidget* owner)
    : QDialog(owner, kFixedDialog), lo_(lo), hi_(hi) {
    setObjectName(QStringLiteral("ShapingTimeWindow"));
    setWindowTitle(QStringLiteral("Set shaping time"));
    setFont(core::DialogFont(9.75));
    core::SetHelpContext(*this, kShapingTimeWindowHelpContext);

    // In tenths of a microsecond, like lo and hi.
    const int s = core::State().spectrumFile.FileShapingTime;
    LabelMessage =
        MakeLabel(this, QStringLiteral("LabelMessage"),
                  QStringLiteral("The shaping time read from the spectrum file is equal to ") +
                      ShapingTimeText(s) + QStringLiteral(",\n") +
                      QStringLiteral("but the connected Qorn only supports these both shaping times:"));
    auto* options = new QHBoxLayout;
    const int values[2] = {lo, hi};
    for (int k = 0; k < 2; ++k) {
        auto* option = new QRadioButton(ShapingTimeText(values[k]), this);
        option->setObjectName(QStringLiteral("OptionShapingTime(%1)").arg(k));
        OptionShapingTime[size_t(k)] = option;
    }
    options->addWidget(OptionShapingTime[0]);
    options->addWidget(MakeLabel(this, QStringLiteral("LabelAnd"), QStringLiteral("and")));
    options->addWidget(OptionShapingTime[1]);
    // The result is used as an index, 0 for lo and 1 for hi. One option is thus checked from the
    // start, and since the two buttons share a parent they exclude each other, so one stays
    // checked.
    OptionShapingTime[size_t(PreselectedShapingTime(s, {lo, hi}))]->setChecked(true);

    CommandOk = MakeButton(this, "CommandOk", QStringLiteral("Continue"));
    CommandOk->setDefault(true);
    CommandCancel = MakeButton(this, "CommandCancel", QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelMessage);
    layout->addLayout(options);
    layout->addWidget(MakeLabel(this, QStringLiteral("LabelChoose"),
                                QStringLiteral("Set one of this shaping times or cancel the file reading.")));
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CommandOk, &QPushButton::clicked, this, &ShapingTimeWindow::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &QDialog::reject);
    adjustSize();
    core::CentreWindow(*this, owner);
}

void ShapingTimeWindow::CommandOk_Click() {
    auto& vars = core::State().spectrumFile;
    // Because one of the two is always checked, testing the first is enough. The choice replaces
    // the file's own value, while Cancel leaves that value as it was read.
    vars.FileShapingTime = static_cast<int16_t>(OptionShapingTime[0]->isChecked() ? lo_ : hi_);
    vars.bContinueConfirmed = true;
    repaint();
    accept();
}

} // namespace spectrum_file
