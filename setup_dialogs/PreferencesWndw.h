#pragma once
// The preferences dialog: display colours and graph type, the toolbar's visibility and buttons, the
// favourite directories, automatic saving and its file names, the save and open options, the guided mode,
// the inspection prompt and the smoothing choice. It works on copies in its controls; only OK checks them
// and stores them into the settings. The toolbar layout travels through the stored layout instead: the
// toolbar setup, Defaults and Load write it at once, OK makes the main toolbar take it, Cancel and the close
// box write back the layout of the opening. Whole sets are kept in preferences files (PreferencesFile.h).
#include "core/ToolbarLayout.h"
#include "setup_dialogs/PreferencesFile.h"
#include "setup_dialogs/SetupDialog.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QToolBar;

namespace setup_dialogs {

class NumericBox;

// What the dialog needs of the main window; the main window fills these when it is built.
struct PreferencesHooks {
    std::function<bool()> MainToolbarVisible;
    std::function<void(bool)> ShowMainToolbar;
    // The main toolbar takes the stored toolbar layout.
    std::function<void()> RestoreMainToolbar;
    std::function<void()> MakeColor;
    std::function<void()> MakeGrey;
    std::function<void()> ArrangeControls;
};
PreferencesHooks& PreferenceHooks();

class PreferencesWndw : public SetupDialog {
    Q_OBJECT
public:
    // The help context of each tab, in tab order.
    static constexpr std::array<int, 6> kTabHelpContexts{2302, 2303, 2301, 2305, 2304, 2306};

    explicit PreferencesWndw(QWidget* parent = nullptr);

    QTabWidget* SSTab;
    // Display appearance
    std::array<QRadioButton*, 2> OptionColor;
    std::array<QRadioButton*, 3> OptionType;
    QCheckBox* CheckToolbar;
    QPushButton* CommandTB;
    // Favorite directories
    QLineEdit* TextDataDir;
    QLineEdit* TextSetupDir;
    QLineEdit* TextRepeatDir;
    QPushButton* CommandDataDir;
    QPushButton* CommandSetupDir;
    QPushButton* CommandRepeatDir;
    // Autosave
    QCheckBox* CheckAutoSave;
    QLineEdit* TextAutosaveDir;
    QPushButton* CommandAutosaveDir;
    std::array<QRadioButton*, 2> OptionCreateMode;
    QLineEdit* TextFilenameBegin;
    NumericBox* TextFilenameCount;
    QLabel* LabelSpe;
    // Save and open options
    std::array<QCheckBox*, 3> CheckSaveOptions;
    std::array<QCheckBox*, 4> CheckOpenOptions;
    // Miscellaneous
    QCheckBox* CheckGuidedMode;
    QCheckBox* CheckInspectionInfo;
    std::array<QRadioButton*, 3> OptionSmooth;

    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;
    QPushButton* CommandDefaults;
    QPushButton* CommandLoad;
    QPushButton* CommandSave;
    // Never shown: it carries the main toolbar's buttons for arranging them.
    QToolBar* Toolbar;

    // Which directory box the directory chooser edits: 0 data, 1 setup, 2 repeat, 3 autosave.
    int16_t nWhichDirectory = 0;
    // The working toolbar layout, and the stored one of the opening that Cancel writes back.
    core::ToolbarLayoutBuffer byToolbarLayout{};
    int32_t lToolbarLayoutLength = 0;
    core::ToolbarLayoutBuffer byOriginalToolbarLayout{};
    int32_t lOriginalToolbarLayoutLength = 0;

    // The box that nWhichDirectory names; nullptr for any other value.
    [[nodiscard]] QLineEdit* DirectoryBox(int which) const;
    // The help context of the tab shown.
    [[nodiscard]] int HelpContext() const;

    // The controls and the working layout, as a preferences file keeps them.
    [[nodiscard]] PreferenceEntries Entries() const;
    [[nodiscard]] bool WritePreferencesFile(const QString& path);
    // True when the whole file was valid and the controls were filled from it; a faulty file changes
    // nothing.
    [[nodiscard]] bool ReadPreferencesFile(const QString& path);

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void SetEntries(const PreferenceEntries& entries, bool withLayout);
    void SSTab_Click(int tab);
    void OptionCreateMode_Click(int index);
    void SetFilenameBegin(const QString& text);
    void Browse(int16_t which);
    void CommandTB_Click();
    void CommandDefaults_Click();
    void CommandOk_Click();
    void CommandSave_Click();
    void CommandLoad_Click();
    // The checks that OK and Save as share: the open options, then each directory box in turn. Save as
    // only asks whether the boxes hold full paths; OK also tests their drives and offers to create what is
    // missing. False after the first refusal, its message shown.
    [[nodiscard]] bool CheckEntries(bool complete);
    [[nodiscard]] bool CheckDirectory(int box, bool complete);
    void RequireInspectionInfo();
    void RestoreHiddenToolbar();
    void SetWorkingLayout(const QByteArray& layout);

    QString sLastPreferencesFile;
};

} // namespace setup_dialogs
