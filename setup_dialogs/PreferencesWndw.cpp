/*
 * Builds a tabbed dialog in code, fills its controls from the shared program state, and moves
 * their values back to that state on OK or to and from a preferences file. The constructor creates
 * the widgets, runs Form_Load and connects the signals last, so filling the controls fires no
 * handler of this class. Most values live in the controls alone until CommandOk_Click copies them
 * out. The toolbar layout exists three times: as stored bytes shared with the program, as the
 * working copy in byToolbarLayout, and as a hidden toolbar that the setup window rearranges. Steps
 * that change the layout write the stored bytes first, because RestoreHiddenToolbar and the main
 * toolbar's hook take their layout from there.
 */
#include "setup_dialogs/PreferencesWndw.h"

#include "core/HelpWindow.h"
#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/TextHelpers.h"
#include "core/ToolbarButtons.h"
#include "core/UiSeams.h"
#include "setup_dialogs/CharacterRules.h"
#include "setup_dialogs/DirectoryWindow.h"
#include "setup_dialogs/EditBox.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/ToolbarSetupWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

namespace setup_dialogs {

namespace {

constexpr int kOpenOptionsHelpContext = 10701;
constexpr int kLoadFaultHelpContext = 10707;
// Limits what can be typed as the name begin; SetFilenameBegin describes the exception for names
// that come from a file.
constexpr int kFilenameBeginLength = 3;
// The pattern here and kFileSuffix below name the same extension and have to change together, or a
// saved file would drop out of the list the Load dialog shows.
const QString kFileFilter = QStringLiteral("Customized preferences file (*.p07)");
const QString kFileSuffix = QStringLiteral("p07");

// The directory boxes in the order they are checked, with the name their messages give them and the help
// context of the question whether to create them.
struct DirectoryCheck {
    // The number DirectoryBox takes, not the position in the table: the autosave box is checked
    // first but has number 3. CheckDirectory uses the returned box without a null test, so the
    // value must stay within 0 to 3.
    int which;
    const char* name;
    int createHelpContext;
};
// The order decides which message the user sees first when several boxes are wrong, since
// CheckEntries stops at the first refusal.
constexpr std::array<DirectoryCheck, 4> kDirectoryChecks{{
    {3, "autosave directory", 10702},
    {0, "favorite data directory", 10703},
    {1, "favorite setup directory", 10704},
    {2, "favorite repeat directory", 10705},
}};

// Shows a modal message after the warning sound and returns the button chosen, which matters to
// callers that pass YesNo. A helpContext of 0 means the message gets no help button.
core::Answer Warn(const QString& text, core::Buttons buttons = core::Buttons::Ok, int helpContext = 0) {
    core::PlayWarningSound();
    core::Message m;
    m.text = text;
    m.buttons = buttons;
    m.icon = core::Icon::Exclamation;
    m.helpButton = helpContext != 0;
    m.helpContext = helpContext;
    return core::ShowMessage(m);
}

// The pattern sets a width of five digits with leading zeros, so 42 becomes 00042, the same form
// as the 00000 that Defaults enters.
QString FiveDigits(int64_t value) {
    return core::FormatWithPoint(value, QStringLiteral("00000"));
}

// Copies the used part of a fixed layout buffer. The length is stored apart from the bytes, so it
// is clamped to the buffer first: a negative length gives an empty array instead of making
// QByteArray search for a terminating zero, and one that is too large stops at the end of the
// buffer.
QByteArray BytesOf(std::span<const uint8_t> buffer, int32_t length) {
    const auto n = static_cast<qsizetype>(std::clamp<int32_t>(length, 0, int32_t(buffer.size())));
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), n);
}

// The span only points into the array, so the array must outlive it and stay unchanged meanwhile;
// CommandTB_Click therefore holds its layout in a named local.
std::span<const uint8_t> SpanOf(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

} // namespace

// One set of hooks for the whole program, created empty on the first call and returned by
// reference so that it can be filled in place. A hook may still be empty when the dialog runs, and
// calling an empty std::function throws, so each use in this dialog tests it first.
PreferencesHooks& PreferenceHooks() {
    static PreferencesHooks hooks;
    return hooks;
}

// The help context of the first tab is passed on because that tab is the one shown at opening. The
// order of the addTab calls below must match kTabHelpContexts, which HelpContext indexes by tab
// position.
PreferencesWndw::PreferencesWndw(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("PreferencesWndw"), QStringLiteral("Preferences"),
                  kTabHelpContexts[0]) {
    const auto radio = [](const QString& text, const QString& name, QWidget* owner) {
        auto* r = new QRadioButton(text, owner);
        r->setObjectName(name);
        return r;
    };
    const auto check = [](const QString& text, const QString& name, QWidget* owner) {
        auto* c = new QCheckBox(text, owner);
        c->setObjectName(name);
        return c;
    };
    // Makes a directory box; the event filter lets the dialog select its whole text when it gets
    // the focus.
    const auto box = [this](const QString& name, QWidget* owner) {
        auto* b = new QLineEdit(owner);
        b->setObjectName(name);
        b->setMinimumWidth(320);
        b->installEventFilter(this);
        return b;
    };
    const auto button = [](const QString& text, const QString& name, QWidget* owner) {
        auto* b = new QPushButton(text, owner);
        b->setObjectName(name);
        return b;
    };

    SSTab = new QTabWidget(this);
    SSTab->setObjectName(QStringLiteral("SSTab"));
    SSTab->setUsesScrollButtons(false);

    // Display appearance
    auto* display = new QWidget(SSTab);
    // Radio buttons with the same parent exclude each other, so each choice gets its own group
    // box. The rest of the class relies on this: it checks the wanted button and leaves Qt to
    // uncheck the others.
    auto* colors = new QGroupBox(QStringLiteral("Display colors"), display);
    OptionColor = {radio(QStringLiteral("colored"), QStringLiteral("OptionColor(0)"), colors),
                   radio(QStringLiteral("grayscale"), QStringLiteral("OptionColor(1)"), colors)};
    auto* colorsLayout = new QVBoxLayout(colors);
    for (QRadioButton* option : OptionColor)
        colorsLayout->addWidget(option);
    auto* types = new QGroupBox(QStringLiteral("Graph type"), display);
    OptionType = {radio(QStringLiteral("bars"), QStringLiteral("OptionType(0)"), types),
                  radio(QStringLiteral("line"), QStringLiteral("OptionType(1)"), types),
                  radio(QStringLiteral("pixels"), QStringLiteral("OptionType(2)"), types)};
    auto* typesLayout = new QVBoxLayout(types);
    for (QRadioButton* option : OptionType)
        typesLayout->addWidget(option);
    auto* toolbarFrame = new QGroupBox(QStringLiteral("Toolbar"), display);
    CheckToolbar = check(QStringLiteral("visible"), QStringLiteral("CheckToolbar"), toolbarFrame);
    CommandTB = button(QStringLiteral("Toolbar setup ..."), QStringLiteral("CommandTB(0)"), toolbarFrame);
    auto* toolbarLayout = new QVBoxLayout(toolbarFrame);
    toolbarLayout->addWidget(CheckToolbar);
    toolbarLayout->addWidget(CommandTB);
    auto* displayLayout = new QHBoxLayout(display);
    displayLayout->addWidget(colors);
    displayLayout->addWidget(types);
    displayLayout->addWidget(toolbarFrame);
    SSTab->addTab(display, QStringLiteral("Display appearance"));

    // Favorite directories
    auto* favorites = new QWidget(SSTab);
    TextDataDir = box(QStringLiteral("TextDataDir"), favorites);
    TextSetupDir = box(QStringLiteral("TextSetupDir"), favorites);
    TextRepeatDir = box(QStringLiteral("TextRepeatDir"), favorites);
    CommandDataDir = button(QStringLiteral("Browse ..."), QStringLiteral("CommandDataDir"), favorites);
    CommandSetupDir = button(QStringLiteral("Browse ..."), QStringLiteral("CommandSetupDir"), favorites);
    CommandRepeatDir = button(QStringLiteral("Browse ..."), QStringLiteral("CommandRepeatDir"), favorites);
    auto* favoritesLayout = new QGridLayout(favorites);
    // Each entry takes two grid rows: the caption spans both columns of the first, and the box and
    // its button share the second. Data fills rows 0 and 1, setup 2 and 3, repeat 4 and 5, which
    // is why row is raised twice in each pass.
    const std::array<std::tuple<const char*, QLineEdit*, QPushButton*>, 3> rows{{
        {"Data directory", TextDataDir, CommandDataDir},
        {"Setup directory", TextSetupDir, CommandSetupDir},
        {"Repeat directory", TextRepeatDir, CommandRepeatDir},
    }};
    int row = 0;
    for (const auto& [caption, text, browse] : rows) {
        favoritesLayout->addWidget(new QLabel(QString::fromLatin1(caption), favorites), row++, 0, 1, 2);
        favoritesLayout->addWidget(text, row, 0);
        favoritesLayout->addWidget(browse, row++, 1);
    }
    SSTab->addTab(favorites, QStringLiteral("Favorite directories"));

    // Autosave
    auto* autosave = new QWidget(SSTab);
    CheckAutoSave = check(QStringLiteral("Autosave on /off"), QStringLiteral("CheckAutoSave"), autosave);
    TextAutosaveDir = box(QStringLiteral("TextAutosaveDir"), autosave);
    CommandAutosaveDir = button(QStringLiteral("Browse ..."), QStringLiteral("CommandAutosaveDir"), autosave);
    auto* naming = new QGroupBox(QStringLiteral("Create file name by"), autosave);
    OptionCreateMode = {
        radio(QStringLiteral("Numbering"), QStringLiteral("OptionCreateMode(0)"), naming),
        radio(QStringLiteral("Facility code and item ID"), QStringLiteral("OptionCreateMode(1)"), naming)};
    // Held as an EditBox until the typing rule is set, because the member it ends up in is a plain
    // QLineEdit pointer and that class has no SetTypingRule.
    auto* filenameBegin = new EditBox(naming);
    filenameBegin->SetTypingRule(new FileNameBeginValidator(filenameBegin));
    filenameBegin->setMaxLength(kFilenameBeginLength);
    TextFilenameBegin = filenameBegin;
    TextFilenameBegin->setObjectName(QStringLiteral("TextFilenameBegin"));
    TextFilenameBegin->setMaximumWidth(60);
    TextFilenameBegin->installEventFilter(this);
    TextFilenameCount = new NumericBox(QStringLiteral("TextFilenameCount"), naming);
    TextFilenameCount->setMaxLength(5);
    TextFilenameCount->setMaximumWidth(70);
    // Repairs the count to the five-digit form: an empty box becomes 00000 and a typed 7 becomes
    // 00007.
    TextFilenameCount->SetRepair([](const QString& t) {
        return t.isEmpty() ? QStringLiteral("00000") : FiveDigits(int64_t(NumericBox::NumberOf(t)));
    });
    LabelSpe = new QLabel(QStringLiteral(".spe"), naming);
    LabelSpe->setObjectName(QStringLiteral("LabelSpe"));
    auto* namingLayout = new QGridLayout(naming);
    namingLayout->addWidget(OptionCreateMode[0], 0, 0);
    namingLayout->addWidget(TextFilenameBegin, 0, 1);
    namingLayout->addWidget(TextFilenameCount, 0, 2);
    namingLayout->addWidget(LabelSpe, 0, 3);
    namingLayout->addWidget(OptionCreateMode[1], 1, 0, 1, 4);
    auto* autosaveLayout = new QGridLayout(autosave);
    autosaveLayout->addWidget(CheckAutoSave, 0, 0, 1, 2);
    autosaveLayout->addWidget(new QLabel(QStringLiteral("Autosave directory"), autosave), 1, 0, 1, 2);
    autosaveLayout->addWidget(TextAutosaveDir, 2, 0);
    autosaveLayout->addWidget(CommandAutosaveDir, 2, 1);
    autosaveLayout->addWidget(naming, 3, 0, 1, 2);
    SSTab->addTab(autosave, QStringLiteral("Autosave"));

    // Save options
    auto* saveOptions = new QWidget(SSTab);
    // The positions in this array carry the meaning: Form_Load, CommandOk_Click and the
    // preferences entries all address the boxes by index, so a new option must not shift the
    // existing ones.
    CheckSaveOptions = {
        check(QStringLiteral("Prompt to save the spectrum file "), QStringLiteral("CheckSaveOptions(0)"),
              saveOptions),
        check(QStringLiteral("Prompt for remarks"), QStringLiteral("CheckSaveOptions(1)"), saveOptions),
        check(QStringLiteral("Automatic writing of report file"), QStringLiteral("CheckSaveOptions(2)"),
              saveOptions)};
    auto* saveLayout = new QVBoxLayout(saveOptions);
    for (QCheckBox* option : CheckSaveOptions)
        saveLayout->addWidget(option);
    saveLayout->addStretch();
    SSTab->addTab(saveOptions, QStringLiteral("Save options"));

    // Open options
    auto* openOptions = new QWidget(SSTab);
    // The index order is data, ROIs, energy calibration, setup, and the same order is used when
    // the settings are read and written. CheckEntries demands that at least one of the four is
    // checked.
    CheckOpenOptions = {
        check(QStringLiteral("Read data"), QStringLiteral("CheckOpenOptions(0)"), openOptions),
        check(QStringLiteral("Read ROIs"), QStringLiteral("CheckOpenOptions(1)"), openOptions),
        check(QStringLiteral("Read energy calibration"), QStringLiteral("CheckOpenOptions(2)"), openOptions),
        check(QStringLiteral("Read setup"), QStringLiteral("CheckOpenOptions(3)"), openOptions)};
    auto* openLayout = new QVBoxLayout(openOptions);
    for (QCheckBox* option : CheckOpenOptions)
        openLayout->addWidget(option);
    openLayout->addStretch();
    SSTab->addTab(openOptions, QStringLiteral("Open options"));

    // Miscellaneous
    auto* misc = new QWidget(SSTab);
    CheckGuidedMode = check(QStringLiteral("User guided mode"), QStringLiteral("CheckGuidedMode"), misc);
    CheckInspectionInfo = check(QStringLiteral("Prompt for inspection information"),
                                QStringLiteral("CheckInspectionInfo"), misc);
    auto* smooth = new QGroupBox(QStringLiteral("Smooth"), misc);
    // The indexes stand for 0, 3 and 5 points in the settings; the mapping is written out in
    // Form_Load, CommandOk_Click, Entries and SetEntries, which must agree.
    OptionSmooth = {radio(QStringLiteral("user defined"), QStringLiteral("OptionSmooth(0)"), smooth),
                    radio(QStringLiteral("3 - point"), QStringLiteral("OptionSmooth(1)"), smooth),
                    radio(QStringLiteral("5 - point"), QStringLiteral("OptionSmooth(2)"), smooth)};
    auto* smoothLayout = new QVBoxLayout(smooth);
    for (QRadioButton* option : OptionSmooth)
        smoothLayout->addWidget(option);
    auto* miscLayout = new QVBoxLayout(misc);
    miscLayout->addWidget(CheckGuidedMode);
    miscLayout->addWidget(CheckInspectionInfo);
    miscLayout->addWidget(smooth);
    miscLayout->addStretch();
    SSTab->addTab(misc, QStringLiteral("Miscellaneous"));

    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandCancel = NamedButton(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    CommandHelp = NamedButton(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    CommandDefaults = NamedButton(QStringLiteral("CommandDefaults"), QStringLiteral("Defaults"));
    CommandLoad = NamedButton(QStringLiteral("CommandLoad"), QStringLiteral("Load ..."));
    CommandSave = NamedButton(QStringLiteral("CommandSave"), QStringLiteral("Save as ..."));
    // OK gets its click handler further down; for Cancel and Help this constructor makes no
    // connection of its own and only hands the buttons over here.
    UseButtons(CommandOk, CommandCancel, CommandHelp);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CommandOk, CommandCancel, CommandHelp, CommandDefaults, CommandLoad, CommandSave})
        buttons->addWidget(b);

    // A child of the dialog, so it is destroyed with it, but in no layout. It is hidden explicitly
    // because Qt shows child widgets together with their parent unless they were hidden before.
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab);
    layout->addLayout(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Must come after all controls exist and before the connections below, so that setting the
    // initial values does not run the handlers.
    Form_Load();

    connect(SSTab, &QTabWidget::currentChanged, this, &PreferencesWndw::SSTab_Click);
    // The toggled signal comes from the button switched off as well as from the one switched on,
    // so only the latter is acted on. It also fires when code checks a button, so Defaults and a
    // loaded file update the name boxes without a call of their own.
    for (int i = 0; i < 2; ++i)
        connect(OptionCreateMode[static_cast<size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                OptionCreateMode_Click(i);
        });
    // The numbers are those of DirectoryBox: 0 data, 1 setup, 2 repeat, 3 autosave.
    connect(CommandDataDir, &QPushButton::clicked, this, [this] { Browse(0); });
    connect(CommandSetupDir, &QPushButton::clicked, this, [this] { Browse(1); });
    connect(CommandRepeatDir, &QPushButton::clicked, this, [this] { Browse(2); });
    connect(CommandAutosaveDir, &QPushButton::clicked, this, [this] { Browse(3); });
    connect(CommandTB, &QPushButton::clicked, this, &PreferencesWndw::CommandTB_Click);
    connect(CommandDefaults, &QPushButton::clicked, this, &PreferencesWndw::CommandDefaults_Click);
    connect(CommandOk, &QPushButton::clicked, this, &PreferencesWndw::CommandOk_Click);
    connect(CommandSave, &QPushButton::clicked, this, &PreferencesWndw::CommandSave_Click);
    connect(CommandLoad, &QPushButton::clicked, this, &PreferencesWndw::CommandLoad_Click);
}

// Copies the current settings into the controls and prepares the three toolbar layout copies.
// Values outside the expected range are mapped to a valid button, since an array index taken
// straight from a setting could run past the end.
void PreferencesWndw::Form_Load() {
    const auto& state = core::State();
    const core::CoreVars& s = state.core;
    CheckAutoSave->setChecked(s.bAutosaveOn);
    OptionCreateMode[s.nAutosaveFileNameMode == 1 ? 1 : 0]->setChecked(true);
    // Called directly because the radio buttons are not connected yet; without it the name boxes
    // would stay enabled when the facility code mode is stored.
    OptionCreateMode_Click(s.nAutosaveFileNameMode == 1 ? 1 : 0);
    TextAutosaveDir->setText(s.sAutosaveDirectory);
    SetFilenameBegin(s.sAutosaveFileNameBegin);
    TextFilenameCount->setText(FiveDigits(s.lAutosaveFileNumber));

    core::SetDefaultToolbarLayout();
    // Both copies start from the same stored bytes. The original one is left alone from here on so
    // that reject can write it back; the working one follows every later change.
    core::ReadToolbarLayout(byOriginalToolbarLayout, lOriginalToolbarLayoutLength);
    core::ReadToolbarLayout(byToolbarLayout, lToolbarLayoutLength);
    // The buttons must be in place before the layout is applied, because RestoreHiddenToolbar
    // looks them up as children of this toolbar.
    core::BuildToolbarButtons(*Toolbar, core::ToolbarImages());
    RestoreHiddenToolbar();

    const PreferencesHooks& hooks = PreferenceHooks();
    // Without the hook the toolbar counts as not visible.
    CheckToolbar->setChecked(hooks.MainToolbarVisible && hooks.MainToolbarVisible());
    // A stored type of 7 is clamped to 2 and selects pixels; a negative one selects bars.
    OptionType[static_cast<size_t>(std::clamp(state.display.lGraphType, 0, 2))]->setChecked(true);
    // The first graph colour entry tells which scheme is active: 255 means colored, any other
    // value grayscale. CommandOk_Click uses the same test to see whether a switch is needed.
    OptionColor[state.display.lGraphColor[0] == 255 ? 0 : 1]->setChecked(true);
    TextDataDir->setText(s.sFavoriteDataDirectory);
    TextSetupDir->setText(s.sFavoriteSetupDirectory);
    TextRepeatDir->setText(s.sFavoriteRepeatDirectory);
    CheckGuidedMode->setChecked(s.bUserGuidedMode);
    CheckInspectionInfo->setChecked(s.bPromptInspectionInfo);
    // Anything other than 0 and 3 selects the 5-point button, so a stored 4 would be shown as 5
    // and written back as 5 by OK.
    OptionSmooth[s.nPreferredSmoothPoints == 0 ? 0 : s.nPreferredSmoothPoints == 3 ? 1 : 2]->setChecked(true);
    const std::array<bool, 4> open{s.bReadData, s.bReadRois, s.bReadEnergyCalibration, s.bReadSetup};
    for (size_t k = 0; k < open.size(); ++k)
        CheckOpenOptions[k]->setChecked(open[k]);
    const std::array<bool, 3> save{s.bPromptToSave, s.bPromptForRemarks, s.bAutosaveReportFile};
    for (size_t k = 0; k < save.size(); ++k)
        CheckSaveOptions[k]->setChecked(save[k]);
}

QLineEdit* PreferencesWndw::DirectoryBox(int which) const {
    switch (which) {
    case 0:
        return TextDataDir;
    case 1:
        return TextSetupDir;
    case 2:
        return TextRepeatDir;
    case 3:
        return TextAutosaveDir;
    default:
        return nullptr;
    }
}

// The index is clamped because QTabWidget reports -1 when it has no current tab; the first tab's
// context is then used.
int PreferencesWndw::HelpContext() const {
    const int tab = std::clamp(SSTab->currentIndex(), 0, int(kTabHelpContexts.size()) - 1);
    return kTabHelpContexts[static_cast<size_t>(tab)];
}

// The passed index is not needed, since the tab widget has already changed its current index when
// it emits the signal.
void PreferencesWndw::SSTab_Click(int) {
    core::SetHelpContext(*this, HelpContext());
}

void PreferencesWndw::SetFilenameBegin(const QString& text) {
    // A file may bring a longer name begin than can be typed: it is kept whole, and shortens as it is edited.
    TextFilenameBegin->setText(text);
}

// The name begin, the count and the extension label belong to numbering, index 0, and are disabled
// for the other mode. Their contents remain, and OK and Save as still read them.
void PreferencesWndw::OptionCreateMode_Click(int index) {
    for (QWidget* w : std::initializer_list<QWidget*>{TextFilenameBegin, TextFilenameCount, LabelSpe})
        w->setEnabled(index == 0);
}

// Selects the whole text of a watched box when it gets the focus. The selection waits for the next
// turn of the event loop, because a mouse press that brought the focus is handled afterwards and
// would clear it at once. With the box as the timer's context, the call is dropped if the box is
// destroyed first. The event is passed on, so normal focus handling still takes place.
bool PreferencesWndw::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return SetupDialog::eventFilter(watched, event);
}

// The number is stored before the chooser is built, because the chooser receives only the dialog
// and has to learn from it which box is meant.
void PreferencesWndw::Browse(int16_t which) {
    nWhichDirectory = which;
    DirectoryWindow chooser(*this);
    core::RunModal(chooser);
}

// Applies the stored layout, not the working copy, to the hidden toolbar; a caller that has just
// changed the working copy must write it to the store first. The lookup finds a button's action by
// object name among the toolbar's direct children and gives nullptr for a key that no button has.
void PreferencesWndw::RestoreHiddenToolbar() {
    core::ToolbarLayoutBuffer stored{};
    int32_t length = 0;
    core::ReadToolbarLayout(stored, length);
    core::RestoreToolbarLayout(*Toolbar, BytesOf(stored, length), [this](const QString& key) {
        return Toolbar->findChild<QAction*>(key, Qt::FindDirectChildrenOnly);
    });
}

// Replaces the working copy. The buffer is cleared first so that no bytes of a longer earlier
// layout remain behind a shorter new one, and input beyond the buffer size is cut off, which keeps
// the stored length within the buffer.
void PreferencesWndw::SetWorkingLayout(const QByteArray& layout) {
    byToolbarLayout.fill(0);
    const size_t n = std::min(static_cast<size_t>(layout.size()), byToolbarLayout.size());
    std::memcpy(byToolbarLayout.data(), layout.constData(), n);
    lToolbarLayoutLength = static_cast<int32_t>(n);
}

// The hidden toolbar is brought up to date first, because Defaults changes the stored layout
// without rearranging it. After the setup window closes, the arrangement is taken from the toolbar
// whatever the window's result was, stored, and read back so that the working copy equals the
// stored bytes.
void PreferencesWndw::CommandTB_Click() {
    RestoreHiddenToolbar();
    ToolbarSetupWindow setup(this, *Toolbar, HelpContext());
    core::RunModal(setup);
    const QByteArray arranged = core::ToolbarLayoutOf(*Toolbar);
    core::WriteToolbarLayout(SpanOf(arranged), static_cast<int32_t>(arranged.size()));
    core::ReadToolbarLayout(byToolbarLayout, lToolbarLayoutLength);
}

// Fills the controls with the built-in defaults. They reach the settings only through OK, except
// the toolbar layout, which is stored at once and which reject can still undo.
void PreferencesWndw::CommandDefaults_Click() {
    CheckAutoSave->setChecked(false);
    OptionCreateMode[0]->setChecked(true);
    TextAutosaveDir->setText(core::DefaultDataDirectory());
    SetFilenameBegin(QStringLiteral("ABC"));
    TextFilenameCount->setText(QStringLiteral("00000"));
    OptionColor[0]->setChecked(true);
    OptionType[0]->setChecked(true);
    CheckToolbar->setChecked(false);
    const core::CoreVars& s = core::State().core;
    // The default layout goes through the working copy, so that a following Save as writes the
    // same layout that has just been stored.
    SetWorkingLayout(BytesOf(s.byDefaultToolbarLayout, s.lDefaultToolbarLayoutLength));
    core::WriteToolbarLayout(byToolbarLayout, lToolbarLayoutLength);
    TextDataDir->setText(core::DefaultDataDirectory());
    TextSetupDir->setText(core::DefaultSetupDirectory());
    TextRepeatDir->setText(core::DefaultDataDirectory());
    CheckGuidedMode->setChecked(true);
    CheckInspectionInfo->setChecked(true);
    OptionSmooth[0]->setChecked(true);
    for (QCheckBox* option : CheckOpenOptions)
        option->setChecked(true);
    CheckSaveOptions[0]->setChecked(true);
    CheckSaveOptions[1]->setChecked(true);
    CheckSaveOptions[2]->setChecked(false);
}

// The index is a position in kDirectoryChecks, not a box number: index 0 checks the autosave box,
// number 3. Returns true when the box can be accepted, if need be after creating the directory,
// and false once a message has been shown or the user has declined.
bool PreferencesWndw::CheckDirectory(int index, bool complete) {
    const DirectoryCheck& check = kDirectoryChecks[static_cast<size_t>(index)];
    const QString name = QString::fromLatin1(check.name);
    const QString text = DirectoryBox(check.which)->text();
    DirectoryProblem problem = CheckDirectoryBox(text);
    // For Save as, an unusable drive or a missing directory is no obstacle, so a well-formed full
    // path to a directory that does not exist passes here, while an empty box or a partial path is
    // still refused.
    if (!complete && (problem == DirectoryProblem::DriveNotUsable || problem == DirectoryProblem::Missing))
        problem = DirectoryProblem::None;
    switch (problem) {
    case DirectoryProblem::None:
        return true;
    case DirectoryProblem::Empty:
        Warn(QStringLiteral("The ") + name + QStringLiteral(" is not named!"));
        return false;
    case DirectoryProblem::NoFullPath:
        Warn(QStringLiteral("The full path of the ") + name + QStringLiteral(" is required!"));
        return false;
    case DirectoryProblem::DriveNotUsable:
        Warn(QStringLiteral("The drive in the ") + name + QStringLiteral(" path is not usable!"));
        return false;
    // The one problem the user can solve on the spot; it leaves the switch and goes on to the
    // question below.
    case DirectoryProblem::Missing:
        break;
    }
    const QString quoted = QStringLiteral(" \"") + text + QLatin1Char('"');
    if (Warn(QStringLiteral("The ") + name + quoted +
                 QStringLiteral(" does not exist!\r\rCreate this directory."),
             core::Buttons::YesNo, check.createHelpContext) != core::Answer::Yes)
        return false;
    // Success is checked twice: the creation must report it, and the path must then really be a
    // directory.
    if (!core::CreateDirectoryPath(text) || !QFileInfo(text).isDir()) {
        Warn(QStringLiteral("The ") + name + quoted + QStringLiteral(" cannot be created."));
        return false;
    }
    return true;
}

// Stops at the first refusal. A directory created for an earlier box stays on disk even if a later
// box is refused.
bool PreferencesWndw::CheckEntries(bool complete) {
    if (std::none_of(CheckOpenOptions.begin(), CheckOpenOptions.end(),
                     [](const QCheckBox* option) { return option->isChecked(); })) {
        Warn(QStringLiteral("All open options are unchecked!\r\rAt least one option must be checked."),
             core::Buttons::Ok, kOpenOptionsHelpContext);
        return false;
    }
    // The autosave directory is checked whether or not autosave is switched on.
    for (int index = 0; index < int(kDirectoryChecks.size()); ++index)
        if (!CheckDirectory(index, complete))
            return false;
    return true;
}

// Ticks the visible check box instead of changing a setting, so callers must run it before they
// read the controls.
void PreferencesWndw::RequireInspectionInfo() {
    // Names made of the facility code and the item ID need the inspection information.
    if (CheckAutoSave->isChecked() && OptionCreateMode[1]->isChecked())
        CheckInspectionInfo->setChecked(true);
}

// Nothing is stored until every check has passed; a refusal leaves the dialog open with its
// entries intact. Ends in accept, so the layout rollback in reject does not run.
void PreferencesWndw::CommandOk_Click() {
    if (!CheckEntries(true))
        return;
    RequireInspectionInfo();
    auto& state = core::State();
    core::CoreVars& s = state.core;
    s.bAutosaveOn = CheckAutoSave->isChecked();
    s.nAutosaveFileNameMode = OptionCreateMode[0]->isChecked() ? 0 : 1;
    s.sAutosaveDirectory = TextAutosaveDir->text();
    s.sAutosaveFileNameBegin = TextFilenameBegin->text();
    s.lAutosaveFileNumber = static_cast<int32_t>(NumericBox::NumberOf(TextFilenameCount->text()));

    const PreferencesHooks& hooks = PreferenceHooks();
    // The main toolbar takes its new layout before its visibility is set, and the controls are
    // arranged further down once both are settled.
    if (hooks.RestoreMainToolbar)
        hooks.RestoreMainToolbar();
    if (hooks.ShowMainToolbar)
        hooks.ShowMainToolbar(CheckToolbar->isChecked());
    for (int k = 0; k < 3; ++k)
        if (OptionType[static_cast<size_t>(k)]->isChecked())
            state.display.lGraphType = k;
    // The scheme is read once before either hook runs, and a hook is called only if the choice
    // differs from what is shown. With 255 in the first entry and colored checked, neither is
    // called.
    const bool colourShown = state.display.lGraphColor[0] == 255;
    if (!colourShown && OptionColor[0]->isChecked() && hooks.MakeColor)
        hooks.MakeColor();
    else if (colourShown && OptionColor[1]->isChecked() && hooks.MakeGrey)
        hooks.MakeGrey();
    if (hooks.ArrangeControls)
        hooks.ArrangeControls();

    s.sFavoriteDataDirectory = TextDataDir->text();
    s.sFavoriteSetupDirectory = TextSetupDir->text();
    s.sFavoriteRepeatDirectory = TextRepeatDir->text();
    // The repeat directory in use changes together with the favorite one; the data and setup
    // favorites have no such second copy here.
    state.main.sRepeatDirectory = s.sFavoriteRepeatDirectory;
    s.bUserGuidedMode = CheckGuidedMode->isChecked();
    s.bPromptInspectionInfo = CheckInspectionInfo->isChecked();
    s.nPreferredSmoothPoints = OptionSmooth[0]->isChecked() ? 0 : OptionSmooth[1]->isChecked() ? 3 : 5;
    s.bReadData = CheckOpenOptions[0]->isChecked();
    s.bReadRois = CheckOpenOptions[1]->isChecked();
    s.bReadEnergyCalibration = CheckOpenOptions[2]->isChecked();
    s.bReadSetup = CheckOpenOptions[3]->isChecked();
    s.bPromptToSave = CheckSaveOptions[0]->isChecked();
    s.bPromptForRemarks = CheckSaveOptions[1]->isChecked();
    // The next toolbar and menu update applies every enabled state again to the restored buttons.
    state.main.lLastToolbarMask = 0;
    s.bAutosaveReportFile = CheckSaveOptions[2]->isChecked();
    accept();
}

// The stored layout is written back first, because the hook makes the main toolbar read it. This
// undoes what the toolbar setup, Defaults and Load have stored since the dialog opened; the other
// entries need no undoing, as they never left the controls.
void PreferencesWndw::reject() {
    core::WriteToolbarLayout(byOriginalToolbarLayout, lOriginalToolbarLayoutLength);
    if (PreferenceHooks().RestoreMainToolbar)
        PreferenceHooks().RestoreMainToolbar();
    // Reset for the same reason as in CommandOk_Click: the main toolbar's buttons have just been
    // restored.
    core::State().main.lLastToolbarMask = 0;
    SetupDialog::reject();
}

// Takes a snapshot of the dialog, not of the program's settings, so Save as can write entries that
// OK has not accepted. SetEntries is the counterpart, and a field added to one belongs in the
// other.
PreferenceEntries PreferencesWndw::Entries() const {
    PreferenceEntries e;
    e.autosaveOn = CheckAutoSave->isChecked();
    e.createMode = OptionCreateMode[1]->isChecked() ? 1 : 0;
    e.autosaveDirectory = TextAutosaveDir->text();
    e.filenameBegin = TextFilenameBegin->text();
    e.filenameCount = TextFilenameCount->text();
    e.colorOption = OptionColor[1]->isChecked() ? 1 : 0;
    for (int16_t k = 0; k < 3; ++k)
        if (OptionType[static_cast<size_t>(k)]->isChecked())
            e.graphType = k;
    e.toolbarVisible = CheckToolbar->isChecked();
    e.toolbarLayout = BytesOf(byToolbarLayout, lToolbarLayoutLength);
    e.dataDirectory = TextDataDir->text();
    e.setupDirectory = TextSetupDir->text();
    e.repeatDirectory = TextRepeatDir->text();
    e.guidedMode = CheckGuidedMode->isChecked();
    e.inspectionInfo = CheckInspectionInfo->isChecked();
    e.smoothPoints = OptionSmooth[0]->isChecked() ? 0 : OptionSmooth[1]->isChecked() ? 3 : 5;
    for (size_t k = 0; k < e.openOptions.size(); ++k)
        e.openOptions[k] = CheckOpenOptions[k]->isChecked();
    for (size_t k = 0; k < e.saveOptions.size(); ++k)
        e.saveOptions[k] = CheckSaveOptions[k]->isChecked();
    return e;
}

// Fills the controls from a set of entries and stores nothing. Numbers out of range end on a valid
// button: a create mode other than 1 means numbering, and a graph type of 9 becomes 2.
void PreferencesWndw::SetEntries(const PreferenceEntries& e, bool withLayout) {
    CheckAutoSave->setChecked(e.autosaveOn);
    OptionCreateMode[e.createMode == 1 ? 1 : 0]->setChecked(true);
    TextAutosaveDir->setText(e.autosaveDirectory);
    SetFilenameBegin(e.filenameBegin);
    TextFilenameCount->setText(e.filenameCount);
    OptionColor[e.colorOption == 1 ? 1 : 0]->setChecked(true);
    OptionType[static_cast<size_t>(std::clamp<int16_t>(e.graphType, 0, 2))]->setChecked(true);
    CheckToolbar->setChecked(e.toolbarVisible);
    // A file may come without a toolbar layout; the working copy then keeps the one it has.
    if (withLayout)
        SetWorkingLayout(e.toolbarLayout);
    TextDataDir->setText(e.dataDirectory);
    TextSetupDir->setText(e.setupDirectory);
    TextRepeatDir->setText(e.repeatDirectory);
    CheckGuidedMode->setChecked(e.guidedMode);
    CheckInspectionInfo->setChecked(e.inspectionInfo);
    OptionSmooth[e.smoothPoints == 0 ? 0 : e.smoothPoints == 3 ? 1 : 2]->setChecked(true);
    for (size_t k = 0; k < e.openOptions.size(); ++k)
        CheckOpenOptions[k]->setChecked(e.openOptions[k]);
    for (size_t k = 0; k < e.saveOptions.size(); ++k)
        CheckSaveOptions[k]->setChecked(e.saveOptions[k]);
}

bool PreferencesWndw::WritePreferencesFile(const QString& path) {
    return SavePreferencesFile(path, Entries());
}

// The file is loaded completely before any control is touched, so a failure leaves the dialog as
// it was.
bool PreferencesWndw::ReadPreferencesFile(const QString& path) {
    const std::optional<PreferencesFileContent> content = LoadPreferencesFile(path);
    if (!content)
        return false;
    SetEntries(content->entries, content->HasLayout());
    return true;
}

// Writes the entries to a file and leaves the program's settings alone. The checks run without the
// drive and existence tests, so a set may name directories that are not there yet.
void PreferencesWndw::CommandSave_Click() {
    if (!CheckEntries(false))
        return;
    // Has to come before Entries is called, so that the file holds the inspection prompt as
    // switched on when the naming mode needs it.
    RequireInspectionInfo();
    // The file's character set cannot hold every character a box can: refused rather than stored as "?".
    if (const QString field = EntryOutsideCharset(Entries()); !field.isEmpty()) {
        // The returned text names the box at fault and is empty when every entry fits.
        Warn(QStringLiteral("The ") + field +
             QStringLiteral(" holds characters a customized preferences file cannot store.\r\r"
                            "The file is not saved."));
        return;
    }
    core::FileDialogRequest request;
    request.title = QStringLiteral("Save customized preferences as");
    request.filter = kFileFilter;
    request.defaultSuffix = kFileSuffix;
    request.initialDirectory = core::State().core.sFavoriteSetupDirectory;
    // Offers the file last saved or loaded in this dialog; the name is empty until one has been
    // chosen.
    request.fileName = sLastPreferencesFile;
    request.mustExist = false;
    request.confirmOverwrite = true;
    const std::optional<core::FileDialogResult> chosen =
        core::AskForFile(core::FileDialogKind::Save, request);
    if (!chosen || chosen->files.isEmpty())
        return;
    const QString path = chosen->files.front();
    // Remembered before writing, so the same name is offered again after a failed attempt.
    sLastPreferencesFile = path;
    if (!WritePreferencesFile(path))
        Warn(QStringLiteral("The customized preferences file \"") + path +
             QStringLiteral("\" could not be written."));
}

// Reads a preferences file into the controls. As with Defaults, the toolbar layout is the only
// part that takes effect in the store at once; the rest waits for OK.
void PreferencesWndw::CommandLoad_Click() {
    core::FileDialogRequest request;
    request.title = QStringLiteral("Load customized preferences");
    request.filter = kFileFilter;
    request.defaultSuffix = kFileSuffix;
    request.initialDirectory = core::State().core.sFavoriteSetupDirectory;
    request.mustExist = true;
    const std::optional<core::FileDialogResult> chosen =
        core::AskForFile(core::FileDialogKind::Open, request);
    if (!chosen || chosen->files.isEmpty())
        return;
    const QString path = chosen->files.front();
    sLastPreferencesFile = path;
    if (ReadPreferencesFile(path)) {
        // Stored first, since RestoreHiddenToolbar reads the stored layout. If the file brought no
        // layout, the working copy is unchanged and the same bytes are written again.
        core::WriteToolbarLayout(byToolbarLayout, lToolbarLayoutLength);
        RestoreHiddenToolbar();
        return;
    }
    // Reached only when the file could not be loaded. The message is built here instead of through
    // Warn, which would also play the warning sound.
    core::Message m;
    m.text = QStringLiteral("Cannot load this customized preferences file.\r\rThe file is faulty.");
    m.icon = core::Icon::Exclamation;
    m.helpButton = true;
    m.helpContext = kLoadFaultHelpContext;
    (void)core::ShowMessage(m);
}

} // namespace setup_dialogs
