// The main window's menus and toolbar: one QAction per command, shared by the menu and the toolbar button
// keyed by the command's name, and enabled for both by the program state.
#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/ToolbarButtons.h"
#include "core/ToolbarLayout.h"
#include "main_window/MainWindow.h"
#include "main_window/ToolbarMask.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QToolBar>

#include <algorithm>

namespace main_window {
namespace {

// One line of a menu. The name becomes both the action's object name and its key in commands_, and
// a null shortcut means the command has none.
struct MenuEntry {
    const char* name; // a separator's name begins with "Separator"
    const char* caption;
    const char* shortcut;
};

struct MenuDefinition {
    const char* name;
    const char* caption;
    std::vector<MenuEntry> entries;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The names here are the keys that Command() and Popup() look up, so a renamed entry must be
// renamed at its callers too. The recent-file names carry their index in brackets because callers
// build them with "CmdFileFiles(%1)".
const std::vector<MenuDefinition>& MenuTree() {
    static const std::vector<MenuDefinition> tree = {
        {"PopupFile",
         "&File",
         {
             {"CmdFileOpen", "&Open ...", "Ctrl+O"},
             {"CmdFileSave", "&Save as ...", "Ctrl+S"},
             {"SeparatorF1", "-", nullptr},
             {"CmdFileRetrieval", "&Data file retrieval ...", nullptr},
             {"CmdFileReport", "&Report table ...", nullptr},
             {"SeparatorF2", "-", nullptr},
             {"CmdFilePrint", "&Print ...", "Ctrl+P"},
             {"SeparatorF3", "-", nullptr},
             {"CmdFilePreferences", "Preferences ...", nullptr},
             {"SeparatorF4", "-", nullptr},
             {"CmdFileMcaKib", "Assume MCA-KIB", nullptr},
             {"CmdFileMcaZef", "Assume MCA-ZEF", nullptr},
             {"SeparatorF5", "-", nullptr},
             {"CmdFileConnect", "&Connect MCA", nullptr},
             {"CmdFileConnect2", "Connect &additional device", nullptr},
             {"SeparatorF6", "-", nullptr},
             {"CmdFileFiles(0)", "&1", nullptr},
             {"CmdFileFiles(1)", "&2", nullptr},
             {"CmdFileFiles(2)", "&3", nullptr},
             {"CmdFileFiles(3)", "&4", nullptr},
             {"SeparatorF7", "-", nullptr},
             {"CmdFileExit", "E&xit", nullptr},
         }},
        {"PopupSetup",
         "&Setup",
         {
             {"CmdSetupRead", "Read setup &file ...", nullptr},
             {"CmdSetupHighVoltage", "&High voltage ...", nullptr},
             {"SeparatorS1", "-", nullptr},
             {"CmdSetupInspection", "&Inspection information ...", "Ctrl+I"},
             {"CmdSetupMcs", "M&CS ...", nullptr},
             {"SeparatorS2", "-", nullptr},
             {"CmdSetupMca", "&MCA ...", nullptr},
             {"CmdSetupAmplifier", "&Amplifier ...", nullptr},
             {"CmdSetupGating", "&Gating ...", nullptr},
             {"CmdSetupStabilization", "S&tabilization ...", nullptr},
             {"SeparatorS3", "-", nullptr},
             {"CmdSetupRepeatMode", "R&epeat mode ...", nullptr},
             {"SeparatorS4", "-", nullptr},
             {"CmdSetupUsbCharger", "&USB charging", nullptr},
             {"SeparatorS5", "-", nullptr},
             {"CmdSetupExtension", "Extension port ...", nullptr},
             {"SeparatorS6", "-", nullptr},
             {"CmdSetupSummary", "&Setup summary ...", nullptr},
         }},
        {"PopupAnalysis",
         "&Analysis",
         {
             {"CmdAnalysisECalibration", "&Energy calibration ...", nullptr},
             {"SeparatorA1", "-", nullptr},
             {"CmdAnalysisRoiTable", "&ROI table", nullptr},
             {"CmdAnalysisExtDataInput", "Data input from extension port", nullptr},
             {"SeparatorA2", "-", nullptr},
             {"CmdAnalysisSmooth", "&Smooth ...", nullptr},
             {"SeparatorA3", "-", nullptr},
             {"CmdAnalysisTrend", "&TREND99", nullptr},
         }},
        {"PopupHelp",
         "&Help",
         {
             {"CmdHelpContents", "&Contents", nullptr},
             {"SeparatorH1", "-", nullptr},
             {"CmdHelpDiagnostics", "&Diagnostics ...", nullptr},
             {"SeparatorH2", "-", nullptr},
             {"CmdHelpAbout", "&About ...", nullptr},
         }},
    };
    return tree;
}

// Commands whose menu entry carries a check mark and whose button shows it as pressed.
constexpr std::array<const char*, 5> kCheckCommands = {"CmdFileMcaKib", "CmdFileMcaZef", "CmdSetupUsbCharger",
                                                       "CmdAnalysisRoiTable", "CmdAnalysisTrend"};

// SaveToolbarLayout writes the layout under this pair of names and ApplyToolbarVisibility reads it
// back. If either name changes, a layout stored earlier is no longer found.
const QString kDisplayAppearance = QStringLiteral("Display Appearance");
const QString kToolbarButtons = QStringLiteral("Toolbar buttons");

} // namespace

// Walks MenuTree once and files each action in commands_, separators included, so that SeparatorF6
// can be hidden by name. It has to run before BuildToolbar and before the other parts connect
// their handlers, because all of these look up actions that are created here.
void MainWindow::BuildMenus() {
    for (const MenuDefinition& definition : MenuTree()) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(definition.caption));
        menu->setObjectName(QString::fromLatin1(definition.name));
        popups_.insert(menu->objectName(), menu);
        // Opening a menu closes the prompt window.
        connect(menu, &QMenu::aboutToShow, this, [] { core::HideTip(); });
        for (const MenuEntry& entry : definition.entries) {
            const QString name = QString::fromLatin1(entry.name);
            QAction* action = nullptr;
            // The name decides what is a separator, not the caption; the "-" of such an entry is
            // not used.
            if (name.startsWith(QLatin1String("Separator"))) {
                action = menu->addSeparator();
            } else {
                action = menu->addAction(QString::fromLatin1(entry.caption));
                if (entry.shortcut)
                    action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
                // A toolbar button reaches its command without opening a menu: it closes the prompt window
                // first, before the command's own handler runs.
                connect(action, &QAction::triggered, this, [] { core::HideTip(); });
            }
            action->setObjectName(name);
            commands_.insert(name, action);
        }
    }
    // These names must exist in MenuTree, since the action found is used directly.
    for (const char* name : kCheckCommands) {
        QAction* action = Command(QString::fromLatin1(name));
        action->setCheckable(true);
        // The check mark is the command handler's to set, not the click's.
        connect(action, &QAction::triggered, action, [action](bool checked) {
            // Qt flips the mark of a checkable action before it emits triggered, so checked is
            // already the new state and its opposite restores the old one: a click on an unmarked
            // entry arrives as true and is set back to false. Handlers connected later run after
            // this one and find the old mark. The blocker keeps the reversal from being announced
            // as another toggle.
            const QSignalBlocker block(action);
            action->setChecked(!checked);
        });
    }
    Command(QStringLiteral("CmdFileRetrieval"))->setVisible(false);
    Command(QStringLiteral("CmdSetupUsbCharger"))->setEnabled(false);
    // The separator and the four recent-file entries stay hidden until BuildRecentFilesMenu finds
    // file names for them.
    Command(QStringLiteral("SeparatorF6"))->setVisible(false);
    for (int k = 0; k < 4; ++k)
        Command(QStringLiteral("CmdFileFiles(%1)").arg(k))->setVisible(false);

    connect(Command(QStringLiteral("CmdFileExit")), &QAction::triggered, this,
            &MainWindow::CmdFileExit_Click);
    connect(Command(QStringLiteral("CmdFileRetrieval")), &QAction::triggered, this,
            &MainWindow::CmdFileRetrieval_Click);
}

void MainWindow::BuildToolbar() {
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setMovable(false);
    Toolbar->setFloatable(false);
    // Qt lists this action in the main window's context menu. Hidden, it gives the user no way
    // there to switch the toolbar off past the stored setting.
    Toolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, Toolbar);
    // The buttons find their actions through Command(), so BuildMenus must have filled commands_
    // by now.
    core::BuildToolbarButtons(*Toolbar, core::ToolbarImages(),
                              [this](const QString& key) { return Command(key); });
    // Shown after the start-up, as the stored visibility says.
    Toolbar->setVisible(false);
}

// Gives nullptr for a name that is not in MenuTree. The callers in this class use the result
// directly, so the name must match exactly, down to the index in "CmdFileFiles(2)".
QAction* MainWindow::Command(const QString& name) const {
    return commands_.value(name, nullptr);
}

QMenu* MainWindow::Popup(const QString& name) const {
    return popups_.value(name, nullptr);
}

// Sets a mark from the program state. With the signals blocked no toggled signal goes out, so
// nothing can take the change for an action of the user.
void MainWindow::SetCheck(const char* command, bool checked) {
    QAction* action = Command(QString::fromLatin1(command));
    const QSignalBlocker block(action);
    action->setChecked(checked);
}

// Enables and disables the commands through a bit mask computed from the program state. The mask
// applied last is kept in that state, and an equal mask ends the call early, so frequent calls
// cost little. An action enabled or disabled elsewhere is therefore not corrected here until the
// mask itself changes.
void MainWindow::SetToolbarAndMenu() {
    auto& state = core::State();
    const core::SpectrumRecord& s = state.main.tSpectrum;
    ToolbarMaskInputs in;
    in.online = state.core.bMcaOnline;
    in.acquiring = state.main.bAcquiring;
    in.activeRepeatMode = state.main.nActiveRepeatMode;
    in.model = s.nMcaModel;
    in.mcsInputType = s.tMcaState.nMcsInputType;
    in.adcInputMode = s.tMcaState.nAdcInputMode;
    in.featureFlags = static_cast<uint32_t>(s.tMcaStateZef.lFeatureFlags);
    in.usbLink = state.core.bUsbLink;
    in.tarsoConnected = state.core.bAdditionalDeviceConnected;
    const auto mask = static_cast<int32_t>(ComputeToolbarMask(in));
    if (mask == state.main.lLastToolbarMask)
        return;
    state.main.lLastToolbarMask = mask;
    // Applied by key, so a rearranged toolbar enables the right commands.
    for (int position = 0; position < kToolbarCommandCount; ++position) {
        // Bit n belongs to kToolbarCommands[n]: a mask of 5 enables positions 0 and 2 and disables
        // the others. The mask is kept signed, and the cast back to unsigned makes the shift bring
        // in zeros at the top.
        const bool enabled = (static_cast<uint32_t>(mask) >> position) & 1u;
        Command(QString::fromLatin1(kToolbarCommands[static_cast<size_t>(position)]))->setEnabled(enabled);
        // The four recent-file entries have no bits of their own here and follow the command at
        // position 0.
        if (position == 0)
            for (int k = 0; k < 4; ++k)
                Command(QStringLiteral("CmdFileFiles(%1)").arg(k))->setEnabled(enabled);
    }
}

// Expects the list to be filled from the front, because the separator is shown or hidden by the
// first name alone. To be called again whenever the list changes, as the entries hold copies of
// the names.
void MainWindow::BuildRecentFilesMenu() {
    const auto& files = core::State().core.sRecentFiles;
    Command(QStringLiteral("SeparatorF6"))->setVisible(!files[0].isEmpty());
    for (int k = 0; k < 4; ++k) {
        QAction* entry = Command(QStringLiteral("CmdFileFiles(%1)").arg(k));
        const QString& file = files[static_cast<size_t>(k)];
        // An empty name hides its entry, and the old text stays on it unseen.
        entry->setVisible(!file.isEmpty());
        // The digit after the ampersand is the entry's access key. Entry 0 starts with "&1" and
        // two spaces, followed by the shortened folder, a slash and the file name.
        if (!file.isEmpty())
            entry->setText(QStringLiteral("&%1  ").arg(k + 1) +
                           core::AbbreviatePath(core::GetDirectoryPart(file)) + QLatin1Char('/') +
                           core::GetFileNamePart(file));
    }
}

QByteArray MainWindow::ToolbarLayout() const {
    return core::ToolbarLayoutOf(*Toolbar);
}

// Keys in the stored layout are resolved through commands_, so a restored button gets the same
// action as its menu entry, with its shared enabled state and check mark.
void MainWindow::RestoreToolbarLayout(const QByteArray& layout) {
    core::RestoreToolbarLayout(*Toolbar, layout, [this](const QString& key) { return Command(key); });
}

// Runs once the stored layout has been applied and again in Form_Unload, which catches changes
// made to the toolbar during the session.
void MainWindow::SaveToolbarLayout() {
    core::SettingsStore store(QString::fromLatin1(core::kApplicationTitle));
    store.SetBytes(kDisplayAppearance, kToolbarButtons, ToolbarLayout());
    // Nobody is left to tell when the store cannot be written.
    (void)store.Save();
}

// Brings the toolbar from its hidden start state to the stored one: first the buttons, then the
// visibility. ArrangeControls comes last so that the display is laid out for the toolbar as it
// finally stands.
void MainWindow::ApplyToolbarVisibility() {
    Toolbar->setVisible(true);
    const core::SettingsStore store(QString::fromLatin1(core::kApplicationTitle));
    if (const std::optional<QByteArray> layout = store.Bytes(kDisplayAppearance, kToolbarButtons))
        RestoreToolbarLayout(*layout);
    // Without a stored layout the toolbar still has the buttons from BuildToolbar, and this writes
    // them out as the layout to be found next time.
    SaveToolbarLayout();
    Toolbar->setVisible(core::ReadToolbarOnOff());
    ArrangeControls();
}

} // namespace main_window
