/*
 * Builds a two-page dialog in the constructor, which ends by calling Form_Load to fill the boxes
 * from the spectrum's inspection record in core::State(). Edits stay in the widgets until
 * CommandOk_Click copies them back, so Cancel leaves the record as it was. The mode is read once
 * into mode_ and decides whether date, device ID and computer ID come from live sources or from
 * the record. Two timers run beside this: a single shot that places the first focus, and a
 * one-second poll that compares wall time with steady time to notice a changed system clock.
 */
#include "setup_dialogs/InspectionWindow.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/WindowPlacement.h"
#include "platform/Clock.h"
#include "setup_dialogs/CharacterRules.h"
#include "setup_dialogs/EditBox.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <chrono>
#include <cstdlib>

namespace setup_dialogs {
namespace {

const QString kCaptionPage1 = QStringLiteral("Inspection information (Page 1)");
const QString kCaptionPage2 = QStringLiteral("Inspection information (Page 2)");
// These two texts also carry state: CommandPage_Click and CommandClear_Click compare the button's
// text with them to learn which page is showing. Change the button's text only through these
// constants.
const QString kPage2Button = QStringLiteral("Page 2 ...");
const QString kPage1Button = QStringLiteral("Page 1 ...");

// OK stores the label text as sDate, so in mode 0 this pattern is also the format of the stored
// date.
QString Today(const QDateTime& now) {
    return core::FormatDateEnglish(now, QStringLiteral("yyyy/mm/dd"));
}

// Reads the same platform clock as SysInfo_Timer, so the displayed time and the check for clock
// changes share one source. The result is in local time.
QDateTime Now() {
    return QDateTime::fromMSecsSinceEpoch(platform::GetClock().NowMs());
}

// The steady clock has an arbitrary start and does not follow changes of the system time. Use its
// values only as differences, never as a date.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The desktop's own tools for the system date and time, with the arguments that open that page.
struct DateTimeTool {
    // A plain name without a path; CommandSet_Click looks it up among the installed executables.
    const char* program;
    QStringList arguments;
};

// The order is the order of preference: CommandSet_Click stops at the first tool that is found and
// starts. The table is static, so the returned reference stays valid.
const std::array<DateTimeTool, 5>& DateTimeTools() {
    static const std::array<DateTimeTool, 5> tools = {{
        {"gnome-control-center", {QStringLiteral("datetime")}},
        {"kcmshell6", {QStringLiteral("kcm_clock")}},
        {"kcmshell5", {QStringLiteral("clock")}},
        {"cinnamon-settings", {QStringLiteral("calendar")}},
        {"mate-time-admin", {}},
    }};
    return tools;
}

} // namespace

// The widgets and timers must exist before Form_Load runs at the end, because it writes to them
// and starts both timers. The creation order of the input widgets also gives the default tab
// order.
InspectionWindow::InspectionWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("InspectionWindow"));
    core::SetHelpContext(*this, kHelpContext);

    // The limits and rules act on typing only: a stored or read text is shown and kept as it stands.
    auto makeBox = [this](const QString& name, int maxLength, Typed rule, bool centred = false) {
        auto* box = new EditBox(this);
        box->setObjectName(name);
        box->setMaxLength(maxLength);
        box->SetTypingRule(new TypedValidator(rule, nullptr));
        if (centred)
            box->setAlignment(Qt::AlignCenter);
        // Routes the box's focus events through eventFilter, which selects the whole text on
        // entry.
        box->installEventFilter(this);
        return box;
    };
    // The two boxes get the suffixes (0) and (1) in their object names and separate limits:
    // "TextNumber" with 4 and 3 gives TextNumber(0) for 4 characters and TextNumber(1) for 3.
    auto makePair = [&](const QString& name, int max1, int max2, Typed rule, bool centred) {
        return std::array<QLineEdit*, 2>{makeBox(name + QStringLiteral("(0)"), max1, rule, centred),
                                         makeBox(name + QStringLiteral("(1)"), max2, rule, centred)};
    };
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    // Makes a new label per call, since a widget can sit in one layout only.
    auto slash = [this]() {
        auto* l = new QLabel(QStringLiteral("/"), this);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    // The returned row has no parent yet; the addLayout call that receives it takes ownership.
    auto pairRow = [&](const std::array<QLineEdit*, 2>& pair, bool withSlash) {
        auto* row = new QHBoxLayout;
        row->addWidget(pair[0]);
        if (withSlash)
            row->addWidget(slash());
        row->addWidget(pair[1]);
        return row;
    };

    // Page 1.
    PicturePage1 = new QWidget(this);
    PicturePage1->setObjectName(QStringLiteral("PicturePage1"));
    TextNumber = makePair(QStringLiteral("TextNumber"), 4, 3, Typed::Digits, true);
    for (int i = 0; i < 2; ++i) {
        LabelDate[size_t(i)] = new QLabel(this);
        LabelDate[size_t(i)]->setObjectName(QStringLiteral("LabelDate(%1)").arg(i));
        QFont f = LabelDate[size_t(i)]->font();
        f.setBold(true);
        LabelDate[size_t(i)]->setFont(f);
        LabelDate[size_t(i)]->setStyleSheet(QStringLiteral("color: grey"));
    }
    CommandSet = new QPushButton(QStringLiteral("Set date and time"), this);
    CommandSet->setObjectName(QStringLiteral("CommandSet"));
    // Stays hidden unless Form_Load finds mode 0, where the date comes from the clock.
    CommandSet->setVisible(false);
    TextInspector = makePair(QStringLiteral("TextInspector"), 10, 10, Typed::NoSlash, false);
    TextSection = makePair(QStringLiteral("TextSection"), 5, 5, Typed::NoSlash, false);
    TextFacilityName = makeBox(QStringLiteral("TextFacilityName"), 15, Typed::Any);
    LabelFacilityCode = label(QStringLiteral("Facility code:"));
    LabelFacilityCode->setObjectName(QStringLiteral("LabelFacilityCode"));
    TextFacilityCode = makeBox(QStringLiteral("TextFacilityCode"), 4, Typed::NameSafe);
    TextMba = makeBox(QStringLiteral("TextMba"), 4, Typed::NameSafe);
    TextStratum = makeBox(QStringLiteral("TextStratum"), 10, Typed::Any);
    TextItemDescription = makeBox(QStringLiteral("TextItemDescription"), 20, Typed::Any);
    LabelReactorType = label(QStringLiteral("Reactor type:"));
    LabelReactorType->setObjectName(QStringLiteral("LabelReactorType"));
    ComboReactorType = new QComboBox(this);
    ComboReactorType->setObjectName(QStringLiteral("ComboReactorType"));
    ComboReactorType->setEditable(true);
    // setEditable has already created a plain line edit. setLineEdit deletes that one and hands
    // ownership of this box to the combo box.
    auto* reactorType = new EditBox(ComboReactorType);
    reactorType->SetTypingRule(new TypedValidator(Typed::Any, nullptr));
    ComboReactorType->setLineEdit(reactorType);
    // Filling the empty list makes its first entry current, so the combo box reads "ARGONAUT"
    // until Form_Load sets another text. It does so only with trend analysis on, and
    // CommandOk_Click stores the text under the same condition.
    ComboReactorType->addItems({QStringLiteral("ARGONAUT"), QStringLiteral("HOMOGENEOUS"),
                                QStringLiteral("TRIGA MARK I"), QStringLiteral("TRIGA MARK II")});
    // A reactor type typed by hand is accepted as text but not added to the list when Return is
    // pressed.
    ComboReactorType->setInsertPolicy(QComboBox::NoInsert);
    // The combo box holds the focus for its line edit.
    ComboReactorType->installEventFilter(this);
    LabelReactorType->setVisible(false);
    ComboReactorType->setVisible(false);

    // The widgets were created as children of the dialog. Adding them to this layout moves them
    // under the page, so they show and hide with it.
    auto* g1 = new QGridLayout(PicturePage1);
    // Each label uses r and the field beside it uses r++, so the field's call must come last in a
    // row. After the ten rows 0 to 9, r is 10, an empty row that takes the spare height.
    int r = 0;
    g1->addWidget(label(QStringLiteral("Inspection No.:")), r, 0);
    g1->addLayout(pairRow(TextNumber, true), r++, 1);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(LabelDate[0]);
    dateRow->addWidget(LabelDate[1]);
    dateRow->addStretch();
    dateRow->addWidget(CommandSet);
    g1->addWidget(label(QStringLiteral("Date:")), r, 0);
    g1->addLayout(dateRow, r++, 1);
    g1->addWidget(label(QStringLiteral("Inspectors:")), r, 0);
    g1->addLayout(pairRow(TextInspector, false), r++, 1);
    g1->addWidget(label(QStringLiteral("Division/Section:")), r, 0);
    g1->addLayout(pairRow(TextSection, false), r++, 1);
    g1->addWidget(label(QStringLiteral("Facility name:")), r, 0);
    g1->addWidget(TextFacilityName, r++, 1);
    g1->addWidget(LabelFacilityCode, r, 0);
    g1->addWidget(TextFacilityCode, r++, 1);
    g1->addWidget(label(QStringLiteral("MBA:")), r, 0);
    g1->addWidget(TextMba, r++, 1);
    g1->addWidget(label(QStringLiteral("Stratum:")), r, 0);
    g1->addWidget(TextStratum, r++, 1);
    g1->addWidget(label(QStringLiteral("Item description:")), r, 0);
    g1->addWidget(TextItemDescription, r++, 1);
    g1->addWidget(LabelReactorType, r, 0);
    g1->addWidget(ComboReactorType, r++, 1);
    g1->setRowStretch(r, 1);

    // Page 2.
    PicturePage2 = new QWidget(this);
    PicturePage2->setObjectName(QStringLiteral("PicturePage2"));
    TextInstrumentCode = makeBox(QStringLiteral("TextInstrumentCode"), 4, Typed::Any);
    LabelQornId = new QLabel(this);
    LabelQornId->setObjectName(QStringLiteral("LabelQornId"));
    TextComputerID = makePair(QStringLiteral("TextComputerID"), 4, 3, Typed::Id, true);
    TextDetectorType = makeBox(QStringLiteral("TextDetectorType"), 4, Typed::Any);
    TextDetectorID = makePair(QStringLiteral("TextDetectorID"), 4, 3, Typed::Id, true);
    TextPreampType = makeBox(QStringLiteral("TextPreampType"), 4, Typed::Any);
    TextPreampID = makePair(QStringLiteral("TextPreampID"), 4, 3, Typed::Id, true);

    auto* g2 = new QGridLayout(PicturePage2);
    r = 0;
    g2->addWidget(label(QStringLiteral("Instrument code:")), r, 0);
    g2->addWidget(TextInstrumentCode, r++, 1);
    g2->addWidget(label(QStringLiteral("QORN ID:")), r, 0);
    g2->addWidget(LabelQornId, r++, 1);
    g2->addWidget(label(QStringLiteral("Computer ID:")), r, 0);
    g2->addLayout(pairRow(TextComputerID, true), r++, 1);
    g2->addWidget(label(QStringLiteral("Detector type:")), r, 0);
    g2->addWidget(TextDetectorType, r++, 1);
    g2->addWidget(label(QStringLiteral("Detector ID:")), r, 0);
    g2->addLayout(pairRow(TextDetectorID, true), r++, 1);
    g2->addWidget(label(QStringLiteral("Preamplifier type:")), r, 0);
    g2->addWidget(TextPreampType, r++, 1);
    g2->addWidget(label(QStringLiteral("Preamplifier ID:")), r, 0);
    g2->addLayout(pairRow(TextPreampID, true), r++, 1);
    g2->setRowStretch(r, 1);

    // The order of adding fixes the indexes ShowPage uses: 0 for page 1 and 1 for page 2.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(PicturePage1);
    pages_->addWidget(PicturePage2);

    auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // OK is the default button; Return on another focused button presses that one.
        b->setAutoDefault(true);
        return b;
    };
    CommandOk = button(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandOk->setDefault(true);
    CommandPage = button(QStringLiteral("CommandPage"), kPage2Button);
    CommandCancel = button(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    CommandClear = button(QStringLiteral("CommandClear"), QStringLiteral("Clear all"));
    CommandHelp = button(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CommandOk, CommandPage, CommandCancel, CommandClear, CommandHelp})
        buttons->addWidget(b);

    auto* main = new QVBoxLayout(this);
    main->addWidget(pages_);
    main->addLayout(buttons);

    // Fires once the event loop runs, after the constructor has returned, so the focus is not set
    // while the dialog is still being built.
    TimerSetFocus = new QTimer(this);
    TimerSetFocus->setObjectName(QStringLiteral("TimerSetFocus"));
    TimerSetFocus->setSingleShot(true);
    TimerSetFocus->setInterval(1);
    sysInfo_ = new QTimer(this);
    sysInfo_->setObjectName(QStringLiteral("SysInfo"));
    sysInfo_->setInterval(1000);

    connect(CommandOk, &QPushButton::clicked, this, &InspectionWindow::CommandOk_Click);
    connect(CommandPage, &QPushButton::clicked, this, &InspectionWindow::CommandPage_Click);
    // Goes straight to reject without touching the inspection record.
    connect(CommandCancel, &QPushButton::clicked, this, &InspectionWindow::reject);
    connect(CommandClear, &QPushButton::clicked, this, &InspectionWindow::CommandClear_Click);
    connect(CommandHelp, &QPushButton::clicked, this, &InspectionWindow::CommandHelp_Click);
    connect(CommandSet, &QPushButton::clicked, this, &InspectionWindow::CommandSet_Click);
    connect(TimerSetFocus, &QTimer::timeout, this, &InspectionWindow::TimerSetFocus_Timer);
    connect(sysInfo_, &QTimer::timeout, this, &InspectionWindow::SysInfo_Timer);

    Form_Load();
}

// The 20 line edits that CommandClear_Click walks through. The reactor type combo box and the date
// and device ID labels are not among them and need separate handling; a new text box must be added
// here to be cleared.
std::array<QLineEdit*, 20> InspectionWindow::Boxes() const {
    return {TextNumber[0],       TextNumber[1],      TextInspector[0],  TextInspector[1],  TextSection[0],
            TextSection[1],      TextFacilityName,   TextFacilityCode,  TextMba,           TextStratum,
            TextItemDescription, TextInstrumentCode, TextComputerID[0], TextComputerID[1], TextDetectorType,
            TextDetectorID[0],   TextDetectorID[1],  TextPreampType,    TextPreampID[0],   TextPreampID[1]};
}

void InspectionWindow::Form_Load() {
    const auto& state = core::State();
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    const core::InspectionInfo& info = spectrum.Inspection;
    // A copy, because CommandOk_Click overwrites nInspectionDialogMode with 3 while this dialog
    // still needs the mode it was opened in.
    mode_ = state.main.nInspectionDialogMode;
    bPage2Shown_ = false;
    setWindowTitle(kCaptionPage1);

    if (state.main.nRepeatMode == 0) {
        QFont f = LabelFacilityCode->font();
        f.setBold(true);
        f.setUnderline(true);
        LabelFacilityCode->setFont(f);
    }
    // A new measurement takes date, device ID and computer ID from the clock, the current module
    // state and the last confirmed entry. In other modes these come from the record, so editing
    // keeps what was documented. The remaining texts are loaded from the record in both cases.
    if (mode_ == 0) {
        CommandOk->setText(QStringLiteral("Start"));
        CommandSet->setVisible(true);
        ShowClock();
        ShowDeviceIdAndComputerId();
    } else {
        LabelDate[0]->setText(info.sDate);
        // The record holds a date but no time of day, so there is nothing to show here.
        LabelDate[1]->clear();
        LabelQornId->setText(info.sDeviceId);
        TextComputerID[0]->setText(info.sComputerId1);
        TextComputerID[1]->setText(info.sComputerId2);
    }
    TextNumber[0]->setText(info.sInspectionNumber1);
    TextNumber[1]->setText(info.sInspectionNumber2);
    TextInspector[0]->setText(info.sInspector1);
    TextInspector[1]->setText(info.sInspector2);
    TextSection[0]->setText(info.sSection1);
    TextSection[1]->setText(info.sSection2);
    TextFacilityName->setText(info.sFacilityName);
    TextFacilityCode->setText(info.sFacilityCode);
    TextMba->setText(info.sMba);
    TextStratum->setText(info.sStratum);
    TextItemDescription->setText(info.sItemDescription);
    TextInstrumentCode->setText(info.sInstrumentCode);
    TextDetectorType->setText(info.sDetectorType);
    TextDetectorID[0]->setText(info.sDetectorId1);
    TextDetectorID[1]->setText(info.sDetectorId2);
    TextPreampType->setText(info.sPreamplifierType);
    TextPreampID[0]->setText(info.sPreamplifierId1);
    TextPreampID[1]->setText(info.sPreamplifierId2);
    if (spectrum.bTrendAnalysisOn) {
        LabelReactorType->setVisible(true);
        ComboReactorType->setVisible(true);
        ComboReactorType->setEditText(info.sReactorType);
    }
    ShowPage(0);

    // Both readings must be taken before the poll starts. With the initial zeros, the first tick
    // would see the whole time since the epoch as drift and report a clock change.
    lastWallMs_ = platform::GetClock().NowMs();
    lastSteadyMs_ = SteadyMs();
    sysInfo_->start();
    TimerSetFocus->start();
}

// Runs on loading in mode 0, after a detected clock change in mode 0, and on "Clear all" in
// whatever mode. The ordinary ticks of sysInfo_ do not call it, so the shown time does not advance
// by itself.
void InspectionWindow::ShowClock() {
    const QDateTime now = Now();
    LabelDate[0]->setText(Today(now));
    LabelDate[1]->setText(core::FormatDateEnglish(now, QStringLiteral("hh:mm")));
}

// sLastComputerId is what the last OK stored, so the computer ID carries over from one measurement
// to the next even if the record itself has changed.
void InspectionWindow::ShowDeviceIdAndComputerId() {
    const auto& state = core::State();
    LabelQornId->setText(
        core::FormatWithPoint(state.main.tSpectrum.tMcaState.nSerialNumber, QStringLiteral("0000")));
    TextComputerID[0]->setText(state.core.sLastComputerId[0]);
    TextComputerID[1]->setText(state.core.sLastComputerId[1]);
}

void InspectionWindow::ShowPage(int page) {
    pages_->setCurrentIndex(page);
}

// With an inspection number already present, a new measurement starts at the item description; an
// empty number or mode 2 starts at the number. The focus change also selects the box's text
// through eventFilter, so typing replaces it.
void InspectionWindow::TimerSetFocus_Timer() {
    if (TextNumber[0]->text().isEmpty() || mode_ == 2)
        TextNumber[0]->setFocus();
    else
        TextItemDescription->setFocus();
}

void InspectionWindow::CommandPage_Click() {
    // bPage2Shown_ is set on the way to page 2 and not reset on the way back, so one visit is
    // enough for CommandOk_Click. The focus is set after ShowPage, when the target box is on the
    // visible page.
    if (CommandPage->text() == kPage2Button) {
        bPage2Shown_ = true;
        setWindowTitle(kCaptionPage2);
        CommandPage->setText(kPage1Button);
        ShowPage(1);
        TextInstrumentCode->setFocus();
    } else {
        setWindowTitle(kCaptionPage1);
        CommandPage->setText(kPage2Button);
        ShowPage(0);
        TextNumber[0]->setFocus();
    }
}

void InspectionWindow::CommandOk_Click() {
    auto& main = core::State().main;
    // The question appears if page 2 was not opened in this dialog and the flag in the program
    // state is not set. That flag outlives the dialog: after one Yes, later dialogs skip the
    // question until "Clear all" resets it.
    if (!bPage2Shown_ && !main.bInspectionPage2Seen) {
        core::PlayWarningSound();
        core::Message m;
        m.text = QStringLiteral("Page 2 is unedited!\r\r") +
                 (mode_ == 0 ? QStringLiteral("Start data acquisition without editing page 2?")
                             : QStringLiteral("Close inspection information without editing page 2?"));
        m.buttons = core::Buttons::YesNo;
        m.icon = core::Icon::Exclamation;
        m.helpButton = true;
        m.helpContext = kPage2HelpContext;
        // Any answer but Yes leads to page 2 and stores nothing. The click is sure to go forward,
        // because bPage2Shown_ is false only while page 1 is showing. It also sets bPage2Shown_,
        // so the next OK passes without the question.
        if (core::ShowMessage(m) != core::Answer::Yes) {
            CommandPage_Click();
            return;
        }
        main.bInspectionPage2Seen = true;
    }
    // Set only after the question is settled, so a declined OK leaves the mode unchanged.
    main.nInspectionDialogMode = 3;

    // A reference into the program state: each assignment below takes effect at once, and the
    // texts are copied without further checks. A field added to Form_Load needs its counterpart
    // here.
    core::InspectionInfo& info = main.tSpectrum.Inspection;
    info.sDate = LabelDate[0]->text();
    info.sDeviceId = LabelQornId->text();
    info.sInspectionNumber1 = TextNumber[0]->text();
    info.sInspectionNumber2 = TextNumber[1]->text();
    info.sInspector1 = TextInspector[0]->text();
    info.sInspector2 = TextInspector[1]->text();
    info.sSection1 = TextSection[0]->text();
    info.sSection2 = TextSection[1]->text();
    info.sFacilityName = TextFacilityName->text();
    info.sFacilityCode = TextFacilityCode->text();
    info.sMba = TextMba->text();
    info.sStratum = TextStratum->text();
    info.sItemDescription = TextItemDescription->text();
    // Without trend analysis the hidden combo box holds just its first list entry, which must not
    // replace the stored reactor type.
    if (main.tSpectrum.bTrendAnalysisOn)
        info.sReactorType = ComboReactorType->currentText();
    info.sInstrumentCode = TextInstrumentCode->text();
    info.sComputerId1 = TextComputerID[0]->text();
    info.sComputerId2 = TextComputerID[1]->text();
    // Done in every mode, so a computer ID corrected while editing also becomes the proposal for
    // the next new measurement.
    core::State().core.sLastComputerId = {info.sComputerId1, info.sComputerId2};
    info.sDetectorType = TextDetectorType->text();
    info.sDetectorId1 = TextDetectorID[0]->text();
    info.sDetectorId2 = TextDetectorID[1]->text();
    info.sPreamplifierType = TextPreampType->text();
    info.sPreamplifierId1 = TextPreampID[0]->text();
    info.sPreamplifierId2 = TextPreampID[1]->text();
    accept();
}

void InspectionWindow::CommandClear_Click() {
    // Takes effect immediately, and a later Cancel does not bring the flag back. Together with the
    // reset of bPage2Shown_ it makes the next OK ask about page 2 again, unless that page is
    // opened first.
    core::State().main.bInspectionPage2Seen = false;
    bPage2Shown_ = false;
    // Date, device ID and computer ID are refreshed from their live sources rather than emptied,
    // even when an existing record is being edited.
    ShowClock();
    ShowDeviceIdAndComputerId();
    // The computer ID boxes are skipped because ShowDeviceIdAndComputerId has just filled them.
    for (QLineEdit* box : Boxes())
        if (box != TextComputerID[0] && box != TextComputerID[1])
            box->clear();
    ComboReactorType->setEditText(QString());
    // Returning to page 1 keeps the button text, the visible page and bPage2Shown_ in step, which
    // CommandOk_Click relies on.
    if (CommandPage->text() == kPage1Button) {
        setWindowTitle(QStringLiteral("Inspection Information (Page 1)"));
        CommandPage->setText(kPage2Button);
        ShowPage(0);
    }
    TextNumber[0]->setFocus();
}

void InspectionWindow::CommandHelp_Click() {
    core::SendHelpKey(*this);
}

// A tool that is missing or fails to start makes the loop try the next one; the message appears
// only when none could be started. The tool runs detached, so the dialog stays usable and
// SysInfo_Timer picks up the changed time.
void InspectionWindow::CommandSet_Click() {
    for (const DateTimeTool& tool : DateTimeTools()) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool.program));
        if (!program.isEmpty() && QProcess::startDetached(program, tool.arguments))
            return;
    }
    core::Message m;
    m.text = QStringLiteral("No tool for setting the date and time is installed on this computer.\r\r"
                            "Please set them in the settings of your desktop.");
    m.icon = core::Icon::Information;
    core::ShowMessage(m);
}

// Drift is how much further the wall clock moved than the steady clock since the last tick.
// Setting the time one hour ahead gives 3601000 - 1000 = 3600000 ms, well over 2000; setting it
// back gives a negative value, hence llabs. A late tick moves both clocks equally and is not
// mistaken for a change. Since both readings are renewed each time, small corrections do not add
// up.
void InspectionWindow::SysInfo_Timer() {
    const int64_t wall = platform::GetClock().NowMs();
    const int64_t steady = SteadyMs();
    const int64_t drift = (wall - lastWallMs_) - (steady - lastSteadyMs_);
    lastWallMs_ = wall;
    lastSteadyMs_ = steady;
    if (std::llabs(drift) > 2000)
        SysInfo_TimeChanged();
}

// Outside mode 0 the label shows the date of the record, which a change of the system clock must
// not replace.
void InspectionWindow::SysInfo_TimeChanged() {
    if (mode_ == 0)
        ShowClock();
}

// Centring waits until the dialog is being shown, after the base class has handled the event.
void InspectionWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    core::CentreWindow(*this, parentWidget());
}

// Watches the boxes made by makeBox and the reactor type combo box. It never consumes the event,
// so normal focus handling goes on.
bool InspectionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        QLineEdit* box = qobject_cast<QLineEdit*>(watched);
        if (auto* combo = qobject_cast<QComboBox*>(watched))
            box = combo->lineEdit();
        // Selecting is put off until the current event is done: with a mouse click, the press that
        // follows the focus change would place the cursor and drop the selection. Passing box as
        // context cancels the call if the box is destroyed first.
        if (box)
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace setup_dialogs
