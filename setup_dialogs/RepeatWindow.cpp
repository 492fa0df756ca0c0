/*
 * Sets up a series of repeated measurements: how many sweeps, who repeats them, and where the
 * files go under which names. Form_Load fills the controls from the shared program state before
 * the signals are connected; from then on the change handlers recompute the error flags and pass
 * them through UpdateOk to the gate that holds the OK button. CommandOk_Click checks the disk
 * space, may scan for existing files, stores the settings, sends them to the device when online
 * and closes the dialog. The scan runs inside that handler and pumps events itself, so
 * bScanRunning is both its lock and the signal by which reject() stops it.
 */
#include "setup_dialogs/RepeatWindow.h"

#include "core/PathHelpers.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/TextHelpers.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "setup_dialogs/CharacterRules.h"
#include "setup_dialogs/EditBox.h"
#include "setup_dialogs/NumericBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace setup_dialogs {

namespace {

const QString kSweepsFlag = QStringLiteral("sweeps");
const QString kIndexFlag = QStringLiteral("index");
const QString kLimitFlag = QStringLiteral("limit");
const QString kScanFlag = QStringLiteral("scan");
const QString kDirectoryFlag = QStringLiteral("directory");
// Largest index that fits the six digits of a file name.
constexpr int64_t kLastFileNumber = 999999;
// The stored nRepeatMode for each OptionMode button, by position: button 0 is 1, button 1 is 4,
// button 2 is 100. Both arrays must keep the same order. A stored 0 means that the repeat is off
// and has no button.
constexpr std::array<int16_t, 3> kKinds{1, 4, 100};

core::SpectrumRecord& Live() {
    return core::State().main.tSpectrum;
}

bool Online() {
    return core::State().core.bMcaOnline;
}

QString SixDigits(int64_t value) {
    return core::FormatWithPoint(value, QStringLiteral("000000"));
}

// The stored state of the file-test box: 0 clear, 1 ticked, 2 greyed.
Qt::CheckState CheckStateOf(int16_t stored) {
    // Any other stored value, such as 3, reads as clear.
    return stored == 1 ? Qt::Checked : stored == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}
// Inverse of CheckStateOf, so the state stored by OK comes back unchanged when the dialog opens
// again.
int16_t StoredCheckState(Qt::CheckState state) {
    return state == Qt::Checked ? int16_t{1} : state == Qt::PartiallyChecked ? int16_t{2} : int16_t{0};
}

// The file-test box: the rules grey it, the operator's clicks only clear or tick it (a greyed box ticks).
class FileTestBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // The standard tristate box would also step through the greyed state on clicks. Here grey is
    // reserved for ApplyFileTestRule, which uses it to remember a tick.
    void nextCheckState() override {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};

// A directory the series can write into.
bool Usable(const QString& directory) {
    // A missing or empty path already fails isDir, and the drive is then not asked.
    const QFileInfo info(directory);
    return info.isDir() && info.isWritable() && core::IsDriveReady(directory);
}

} // namespace

// ---- RepeatWindow ----------------------------------------------------------------------------------------

RepeatWindow::RepeatWindow(QWidget* parent, bool enabled)
    : SetupDialog(parent, QStringLiteral("RepeatWindow"), QStringLiteral("Repeat mode settings"),
                  kHelpContext),
      bEnabled(enabled) {
    const auto label = [this](const QString& text, const QString& name = {}) {
        auto* l = new QLabel(text, this);
        if (!name.isEmpty())
            l->setObjectName(name);
        return l;
    };
    const auto radio = [this](const QString& text, const QString& name, QWidget* owner) {
        auto* r = new QRadioButton(text, owner);
        r->setObjectName(name);
        return r;
    };
    CheckOnOff = new QCheckBox(QStringLiteral("on / off"), this);
    CheckOnOff->setObjectName(QStringLiteral("CheckOnOff"));
    FrameStop = new QGroupBox(QStringLiteral("Measurement duration"), this);
    FrameStop->setObjectName(QStringLiteral("FrameStop"));
    OptionStop = {radio(QStringLiteral("finite"), QStringLiteral("OptionStop(0)"), FrameStop),
                  radio(QStringLiteral("infinite"), QStringLiteral("OptionStop(1)"), FrameStop)};
    LabelNumber = label(QStringLiteral("Number of Sweeps [1 - 65535]:"), QStringLiteral("LabelNumber"));
    TextRepeat = new NumericBox(QStringLiteral("TextRepeat"), this);
    TextRepeat->setMaxLength(5);
    TextRepeat->setAlignment(Qt::AlignRight);
    // The upper end is the largest uint16_t, the type in which the count is sent. Five digits
    // still allow 99999, which TextRepeat_Change flags as an error.
    TextRepeat->SetRange(1.0, 65535.0);
    // An emptied box becomes "0". That is below the range, so OK stays locked for a finite series
    // until a real count is entered.
    TextRepeat->SetRepair([](const QString& t) { return t.isEmpty() ? QStringLiteral("0") : t; });
    LabelLimit =
        label(QStringLiteral("Minimal counts to save [0 - 4294967295]:"), QStringLiteral("LabelLimit"));
    TextLimit = new NumericBox(QStringLiteral("TextLimit"), this);
    TextLimit->setMaxLength(10);
    TextLimit->setAlignment(Qt::AlignRight);
    // The limit is stored as uint32_t, hence this upper end. Unlike the sweeps, 0 is a valid entry
    // here.
    TextLimit->SetRange(0.0, 4294967295.0);
    TextLimit->SetRepair([](const QString& t) { return t.isEmpty() ? QStringLiteral("0") : t; });
    LabelDirectory = {label(QStringLiteral("Directory:"), QStringLiteral("LabelDirectory(0)")),
                      label(QString(), QStringLiteral("LabelDirectory(1)"))};
    Drive = new QComboBox(this);
    Drive->setObjectName(QStringLiteral("Drive"));
    DirList = new DirectoryList(QStringLiteral("DirList"), this);
    auto* filenameBegin = new EditBox(this);
    // Up to three characters stand before the six-digit index, so a file is named like
    // "abc000012.spe".
    filenameBegin->setMaxLength(3);
    filenameBegin->SetTypingRule(new FileNameBeginValidator(filenameBegin));
    filenameBegin->SetSelectOnEntry(true);
    TextFilenameBegin = filenameBegin;
    TextFilenameBegin->setObjectName(QStringLiteral("TextFilenameBegin"));
    TextFilenameCount = new NumericBox(QStringLiteral("TextFilenameCount"), this);
    TextFilenameCount->setMaxLength(6);
    // Pads the index to the form used in the file names, for example "7" to "000007".
    TextFilenameCount->SetRepair(
        [](const QString& t) { return SixDigits(int64_t(NumericBox::NumberOf(t))); });
    LabelSum = {label(QStringLiteral("Last file index:"), QStringLiteral("LabelSum(0)")),
                label(QString(), QStringLiteral("LabelSum(1)"))};
    FrameMode = new QGroupBox(QStringLiteral("Repeat mode"), this);
    FrameMode->setObjectName(QStringLiteral("FrameMode"));
    OptionMode = {radio(QStringLiteral("by firmware (1)"), QStringLiteral("OptionMode(0)"), FrameMode),
                  radio(QStringLiteral("by firmware (4)"), QStringLiteral("OptionMode(1)"), FrameMode),
                  radio(QStringLiteral("by application"), QStringLiteral("OptionMode(2)"), FrameMode)};
    ComboAutomation = new QComboBox(this);
    ComboAutomation->setObjectName(QStringLiteral("ComboAutomation"));
    // The position in this list is the value stored in nRepeatAutomation, so the order must not
    // change. Entries 0 and 1 use the directory shown in the dialog; from entry 2 on the series
    // makes its own, and the directory controls and the file test are switched off.
    ComboAutomation->addItems({QStringLiteral("At start open the repeat mode settings dialog"),
                               QStringLiteral("At start retain directory and continue file numbering"),
                               QStringLiteral("At start generate a new directory automatically"),
                               QStringLiteral("Generate a directory for each day"),
                               QStringLiteral("Generate a directory for 100 files each"),
                               QStringLiteral("Generate a directory for 200 files each"),
                               QStringLiteral("Generate a directory for 500 files each"),
                               QStringLiteral("Generate a directory for 1000 files each"),
                               QStringLiteral("Generate a directory for 2000 files each"),
                               QStringLiteral("Generate a directory for 5000 files each")});
    CheckFilenames = new FileTestBox(QStringLiteral("Test the directory for already existing files"), this);
    CheckFilenames->setObjectName(QStringLiteral("CheckFilenames"));
    // The third state stands for a test that was ticked but does not apply to the present
    // settings.
    CheckFilenames->setTristate(true);
    LabelProgress = label(QString(), QStringLiteral("LabelProgress"));
    CommandOk = new QPushButton(QStringLiteral("OK"), this);
    CommandOk->setObjectName(QStringLiteral("CommandOk"));
    CommandCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CommandCancel->setObjectName(QStringLiteral("CommandCancel"));
    CommandHelp = new QPushButton(QStringLiteral("Help"), this);
    CommandHelp->setObjectName(QStringLiteral("CommandHelp"));

    auto* stop = new QHBoxLayout(FrameStop);
    stop->addWidget(OptionStop[0]);
    stop->addWidget(OptionStop[1]);
    auto* mode = new QHBoxLayout(FrameMode);
    for (QRadioButton* option : OptionMode)
        mode->addWidget(option);
    auto* grid = new QGridLayout;
    grid->addWidget(CheckOnOff, 0, 0, 1, 3);
    grid->addWidget(FrameStop, 1, 0, 1, 3);
    grid->addWidget(LabelNumber, 2, 0);
    grid->addWidget(TextRepeat, 2, 1);
    grid->addWidget(LabelLimit, 3, 0);
    grid->addWidget(TextLimit, 3, 1);
    grid->addWidget(LabelDirectory[0], 4, 0);
    grid->addWidget(LabelDirectory[1], 4, 1, 1, 2);
    grid->addWidget(Drive, 5, 0, 1, 3);
    grid->addWidget(DirList, 6, 0, 1, 3);
    auto* names = new QHBoxLayout;
    names->addWidget(label(QStringLiteral("First file name:")));
    names->addWidget(TextFilenameBegin);
    names->addWidget(TextFilenameCount);
    names->addWidget(label(QStringLiteral(".spe")));
    grid->addLayout(names, 7, 0, 1, 3);
    grid->addWidget(LabelSum[0], 8, 0);
    grid->addWidget(LabelSum[1], 8, 1);
    grid->addWidget(FrameMode, 9, 0, 1, 3);
    grid->addWidget(label(QStringLiteral("Automation:")), 10, 0);
    grid->addWidget(ComboAutomation, 10, 1, 1, 2);
    grid->addWidget(CheckFilenames, 11, 0, 1, 3);
    grid->addWidget(LabelProgress, 12, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandOk);
    buttons->addWidget(CommandCancel);
    buttons->addWidget(CommandHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The window follows the size of its layout, which changes when OptionStop_Click hides and
    // shows rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    UseButtons(CommandOk, CommandCancel, CommandHelp);
    gate_.AddButton(CommandOk);
    // Runs after the gate knows the OK button, because it ends in UpdateOk, and before the
    // connections below, so that filling the controls triggers no handler. Otherwise setting the
    // controls could reset the file index or alter the stored file-test state.
    Form_Load();

    connect(CheckOnOff, &QCheckBox::toggled, this, &RepeatWindow::CheckOnOff_Click);
    connect(TextRepeat, &QLineEdit::textChanged, this, &RepeatWindow::TextRepeat_Change);
    connect(TextFilenameCount, &QLineEdit::textChanged, this, &RepeatWindow::TextFilenameCount_Change);
    connect(TextLimit, &QLineEdit::textChanged, this, &RepeatWindow::TextLimit_Change);
    // clicked reports only the operator's own choice. toggled would also fire for the button that
    // loses its mark.
    for (int i = 0; i < 2; ++i)
        connect(OptionStop[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
                [this, i] { OptionStop_Click(i); });
    connect(ComboAutomation, &QComboBox::currentIndexChanged, this, &RepeatWindow::ComboAutomation_Click);
    connect(DirList, &DirectoryList::PathChanged, this, &RepeatWindow::DirList_Change);
    connect(Drive, &QComboBox::currentIndexChanged, this, &RepeatWindow::Drive_Change);
    connect(CommandOk, &QPushButton::clicked, this, &RepeatWindow::CommandOk_Click);
}

// Loads the dialog from the program state. The order matters: the directory comes before the file
// index, and the flags are computed last, when the boxes hold their values.
void RepeatWindow::Form_Load() {
    auto& state = core::State();
    const auto& main = state.main;
    const devlink::McaState& mca = Live().tMcaState;
    TextFilenameBegin->setText(main.sRepeatFilenameBegin);

    // The series' directory, else the favourite one, made when missing; when neither can be had the home
    // directory is shown and OK waits for a usable one.
    QString directory = main.sRepeatDirectory;
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        directory = state.core.sFavoriteRepeatDirectory;
        if (!QFileInfo(directory).isDir() && !core::CreateDirectoryPath(directory))
            directory = QDir::homePath();
    }
    {
        const QSignalBlocker block(Drive);
        FillDriveList(*Drive);
        SetDriveText(core::DriveRoot(directory));
    }
    // The first fallback for Drive_Change, should the operator pick a drive that is refused.
    sLastDrive = Drive->currentText();
    DirList->SetPath(directory);
    // Called directly since the signal is not connected yet. It also resets the file index to
    // 000000, so the stored index has to be set after it.
    DirList_Change(DirList->Path());

    CheckOnOff->setChecked(main.nRepeatMode != 0);
    // Zero sweeps mean an endless series only while the repeat is on. Mode 4 with 0 sweeps loads
    // as infinite; mode 0 with 0 sweeps loads as finite and shows 1; 20 sweeps load as finite and
    // show 20.
    const bool infinite = mca.nSweeps == 0 && main.nRepeatMode != 0;
    OptionStop[infinite ? 1 : 0]->setChecked(true);
    TextRepeat->setText(infinite || mca.nSweeps == 0 ? QStringLiteral("1") : QString::number(mca.nSweeps));
    TextLimit->setText(QString::number(main.lMinCountsToSave));
    TextFilenameCount->setText(SixDigits(main.lRepeatFilenameCount));
    OfferRepeatKinds();
    {
        const QSignalBlocker block(ComboAutomation);
        // Clamped to the ten list entries, so a stored 12 selects the last one and a negative
        // value the first.
        ComboAutomation->setCurrentIndex(std::clamp<int>(state.core.nRepeatAutomation, 0, 9));
    }
    LabelProgress->clear();
    // With bEnabled false the duration, the sweeps and the repeat kind are locked, while the
    // directory and file name controls follow their own rules.
    TextRepeat->setEnabled(bEnabled);
    FrameStop->setEnabled(bEnabled);
    FrameMode->setEnabled(bEnabled);
    OptionStop[0]->setEnabled(bEnabled);
    OptionStop[1]->setEnabled(bEnabled);

    // The rules of the boxes and lists on the loaded values; the stored file-test state is shown as it is.
    const bool finite = !infinite;
    LabelNumber->setVisible(finite);
    TextRepeat->setVisible(finite);
    LabelSum[0]->setVisible(finite);
    LabelSum[1]->setVisible(finite);
    LabelLimit->setVisible(!finite);
    TextLimit->setVisible(!finite);
    const int automation = ComboAutomation->currentIndex();
    const bool lists = automation <= 1;
    LabelDirectory[1]->setEnabled(lists);
    Drive->setEnabled(lists);
    DirList->setEnabled(lists);
    CheckFilenames->setEnabled(finite && lists);
    CheckFilenames->setCheckState(CheckStateOf(main.nRepeatCheckFilenames));
    bSweepsError = false;
    bIndexError = false;
    bScanRunning = false;
    // Starts the whole chain: the sweeps flag here, then the last index and its flag in
    // TextFilenameCount_Change, then the gate in UpdateOk.
    TextRepeat_Change();
}

// Finds out which firmware kinds the dwell time, the channel numbers, the input type and the
// firmware version allow, and moves the choice to one that is allowed. Repeating by application is
// always offered, so there is a last resort in every case.
void RepeatWindow::OfferRepeatKinds() {
    const auto& main = core::State().main;
    const core::SpectrumRecord& s = Live();
    const devlink::McaState& mca = s.tMcaState;
    // The kind must be one of kKinds. For any other value, such as 0, find returns the end and the
    // index would lie past the last button.
    const auto option = [this](int16_t kind) {
        return OptionMode[static_cast<std::size_t>(std::find(kKinds.begin(), kKinds.end(), kind) -
                                                   kKinds.begin())];
    };
    if (!bEnabled) {
        for (QRadioButton* o : OptionMode)
            o->setEnabled(false);
        // Guards the lookup above: with the repeat off, nRepeatMode is 0 and no button gets
        // marked.
        if (std::find(kKinds.begin(), kKinds.end(), main.nRepeatMode) != kKinds.end())
            option(main.nRepeatMode)->setChecked(true);
        return;
    }
    // A mode that is neither 4 nor 100, including 0 for off, starts as kind 1.
    int16_t choice = main.nRepeatMode == 4 ? int16_t{4} : main.nRepeatMode == 100 ? int16_t{100} : int16_t{1};
    const bool zef = s.nMcaModel == devlink::model::Zef;
    const uint16_t kibTime = mca.nTimePerChannel;
    // The 16-bit time is multiplied by 100 to match the scale of the ZEF value, so 500 becomes
    // 50000.
    const int64_t time = zef ? int64_t{s.tMcaStateZef.lTimePerChannel} : int64_t{kibTime} * 100;
    bool one = true;
    bool four = true;
    // The time is capped at INT32_MAX before the cast, so a larger value cannot turn negative. A
    // dwell time that is too short rules out both firmware kinds.
    if (!core::IsDwellTimeSufficient(static_cast<int32_t>(std::min<int64_t>(time, INT32_MAX)),
                                     mca.nAdcChannels, mca.nMcsChannels, mca.nMcsInputType,
                                     s.bRejectedSpectrumOn)) {
        // The choice is left alone here; the last test below moves it to 100.
        one = four = false;
    } else if (!zef && mca.nMcsInputType != devlink::mcsinput::ExternalTtl &&
               int{mca.nAdcChannels} + int{mca.nMcsChannels} > 6144) {
        // Too many channels rule out kind 1 only. 4096 + 2048 = 6144 still passes, 4096 + 4096 =
        // 8192 does not, and a choice of 1 then becomes 4.
        one = false;
        if (choice == 1)
            choice = 4;
    } else if (!zef && mca.nMcsInputType == devlink::mcsinput::ExternalTtl) {
        // With the external TTL input it is the other way round: kind 4 is dropped and a choice of
        // 4 becomes 1.
        four = false;
        if (choice == 4)
            choice = 1;
    }
    // Firmware words 0x8000 to 0x97FF read as signed; a ZEF's mark 0xFFFF is not among them.
    if ((kibTime > 52428 && mca.nMcsChannels == 4096) || mca.nFirmwareVersion < -26624)
        one = four = false;
    // Catches a choice that is still not allowed after the swaps above. For example, 1 may have
    // become 4 because of the channels, and 4 is then ruled out by the firmware version: the
    // result is 100.
    if ((choice == 1 && !one) || (choice == 4 && !four))
        choice = 100;
    OptionMode[0]->setEnabled(one);
    OptionMode[1]->setEnabled(four);
    OptionMode[2]->setEnabled(true);
    option(choice)->setChecked(true);
}

bool RepeatWindow::Finite() const {
    return OptionStop[0]->isChecked();
}

int16_t RepeatWindow::SelectedKind() const {
    for (std::size_t i = 0; i < OptionMode.size(); ++i)
        if (OptionMode[i]->isChecked())
            return kKinds[i];
    // Reached when no button is marked, as in a locked dialog opened with the repeat off.
    return 1;
}

// The label holds the path in use; DirList_Change keeps it current. A path may end in "/", which
// callers remove before they append a file name.
QString RepeatWindow::ShownDirectory() const {
    return LabelDirectory[1]->text();
}

// Reports each condition to the gate under its own flag, so clearing one error does not hide
// another. Errors of the boxes that belong to the other duration are masked: a bad sweep count
// does not hold OK back in an infinite series.
void RepeatWindow::UpdateOk() {
    gate_.SetError(kSweepsFlag, Finite() && bSweepsError);
    gate_.SetError(kIndexFlag, Finite() && bIndexError);
    gate_.SetError(kLimitFlag, !Finite() && !TextLimit->InRange());
    gate_.SetError(kScanFlag, bScanRunning);
    // With the repeat off, OK uses no directory.
    gate_.SetError(kDirectoryFlag, CheckOnOff->isChecked() && !Usable(ShownDirectory()));
}

void RepeatWindow::TextRepeat_Change() {
    const double sweeps = TextRepeat->Value();
    bSweepsError = sweeps < 1 || sweeps > 65535;
    // The last file index depends on the sweeps, so it is recomputed too, and that call ends in
    // UpdateOk.
    TextFilenameCount_Change();
}

void RepeatWindow::TextFilenameCount_Change() {
    const auto sweeps = static_cast<int64_t>(TextRepeat->Value());
    // The first file counts as one, hence the -1: first index 10 with 5 sweeps ends at 14. Index
    // 999999 with 1 sweep is still accepted, with 2 sweeps it gives 1000000 and is an error.
    const int64_t last = static_cast<int64_t>(TextFilenameCount->Value()) + sweeps - 1;
    // With no valid count the label stays empty, since the last index would lie before the first.
    LabelSum[1]->setText(sweeps > 0 ? SixDigits(last) : QString());
    bIndexError = last > kLastFileNumber;
    LabelSum[1]->setStyleSheet(bIndexError ? QStringLiteral("color: red") : QString());
    UpdateOk();
}

void RepeatWindow::CheckOnOff_Click() {
    // The directory is tested only while the box is ticked, so the flags change with it.
    UpdateOk();
}

void RepeatWindow::TextLimit_Change() {
    UpdateOk();
}

void RepeatWindow::OptionStop_Click(int index) {
    const bool finite = index == 0;
    LabelLimit->setVisible(!finite);
    TextLimit->setVisible(!finite);
    LabelNumber->setVisible(finite);
    TextRepeat->setVisible(finite);
    LabelSum[0]->setVisible(finite);
    LabelSum[1]->setVisible(finite);
    ApplyFileTestRule();
    UpdateOk();
}

// The file test needs a last index and a known directory, so it applies only to a finite series
// with automation 0 or 1. Otherwise a tick turns grey and the box is locked, and the grey turns
// back into a tick when the test applies again. A clear box stays clear both ways.
void RepeatWindow::ApplyFileTestRule() {
    const bool usable = Finite() && ComboAutomation->currentIndex() <= 1;
    if (usable) {
        CheckFilenames->setEnabled(true);
        if (CheckFilenames->checkState() == Qt::PartiallyChecked)
            CheckFilenames->setCheckState(Qt::Checked);
    } else {
        if (CheckFilenames->checkState() == Qt::Checked)
            CheckFilenames->setCheckState(Qt::PartiallyChecked);
        CheckFilenames->setEnabled(false);
    }
}

void RepeatWindow::ComboAutomation_Click() {
    const bool lists = ComboAutomation->currentIndex() <= 1;
    LabelDirectory[1]->setEnabled(lists);
    // The automation list is not among the controls locked by ScanForFiles, so a change during a
    // scan must not open the drive and directory lists again.
    Drive->setEnabled(lists && !bScanRunning);
    DirList->setEnabled(lists && !bScanRunning);
    ApplyFileTestRule();
}

void RepeatWindow::DirList_Change(const QString& path) {
    LabelDirectory[1]->setText(path);
    // File numbering starts at zero in a newly chosen directory.
    TextFilenameCount->setText(QStringLiteral("000000"));
    // Needed although the line above may already lead here: textChanged is not sent when the index
    // was 000000 before, and the new directory still has to be tested.
    UpdateOk();
}

void RepeatWindow::SetDriveText(const QString& root) {
    SelectDrive(*Drive, root);
}

// Tells whether a drive can be used and informs the operator if not. A wrong type is refused at
// once, as asking again would not change it; a drive that is not ready can be retried.
bool RepeatWindow::AcceptDrive(const QString& root) {
    // A root that is no directory is no drive at all.
    const core::DriveType type =
        QFileInfo(root).isDir() ? core::GetDriveType(root) : core::DriveType::NoRootDirectory;
    if (type != core::DriveType::Removable && type != core::DriveType::Fixed &&
        type != core::DriveType::Remote) {
        core::PlayWarningSound();
        core::Message message;
        message.text = QStringLiteral("Drive ") + root + QStringLiteral(" is not usable!");
        message.icon = core::Icon::Exclamation;
        (void)core::ShowMessage(message);
        return false;
    }
    // Repeats until the drive is ready or the operator gives up, so inserting a medium and
    // pressing Retry is enough.
    while (!core::IsDriveReady(root)) {
        core::Message message;
        message.text =
            QStringLiteral("To ") + root + QStringLiteral(" cannot be accessed.\rThe device is not ready.");
        message.icon = core::Icon::Critical;
        message.buttons = core::Buttons::RetryCancel;
        if (core::ShowMessage(message) != core::Answer::Retry)
            return false;
    }
    return true;
}

void RepeatWindow::Drive_Change() {
    const QString root = Drive->currentText();
    if (AcceptDrive(root)) {
        DirList->SetPath(root);
        // Set only after acceptance, so it names a drive that has passed the test.
        sLastDrive = root;
        return;
    }
    // Back to the last drive that was accepted, which is tested in the same way.
    const QSignalBlocker block(Drive);
    // The blocker above keeps this change from calling Drive_Change again.
    SetDriveText(sLastDrive);
    // The last drive may have gone in the meantime. In that case the directory list falls back to
    // the home directory.
    if (!sLastDrive.isEmpty() && !AcceptDrive(sLastDrive))
        DirList->SetPath(QDir::homePath());
}

// Looks for the first file of the planned series that already exists and returns whether there is
// one. broken is set when the operator stopped the search, and the result then says nothing about
// the files not yet looked at. The caller must have made sure of a finite series.
bool RepeatWindow::ScanForFiles(bool& broken) {
    bScanRunning = true;
    // Passes the running scan to the gate as an error, so that other handlers calling UpdateOk do
    // not release OK.
    UpdateOk();
    // The name, the index and the sweeps must not change while the loop runs, because events are
    // processed in between. Cancel is left out, as it serves as the Break button.
    const std::array<QWidget*, 9> locked{
        CommandHelp,    TextRepeat, TextFilenameBegin, TextFilenameCount, FrameMode,
        CheckFilenames, Drive,      DirList,           CommandOk};
    for (QWidget* w : locked)
        w->setEnabled(false);
    CommandCancel->setText(QStringLiteral("Break"));
    CommandCancel->repaint();
    core::SetBusyPointer(true);

    QString directory = ShownDirectory();
    // A drive root ends in "/". Removing it avoids a double slash: "D:/" with name "ab" and index
    // 5 gives "D:/ab000005.spe".
    if (directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    const auto first = static_cast<int64_t>(TextFilenameCount->Value());
    // The same count as in TextFilenameCount_Change: first index 10 with 3 sweeps looks for 10, 11
    // and 12.
    const int64_t last = first + static_cast<int64_t>(TextRepeat->Value()) - 1;
    bool found = false;
    broken = false;
    for (int64_t k = first; k <= last; ++k) {
        const QString path =
            directory + QLatin1Char('/') + TextFilenameBegin->text() + SixDigits(k) + QStringLiteral(".spe");
        LabelProgress->setText(QStringLiteral("Looking for ") + path);
        LabelProgress->repaint();
        const QFileInfo info(path);
        // A directory of that name or a hidden file does not count as an existing file.
        if (info.isFile() && !info.isHidden()) {
            found = true;
            break;
        }
        // Lets a click on Break reach reject(), which clears bScanRunning. Without this call the
        // window would not react until the loop ends.
        QApplication::processEvents();
        if (!bScanRunning) {
            broken = true;
            break;
        }
    }

    core::SetBusyPointer(false);
    // Must be cleared before the UpdateOk below, or the scan flag would keep OK locked after a
    // scan that ran to its end.
    bScanRunning = false;
    CommandHelp->setEnabled(true);
    TextRepeat->setEnabled(bEnabled);
    TextFilenameBegin->setEnabled(true);
    TextFilenameCount->setEnabled(true);
    FrameMode->setEnabled(true);
    CheckFilenames->setEnabled(true);
    Drive->setEnabled(true);
    DirList->setEnabled(true);
    CommandCancel->setText(QStringLiteral("Cancel"));
    CommandCancel->repaint();
    LabelProgress->clear();
    // OK is not enabled with the other controls above; whether it may be pressed depends on the
    // flags reported here.
    UpdateOk();
    CommandOk->setFocus();
    return found;
}

void RepeatWindow::GoOffline() {
    SetupDialog::QORNOffline();
}

// Applies the settings. Each early return leaves the dialog unaccepted, and bRepeatSetupPending is
// cleared only on the paths that reach accept().
void RepeatWindow::CommandOk_Click() {
    auto& state = core::State();
    auto& main = state.main;
    devlink::McaState& mca = Live().tMcaState;
    const int automation = ComboAutomation->currentIndex();

    if (!CheckOnOff->isChecked()) {
        main.nRepeatMode = 0;
        if (Online()) {
            WaitCursor wait;
            // The user data are sent only if the device has taken the repeat count. If either
            // command fails, the dialog goes offline and is not accepted.
            if (devlink::QORN_SET_REPEAT(0) != devlink::reply::Done ||
                devlink::QORN_SET_USER_DATA(8, qornfncs::RepeatDataToUserData(0, false, 0)) !=
                    devlink::reply::Done) {
                GoOffline();
                return;
            }
        } else {
            // Offline only the record is changed. Together with mode 0, Form_Load later reads this
            // as no repeat and not as an infinite series.
            mca.nSweeps = 0;
        }
        main.bRepeatSetupPending = false;
        accept();
        return;
    }

    // Must run before send, which reads the new main.nRepeatMode for the user data. Settings
    // stored here remain even if sending fails.
    const auto store = [&] {
        QString directory = ShownDirectory();
        if (directory.endsWith(QLatin1Char('/')))
            directory.chop(1);
        main.sRepeatFilenameBegin = TextFilenameBegin->text();
        main.lRepeatFilenameCount = static_cast<int32_t>(TextFilenameCount->Value());
        main.sRepeatDirectory = directory;
        main.nRepeatMode = SelectedKind();
        state.core.nRepeatAutomation = static_cast<int16_t>(automation);
    };
    // Hands over the count, where 0 stands for an infinite series. Offline it goes into the
    // record; online it goes to the device, and false means that the connection was given up and
    // the caller has to stop.
    const auto send = [&](uint16_t sweeps) {
        if (!Online()) {
            mca.nSweeps = sweeps;
            return true;
        }
        WaitCursor wait;
        if (devlink::QORN_SET_REPEAT(sweeps) != devlink::reply::Done ||
            devlink::QORN_SET_USER_DATA(8, qornfncs::RepeatDataToUserData(0, false, main.nRepeatMode)) !=
                devlink::reply::Done) {
            GoOffline();
            return false;
        }
        return true;
    };

    if (Finite()) {
        // The cast cannot cut anything off, because OK is locked for a finite series outside 1 to
        // 65535.
        const auto sweeps = static_cast<uint16_t>(qornfncs::StringToUInt(TextRepeat->text()));
        // The drive the series writes to: the directory shown here, or the one later series generate theirs
        // below.
        const QString target = automation <= 1 ? ShownDirectory() : state.core.sFavoriteRepeatDirectory;
        // Room is needed for one file per sweep. Nothing has been stored at this point, so the
        // operator can correct the settings and try again.
        if (core::CountSpectrumFilesThatFitIn(target) < int32_t{sweeps}) {
            core::Message message;
            message.text = QStringLiteral("Too many files for the available disk storage space!");
            message.icon = core::Icon::Exclamation;
            (void)core::ShowMessage(message);
            return;
        }
        // A grey box does not start the scan; only a real tick does.
        if (automation <= 1 && CheckFilenames->checkState() == Qt::Checked) {
            bool broken = false;
            const bool found = ScanForFiles(broken);
            // After Break, as after No to overwriting, the dialog stays open with its entries and
            // nothing is stored.
            if (broken)
                return;
            if (found) {
                core::Message message;
                message.text = QStringLiteral("One or more files already exist.\r\rOverwrite?");
                message.icon = core::Icon::Question;
                message.buttons = core::Buttons::YesNo;
                if (core::ShowMessage(message) != core::Answer::Yes)
                    return;
            }
        }
        store();
        if (!send(sweeps))
            return;
        // Kept only for a finite series that was set successfully. Grey is stored as 2, so it is
        // still known as a remembered tick.
        main.nRepeatCheckFilenames = StoredCheckState(CheckFilenames->checkState());
    } else {
        store();
        if (!send(0))
            return;
        // The limit belongs to infinite series only; a finite one leaves the stored value alone.
        main.lMinCountsToSave = static_cast<uint32_t>(qornfncs::StringToULng(TextLimit->text()));
    }
    main.bRepeatSetupPending = false;
    accept();
}

// While a scan runs this only asks it to stop. ScanForFiles is still on the call stack and has to
// unlock the controls itself before the dialog can be left.
void RepeatWindow::reject() {
    if (bScanRunning) {
        bScanRunning = false; // Break: the scan stops at its next step
        return;
    }
    SetupDialog::reject();
}

void RepeatWindow::closeEvent(QCloseEvent* event) {
    // The close box does not act as Break: it is refused with a sound while the scan is using the
    // controls. Once the dialog has gone offline, closing is let through even then.
    if (bScanRunning && !WentOffline()) {
        core::PlayWarningSound();
        event->ignore();
        return;
    }
    SetupDialog::closeEvent(event);
}

} // namespace setup_dialogs
