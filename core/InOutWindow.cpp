/*
 * Runs the connection, start and quit dialog and carries each answer to the action behind it.
 * ShowInOutWindow finds or creates one dialog per owner, has Form_Load reset it and then runs it
 * modally. ShowConnectionState collects the program state into facts, lets DescribeMode decide
 * what to show and applies the result to the controls. A click looks up an outcome for nInOutMode,
 * which then acts, moves to another mode or closes. Closing passes through done(), so the main
 * window's connect command is refreshed from bMcaOnline. The controls must be put back to neutral
 * before a new mode is applied, because a mode states mainly its differences.
 */
#include "core/InOutWindow.h"

#include "core/HelpWindow.h"
#include "core/InOutModes.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/SetupTakeOver.h"
#include "core/Titles.h"
#include "core/UiSeams.h"
#include "core/UserData.h"
#include "core/WindowPlacement.h"
#include "platform/devlink/Devlink.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace core {
namespace {

// The inside of the fixed 5880 x 4410 twips window.
constexpr int kInnerWidth = 5880 - kBorderTwips;
constexpr int kInnerHeight = 4410 - kBorderTwips;
constexpr int kButtonTop = 3840;
constexpr int kButtonHeight = 372;
constexpr int kOkLeft = 1680;
constexpr int kCancelLeft = 3120;
constexpr int kMistakeLeft = 3600;
constexpr int kOkWidth = 1092;
constexpr int kMistakeWidth = 2172;
// LoadControls hides the warning, so a first tick after 1 ms brings it up almost at once; from
// then on TimerInOut_Timer sets the intervals.
constexpr int kFirstBlinkMs = 1;

// Set by ShowInOutWindow around the modal run. It does not own the dialog, and it turns null by
// itself if the dialog is destroyed.
QPointer<InOutWindow> gShown;

QRect Twips(int left, int top, int width, int height) {
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

QFont ArialFont(double pointSize, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect place, double pointSize, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(ArialFont(pointSize, bold));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(ArialFont(9.75, false));
    // No default button: Return presses the button that has the focus, which each mode chooses.
    button->setAutoDefault(true);
    button->setDefault(false);
    return button;
}

// Line breaks of the texts are carriage returns, as in the program's messages.
QString Shown(const QString& text) {
    return QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The texts a mode shows, top to bottom, one to a line.
QString ShownTexts(const inout::ModeDisplay& d) {
    QStringList texts;
    // request2 comes before request because its label sits higher, at 3000 against 3360 twips.
    for (const QString& text : {d.infoVisible ? d.info : QString(), d.request2, d.request})
        if (!text.isEmpty())
            texts << text;
    return texts.join(QLatin1Char('\r'));
}

// Left edge in twips for a place. Centred puts an OK button, 1092 wide, 546 left of the middle;
// Fiftieths with 10 starts a button a fifth of the way across. The multiplication comes before the
// division so that integer rounding costs less than one twip. Designed returns the caller's
// position.
int ButtonLeft(const inout::Place& place, int width, int designed) {
    switch (place.kind) {
    case inout::Place::Centred:
        return kInnerWidth / 2 - width / 2;
    case inout::Place::Fiftieths:
        return place.fiftieths * kInnerWidth / 50;
    case inout::Place::Designed:
        break;
    }
    return designed;
}

void MoveButton(QPushButton* button, int leftTwips) {
    button->move(TwipsToPixels(leftTwips), button->y());
}

} // namespace

// The size is fixed first because the border takes its geometry from rect(), and the border is
// created first so that the later controls lie above it. All controls are children of the dialog
// and are deleted with it. LoadControls comes last because it touches every one of them.
InOutWindow::InOutWindow(QWidget* owner, InOutMainWindow* mainWindow)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("InOutWindow"));
    setWindowTitle(QString());
    setFixedSize(TwipsToPixels(kInnerWidth), TwipsToPixels(kInnerHeight));
    // Without a caption bar the fixed dialog's border is all that sets it off from the main window.
    auto* border = new QFrame(this);
    border->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border->setLineWidth(2);
    border->setGeometry(rect());

    LabelApplication = MakeLabel(this, "LabelApplication", Twips(480, 120, 4812, 372), 12, true);
    QPalette blue = LabelApplication->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    LabelApplication->setPalette(blue);
    LabelVersion = MakeLabel(this, "LabelVersion", Twips(1320, 600, 3132, 252), 7.5, true);
    LabelBlink = MakeLabel(this, "LabelBlink", Twips(240, 1200, 5412, 612), 12, true);
    QPalette red = LabelBlink->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LabelBlink->setPalette(red);
    // Designed 5892 wide from the left edge, a little wider than the inside: the label spans the inside.
    LabelInfo = MakeLabel(this, "LabelInfo", Twips(0, 1560, kInnerWidth, 1812), 9.75, true);
    LabelComm = MakeLabel(this, "LabelComm", Twips(480, 2160, 5052, 492), 9.75, true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(Twips(960, 2160, 3972, 252));
    ProgressBar->setTextVisible(false);
    LabelRequest2 = MakeLabel(this, "LabelRequest2", Twips(120, 3000, 5652, 252), 9.75, false);
    LabelRequest = MakeLabel(this, "LabelRequest", Twips(120, 3360, 5652, 252), 9.75, false);
    CommandOk = MakeButton(this, "CommandOk", QStringLiteral("OK"),
                           Twips(kOkLeft, kButtonTop, kOkWidth, kButtonHeight));
    CommandCancel = MakeButton(this, "CommandCancel", QStringLiteral("Cancel"),
                               Twips(kCancelLeft, kButtonTop, kOkWidth, kButtonHeight));
    CommandMistake = MakeButton(this, "CommandMistake", QStringLiteral("Cancel! Don't exit."),
                                Twips(kMistakeLeft, kButtonTop, kMistakeWidth, kButtonHeight));
    TimerInOut = new QTimer(this);
    TimerInOut->setObjectName(QStringLiteral("TimerInOut"));

    connect(CommandOk, &QPushButton::clicked, this, &InOutWindow::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &InOutWindow::CommandCancel_Click);
    connect(CommandMistake, &QPushButton::clicked, this, &InOutWindow::CommandMistake_Click);
    connect(TimerInOut, &QTimer::timeout, this, &InOutWindow::TimerInOut_Timer);
    LoadControls();
}

InOutWindow::~InOutWindow() = default;

// The controls as designed.
void InOutWindow::LoadControls() {
    LabelBlink->setText(inout::kNotConnected);
    LabelBlink->setFont(ArialFont(12, true));
    LabelBlink->hide();
    LabelInfo->clear();
    LabelInfo->show();
    LabelComm->clear();
    LabelComm->hide();
    ProgressBar->hide();
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    LabelRequest2->clear();
    LabelRequest2->hide();
    LabelRequest->clear();
    for (QPushButton* button : {CommandOk, CommandCancel, CommandMistake}) {
        button->setEnabled(true);
        button->move(button == CommandOk       ? TwipsToPixels(kOkLeft)
                     : button == CommandCancel ? TwipsToPixels(kCancelLeft)
                                               : TwipsToPixels(kMistakeLeft),
                     TwipsToPixels(kButtonTop));
    }
    CommandOk->setText(QStringLiteral("OK"));
    CommandOk->show();
    CommandCancel->setText(QStringLiteral("Cancel"));
    CommandCancel->show();
    CommandMistake->hide();
    setTabOrder(CommandOk, CommandCancel);
    setTabOrder(CommandCancel, CommandMistake);
    TimerInOut->stop();
    // Blinking changes the interval to 2000 or 500 ms, so each showing has to put the short first
    // one back.
    TimerInOut->setInterval(kFirstBlinkMs);
    escape_ = nullptr;
}

void InOutWindow::SetBlinkText(const QString& text, double pointSize) {
    LabelBlink->setText(Shown(text));
    LabelBlink->setFont(ArialFont(pointSize, true));
}

// Starts a showing, in an order that matters. LoadControls resets the warning text, so the right
// one is set after it. An analyser held elsewhere is given up before ShowConnectionState copies
// the online state into its facts. If the program is already offline, that check is skipped and
// bOperatedElsewhere keeps its earlier value.
void InOutWindow::Form_Load() {
    auto& core = State().core;
    unloaded_ = false;
    busy_ = false;
    LoadControls();
    bFirstDisplay = true;
    if (core.bMcaOnline)
        GiveUpIfOperatedElsewhere();
    else
        SetBlinkText(inout::kNotConnected, 12);
    LabelApplication->setText(QStringLiteral("Veltra for Inspectors"));
    LabelVersion->setText(
        core::VersionText(VELTRA_VERSION_MAJOR, VELTRA_VERSION_MINOR, VELTRA_VERSION_PATCH));
    // ResetDialogButtons moves the buttons back to these positions after a mode has centred or
    // shifted them.
    nOkButtonLeft = int16_t(kOkLeft);
    nCancelButtonLeft = int16_t(kCancelLeft);
    ShowConnectionState();
}

// A ZEF that another application holds is let go, with the warning naming it.
void InOutWindow::GiveUpIfOperatedElsewhere() {
    auto& core = State().core;
    bOperatedElsewhere = false;
    if (!inout::IsOperatedElsewhere(core.tConnectMcaState, core.tConnectMcaStateZef))
        return;
    SetBlinkText(inout::OperatedElsewhereText(core.tConnectMcaStateZef), 9);
    // Going offline here makes ShowConnectionState, which runs next in Form_Load, describe an
    // offline program.
    core.bMcaOnline = false;
    bOperatedElsewhere = true;
    (void)devlink::COMM_CLOSE();
}

void InOutWindow::SetEscape(QPushButton* button) {
    escape_ = button;
}

// Copies the state into facts, asks DescribeMode for the display and applies it. Buttons and
// labels must already be neutral, since several fields are applied only when they differ from
// neutral.
void InOutWindow::ShowConnectionState() {
    auto& state = State();
    auto& core = state.core;
    inout::ConnectionFacts facts;
    facts.online = core.bMcaOnline;
    facts.firstDisplay = bFirstDisplay;
    facts.operatedElsewhere = bOperatedElsewhere;
    facts.connectState = core.tConnectMcaState;
    facts.connectPower = core.tConnectMcaPower;
    facts.connectZef = core.tConnectMcaStateZef;
    facts.portName = core.sPortName;
    facts.deviceAppTag = core.sDeviceAppTag;
    facts.tagAllowsKeeping = TagAllowsTakeOver(core.sDeviceAppTag, IsDeviceStateReusable());
    facts.liveAcquisitionState = state.main.tSpectrum.tMcaState.nAcquisitionState;

    const inout::ModeDisplay d = inout::DescribeMode(core.nInOutMode, facts);
    // Leaves before anything is touched, so the mode, texts and buttons stay as they were.
    if (!d.setsTexts)
        return;
    // Mode 0 may have become one of 1 to 7. The click handlers look up their outcome by this
    // value, so it has to match what is on screen.
    core.nInOutMode = d.mode;
    SetHelpContext(*this, d.helpContext);
    // Hiding comes before the showComm step below, so a display that asks for both ends with
    // LabelComm visible.
    if (d.hideBlink) {
        LabelComm->hide();
        LabelBlink->hide();
    }

    // An empty caption or a Designed place leaves the button as it is, which is why a caption or
    // position from the previous mode would survive without a reset. Visibility is set every time.
    auto apply = [](QPushButton* button, const inout::ButtonLook& look, int width, int designed) {
        if (!look.caption.isEmpty())
            button->setText(look.caption);
        if (look.place.kind != inout::Place::Designed)
            MoveButton(button, ButtonLeft(look.place, width, designed));
        button->setVisible(look.visible);
    };
    apply(CommandOk, d.ok, kOkWidth, nOkButtonLeft);
    apply(CommandCancel, d.cancel, kOkWidth, nCancelButtonLeft);
    apply(CommandMistake, d.mistake, kMistakeWidth, kMistakeLeft);
    if (d.okFirstInTabOrder) {
        setTabOrder(CommandOk, CommandCancel);
        setTabOrder(CommandCancel, CommandMistake);
    }

    LabelInfo->setText(Shown(d.info));
    LabelInfo->setVisible(d.infoVisible);
    LabelRequest->setText(Shown(d.request));
    // An empty request2 does not hide the label; LoadControls and ResetDialogButtons do that.
    if (!d.request2.isEmpty()) {
        LabelRequest2->setText(Shown(d.request2));
        LabelRequest2->show();
    }
    if (d.showComm) {
        LabelComm->setText(Shown(d.comm));
        LabelComm->show();
    }
    LogShownText(QString::fromLatin1(kMessageTitle), d.helpContext, ShownTexts(d));

    // Return presses the focused button, so this chooses the answer Return gives. In Form_Load the
    // dialog may still be hidden; Qt then hands over the focus when it is shown.
    switch (d.focus) {
    case inout::Focus::Ok:
        CommandOk->setFocus();
        break;
    case inout::Focus::Cancel:
        CommandCancel->setFocus();
        break;
    case inout::Focus::Unchanged:
        break;
    }
    switch (d.escape) {
    case inout::Escape::Cancel:
        SetEscape(CommandCancel);
        break;
    case inout::Escape::Mistake:
        SetEscape(CommandMistake);
        break;
    // The escape button of the earlier mode stays in force.
    case inout::Escape::Unchanged:
        break;
    }
    if (d.blink)
        TimerInOut->start();
    // The texts are already in place when the link closes. With bMcaOnline false, CancelOutcome
    // gets the offline state, and Form_Unload reports it to the main window.
    if (d.giveUpLink) {
        core.bMcaOnline = false;
        (void)devlink::COMM_CLOSE();
    }
}

// Returns the buttons to neutral between two modes of one showing. The label texts and the
// visibility of LabelBlink and LabelComm are left alone, unlike in LoadControls.
void InOutWindow::ResetDialogButtons() {
    CommandOk->show();
    CommandOk->setEnabled(true);
    MoveButton(CommandOk, nOkButtonLeft);
    CommandOk->setText(QStringLiteral("OK"));
    CommandCancel->show();
    CommandCancel->setEnabled(true);
    MoveButton(CommandCancel, nCancelButtonLeft);
    CommandCancel->setText(QStringLiteral("Cancel"));
    // Cancel is visible in the neutral state, so a leftover assignment would let Esc press it in a
    // mode that never asked for that. CommandMistake needs no such step: it is hidden below, and
    // reject() ignores a hidden button.
    if (escape_ == CommandCancel)
        escape_ = nullptr;
    CommandMistake->hide();
    TimerInOut->stop();
    LabelInfo->show();
    LabelRequest2->hide();
    ProgressBar->hide();
}

// The reset must come first, or captions and positions of the old mode would remain, and the mode
// must be stored before ShowConnectionState reads it.
void InOutWindow::GoToMode(int16_t mode) {
    ResetDialogButtons();
    State().core.nInOutMode = mode;
    ShowConnectionState();
}

// The warning stays 2000 ms on and 500 ms off.
void InOutWindow::TimerInOut_Timer() {
    // isVisibleTo asks about the label's own state, even if the dialog itself is hidden. From
    // hidden, the first tick shows the label and sets 2000 ms; the next hides it and sets 500 ms,
    // a cycle of 2.5 seconds.
    LabelBlink->setVisible(!LabelBlink->isVisibleTo(this));
    TimerInOut->setInterval(LabelBlink->isVisibleTo(this) ? 2000 : 500);
}

// Qt calls this for Esc. The base class is not called, so Esc cannot close the dialog by itself;
// it goes through the same click handler as the mouse. Without a visible, enabled escape button,
// or while busy_ is set, nothing happens.
void InOutWindow::reject() {
    if (escape_ && escape_->isVisibleTo(this) && escape_->isEnabled() && !busy_)
        escape_->click();
}

// Only its buttons close the dialog.
void InOutWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

// accept() ends up here as well, so the unload work runs before the base class hides the dialog.
void InOutWindow::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

void InOutWindow::Form_Unload() {
    // done() can run more than once for a showing; the main window is told once. Form_Load arms
    // this again.
    if (unloaded_)
        return;
    unloaded_ = true;
    TimerInOut->stop();
    if (mainWindow_)
        mainWindow_->ShowConnectCommand(State().core.bMcaOnline);
}

// The mode is read once, before any action can change it, because ConfirmClose needs it as well as
// the outcome. Kinds without a case here, such as GoTo, do nothing.
void InOutWindow::CommandOk_Click() {
    using K = inout::Outcome::Kind;
    const int16_t mode = State().core.nInOutMode;
    const inout::Outcome outcome = inout::OkOutcome(mode);
    switch (outcome.kind) {
    case K::ConfirmClose:
        // A hardware failure found by the connect command leaves the program running offline.
        if (mode != inout::mode::HardwareFailure || !mainWindow_ || mainWindow_->StartingUp())
            Confirm();
        CloseDialog();
        break;
    case K::Continue:
        ResetDialogButtons();
        State().core.nInOutMode = inout::mode::ShowState;
        // Must be cleared before ShowConnectionState copies it into the facts; otherwise
        // DescribeMode could not tell this pass from the first.
        bFirstDisplay = false;
        ShowConnectionState();
        break;
    case K::ExitUnsaved:
        QuitWithUnsavedSpectrum();
        break;
    case K::ResetAnalyser:
        ResetAnalyser();
        break;
    case K::Reconnect:
        Reconnect();
        break;
    case K::StopMeasurement:
        StopMeasurement();
        break;
    case K::SwitchHvOff:
        SwitchHighVoltageOffToQuit(false);
        break;
    case K::StopAndSwitchHvOff:
        // The high voltage is switched off only if the stop and transfer succeeded; otherwise the
        // quit goes no further here.
        if (StopAndTransfer())
            SwitchHighVoltageOffToQuit(true);
        break;
    default:
        break;
    }
}

// Unlike OK, the answer also depends on whether the link is online and a spectrum is unsaved. This
// is the handler that follows GoTo, with the mode the outcome carries.
void InOutWindow::CommandCancel_Click() {
    using K = inout::Outcome::Kind;
    const auto& state = State();
    const inout::Outcome outcome =
        inout::CancelOutcome(state.core.nInOutMode, state.core.bMcaOnline, state.main.bUnsavedSpectrum);
    switch (outcome.kind) {
    case K::KeepSetup:
        KeepAnalyserSetup();
        break;
    case K::GiveUpLink:
        GiveUpLink();
        break;
    case K::DeclineReconnect:
        DeclineReconnect();
        break;
    case K::Close:
        CloseDialog();
        break;
    case K::GoTo:
        GoToMode(outcome.mode);
        break;
    default:
        break;
    }
}

// The quit is refused: bQuitConfirmed stays as it is.
void InOutWindow::CommandMistake_Click() {
    CloseDialog();
}

// Only records the agreement to quit; closing is a separate step.
void InOutWindow::Confirm() {
    State().main.bQuitConfirmed = true;
}

// The dialog result is Accepted whatever the answer was. What was decided is found in
// bQuitConfirmed and bMcaOnline.
void InOutWindow::CloseDialog() {
    accept();
}

void ShowInOutWindow(QWidget& owner, InOutMainWindow* mainWindow) {
    // The name matches the one set in the constructor. Searching direct children only keeps a
    // dialog that belongs to a nested window from being taken for this owner's.
    auto* window = owner.findChild<InOutWindow*>(QStringLiteral("InOutWindow"), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new InOutWindow(&owner, mainWindow);
    // A reused dialog still holds the pointer from its previous showing.
    window->SetMainWindow(mainWindow);
    window->Form_Load();
    CentreWindow(*window, &owner);
    // Saved and put back so that a showing started inside another one leaves the outer dialog
    // registered when it ends.
    const QPointer<InOutWindow> previous = gShown;
    gShown = window;
    RunModal(*window);
    gShown = previous;
    // If the modal run ended with the dialog still up, this closes it through done(), so that the
    // unload work is not skipped.
    if (window->isVisible())
        window->done(QDialog::Accepted);
}

InOutWindow* ShownInOutWindow() {
    return gShown.data();
}

} // namespace core
