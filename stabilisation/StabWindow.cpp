/*
 * Shows the stabilisation setting as captions, lets two further windows edit them, and applies the
 * result on OK. Form_Load fills the captions from the live record and keeps copies;
 * CommandOk_Click compares against those copies and either just closes or clears the spectra and
 * hands over to SendSetting. Online, changes go to the analyser; offline, into the record. Device
 * calls go through core::Done, and a failed one ends the handler there. Form_Unload puts the old
 * setting back online unless OK was pressed.
 */
#include "stabilisation/StabWindow.h"

#include "core/DeviceCalls.h"
#include "core/ProgramState.h"
#include "core/SpectrumReset.h"
#include "core/UiSeams.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/SetupRules.h"
#include "stabilisation/StabPresetWindow.h"
#include "stabilisation/StabRules.h"
#include "stabilisation/VisualStabWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace stabilisation {

namespace {

using setup_dialogs::Live;
using setup_dialogs::Online;

bool Zef() {
    return setup_dialogs::IsZef();
}

QLabel* NamedLabel(QWidget* parent, const QString& name, const QString& caption = {}) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(70);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

StabWindow::StabWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("StabWindow"), QStringLiteral("Stabilization setup"), kHelpContext) {
    UnloadByTimer(true);
    CheckStabilization = new QCheckBox(QStringLiteral("Stabilization"), this);
    CheckStabilization->setObjectName(QStringLiteral("CheckStabilization"));
    CommandStabilization = NamedButton(QStringLiteral("CommandStabilization"),
                                       QStringLiteral("Visual stabilization setup ... "));
    LabelStabRoiBegin = NamedLabel(this, QStringLiteral("LabelStabRoiBegin"));
    LabelStabRoiEnd = NamedLabel(this, QStringLiteral("LabelStabRoiEnd"));
    LabelStabCentroid = NamedLabel(this, QStringLiteral("LabelStabCentroid"));
    LabelSpectrum = new QLabel(QStringLiteral("Stabilization spectrum:"), this);
    LabelSpectrum->setObjectName(QStringLiteral("LabelSpectrum"));
    LabelGating = NamedLabel(this, QStringLiteral("LabelGating"), kUngated);
    CommandParameter =
        NamedButton(QStringLiteral("CommandParameter"), QStringLiteral("Stabilization area and time ..."));
    LabelStabArea = NamedLabel(this, QStringLiteral("LabelStabArea"));
    LabelStabTime = NamedLabel(this, QStringLiteral("LabelStabTime"));
    LabelWarning = new QLabel(QStringLiteral("<b>Warning!</b><br>The stabilization ROI is out of<br>"
                                             "Interval [ LLD , ULD ]."),
                              this);
    LabelWarning->setObjectName(QStringLiteral("LabelWarning"));
    QPalette magenta = LabelWarning->palette();
    magenta.setColor(QPalette::WindowText, QColor(255, 0, 255));
    LabelWarning->setPalette(magenta);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(CheckStabilization, row++, 0, 1, 2);
    grid->addWidget(CommandStabilization, row++, 0, 1, 2);
    // Adds one row and moves the shared row counter on. A null left widget gets a plain caption
    // label; LabelSpectrum is passed in instead because it is hidden and shown later.
    const auto addRow = [&](const QString& caption, QWidget* left, QLabel* value) {
        grid->addWidget(left ? left : new QLabel(caption, this), row, 0);
        grid->addWidget(value, row++, 1);
    };
    addRow(QStringLiteral("Stabilization ROI begin:"), nullptr, LabelStabRoiBegin);
    addRow(QStringLiteral("Stabilization ROI end:"), nullptr, LabelStabRoiEnd);
    addRow(QStringLiteral("Stabilization centroid:"), nullptr, LabelStabCentroid);
    addRow({}, LabelSpectrum, LabelGating);
    grid->addWidget(CommandParameter, row++, 0, 1, 2);
    addRow(QStringLiteral("Stabilization area:"), nullptr, LabelStabArea);
    addRow(QStringLiteral("Stabilization time [sec]:"), nullptr, LabelStabTime);
    grid->addWidget(LabelWarning, row++, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(StandardButtons(CommandOk, CommandCancel, CommandHelp));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Hidden before Form_Load runs at the end of the constructor, which shows them again on a ZEF
    // whose gating sorts by state.
    LabelSpectrum->hide();
    LabelGating->hide();

    // The default opener. The window is still alive on the stack after its modal run, so the
    // levels it found on entering can be read from it.
    showVisualWindow = [](StabWindow& owner) -> std::optional<std::pair<int16_t, int16_t>> {
        VisualStabWindow window(owner);
        (void)window.ShowModal();
        if (!window.Entered())
            return std::nullopt;
        return std::pair{window.nOldLld, window.nOldUld};
    };
    connect(CheckStabilization, &QCheckBox::clicked, this, &StabWindow::CheckStabilization_Click);
    connect(CommandStabilization, &QPushButton::clicked, this, &StabWindow::CommandStabilization_Click);
    connect(CommandParameter, &QPushButton::clicked, this, &StabWindow::CommandParameter_Click);
    connect(CommandOk, &QPushButton::clicked, this, &StabWindow::CommandOk_Click);
    Form_Load();
}

void StabWindow::EnableSetting(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{CommandStabilization, LabelStabRoiBegin, LabelStabRoiEnd,
                                         LabelStabCentroid, LabelStabTime, LabelStabArea, LabelGating}) {
        w->setEnabled(on);
    }
    // Area and time can be edited on a ZEF only, so ticking the box must not enable this button on
    // a KIB.
    CommandParameter->setEnabled(on && Zef());
}

void StabWindow::ShowWarning(bool shown) {
    LabelWarning->setVisible(shown);
}

// With "auto" the analyser finds the ROI itself: the one it holds now is no reason to warn.
bool StabWindow::RoiIsAuto() const {
    return LabelStabRoiBegin->text() == kAuto;
}

// Fills the dialog from the live record. Online the user words are read first, because
// LoadCaptions needs the user's setting; if that fails, the captions and the old values stay
// unfilled.
void StabWindow::Form_Load() {
    bAccepted = false;
    bClear = false;
    core::SpectrumRecord& live = Live();
    if (Online()) {
        if (!core::Done(core::QueryUserWords(0), *this))
            return;
        // Only the low 16 bits are the setting; the in-force flag in bit 16 drops out, so 0x101F4
        // gives 500.
        live.nStabUserSetting =
            AsStored(SettingOfUserWord(core::State().core.lUserDataBuffer[size_t(kUserWord)]));
    }
    const devlink::McaState& mca = live.tMcaState;
    const bool on = mca.nStabCentroid != 0;
    CheckStabilization->setChecked(on);
    EnableSetting(on);
    const int16_t gatingMode = live.tMcaStateZef.byGatingMode;
    if (Zef() && gatingMode == kGatingSortByState) {
        LabelSpectrum->show();
        LabelGating->show();
    }
    const StabLoaded loaded = LoadCaptions({Zef(), AsWord(mca.nStabCentroid), AsWord(live.nStabUserSetting),
                                            mca.nStabRoiBegin, mca.nStabRoiEnd, gatingMode});
    LabelStabRoiBegin->setText(loaded.captions.roiBegin);
    LabelStabRoiEnd->setText(loaded.captions.roiEnd);
    LabelStabCentroid->setText(loaded.captions.centroid);
    if (loaded.captions.gating)
        LabelGating->setText(*loaded.captions.gating);
    // With stabilisation on, the setting in force has replaced the user's earlier choice, and the
    // record must follow.
    live.nStabUserSetting = AsStored(loaded.userSetting);
    if (Zef()) {
        LabelStabArea->setText(QString::number(live.tMcaSystemData.lStabArea));
        LabelStabTime->setText(QString::number(live.tMcaSystemData.nStabTime));
    } else {
        LabelStabArea->setText(kNotAvailable);
        LabelStabTime->setText(kNotAvailable);
        CommandParameter->setEnabled(false);
    }
    // Kept as the stored signed word, rejected bit included, so that Form_Unload can send it back
    // as it was.
    nOldStabCentroid = mca.nStabCentroid;
    ShowWarning(!RoiIsAuto() &&
                RoiOutsideWindow(mca.nStabRoiBegin, mca.nStabRoiEnd, mca.nAdcLowerLevel, mca.nAdcUpperLevel));
    // The copies are taken from the finished captions, since OK compares text with text. Taken any
    // earlier, they would make an untouched dialog look changed.
    sOldStabRoiBegin = LabelStabRoiBegin->text();
    sOldStabRoiEnd = LabelStabRoiEnd->text();
    sOldStabCentroid = LabelStabCentroid->text();
    sOldGating = LabelGating->text();
    nOldStabilizationCheck = CheckStabilization->isChecked() ? 1 : 0;
}

// Ticking only enables or disables the widgets; the setting itself changes on OK.
void StabWindow::CheckStabilization_Click() {
    EnableSetting(CheckStabilization->isChecked());
}

// Runs the visual window with the analyser's stabilisation off and in MCA mode, then returns it to
// MCS mode. The setting is not switched on again here: OK or Form_Unload does that.
void StabWindow::CommandStabilization_Click() {
    const bool wasOnline = Online();
    const devlink::McaState& mca = Live().tMcaState;
    if (wasOnline &&
        (!core::Done(devlink::QORN_SET_STABILISATION(0, mca.nStabRoiBegin, mca.nStabRoiEnd), *this) ||
         !core::Done(devlink::QORN_SET_MODE_MCA(), *this)))
        return;
    // Set before the window opens and not reset afterwards, so that OK knows the stabilisation was
    // switched off even if nothing was edited.
    visualRan_ = true;
    const auto entered = showVisualWindow(*this);
    // The connection changed while the window was up, so no mode call follows and the warning is
    // left as it is.
    if (Online() != wasOnline) {
        QORNOffline();
        return;
    }
    if (Online() && !core::Done(devlink::QORN_SET_MODE_MCS(), *this))
        return;
    if (RoiIsAuto()) {
        ShowWarning(false);
        return;
    }
    // The window opened the discriminators itself: the limits it found on entering are the ones in force.
    const auto [lld, uld] = entered.value_or(std::pair{mca.nAdcLowerLevel, mca.nAdcUpperLevel});
    ShowWarning(RoiOutsideWindow(CaptionNumber(LabelStabRoiBegin->text()),
                                 CaptionNumber(LabelStabRoiEnd->text()), lld, uld));
}

void StabWindow::CommandParameter_Click() {
    // The dialog writes straight into the two labels; CommandOk_Click later finds the change by
    // comparing them with the system data.
    StabPresetWindow dialog(*LabelStabArea, *LabelStabTime, this);
    (void)core::RunModal(dialog);
}

// Builds the setting from the captions and the tick. Having nothing to send counts as success, so
// that OK can still close the dialog.
bool StabWindow::SendSetting() {
    core::SpectrumRecord& live = Live();
    devlink::McaState& mca = live.tMcaState;
    const auto send =
        SettingToSend({Zef(), CheckStabilization->isChecked(), nOldStabCentroid != 0,
                       LabelStabCentroid->text(), LabelStabRoiBegin->text(), LabelStabRoiEnd->text(),
                       LabelGating->text(), int16_t(live.tMcaStateZef.byGatingMode), mca.nAdcChannels});
    if (!send)
        return true;
    // The user's choice goes into the record both online and offline; the setting in force and its
    // ROI are written here only offline.
    live.nStabUserSetting = AsStored(send->userSetting);
    if (!Online()) {
        mca.nStabCentroid = AsStored(send->setting);
        mca.nStabRoiBegin = send->roiBegin;
        mca.nStabRoiEnd = send->roiEnd;
        return true;
    }
    // The user word goes first; if that call fails, the setting is not sent.
    return core::Done(devlink::QORN_SET_USER_DATA(kUserWord, send->userWord), *this) &&
           core::Done(devlink::QORN_SET_STABILISATION(AsStored(send->setting), send->roiBegin, send->roiEnd),
                      *this);
}

void StabWindow::CommandOk_Click() {
    // From here on Form_Unload no longer puts the old setting back, even when a later call fails
    // and the dialog stays open.
    bAccepted = true;
    core::SpectrumRecord& live = Live();
    devlink::McaSystemData& system = live.tMcaSystemData;
    bool identityDiscarded = false;
    // Area and time are handled apart from the setting: changing them alone forgets the file
    // identity but does not clear the spectra. On a KIB the captions read "n.a.", which would
    // parse as 0, so the block is for a ZEF only.
    if (Zef()) {
        const uint16_t time = CaptionNumber(LabelStabTime->text());
        const uint16_t area = CaptionNumber(LabelStabArea->text());
        if (time != uint16_t(system.nStabTime) || int32_t(area) != system.lStabArea) {
            setup_dialogs::ForgetFileIdentity();
            if (Online()) {
                if (!core::Done(devlink::QORN_SET_STAB_PARAM(int16_t(time), int32_t(area)), *this))
                    return;
            } else {
                system.nStabTime = int16_t(time);
                system.lStabArea = int32_t(area);
            }
            // Noted so that the file identity is not forgotten a second time below.
            identityDiscarded = true;
        }
    }
    // A KIB has no gating: the visual window writes "accepted" over the design caption, which is no change.
    const bool unchanged =
        LabelStabRoiBegin->text() == sOldStabRoiBegin && LabelStabRoiEnd->text() == sOldStabRoiEnd &&
        LabelStabCentroid->text() == sOldStabCentroid && (!Zef() || LabelGating->text() == sOldGating) &&
        (CheckStabilization->isChecked() ? 1 : 0) == nOldStabilizationCheck;
    // An unchanged setting closes the dialog without clearing the spectra here.
    if (unchanged) {
        // The visual window switched the analyser's stabilisation off: the unchanged setting goes back in.
        if (visualRan_ && Online() && CheckStabilization->isChecked()) {
            // Built from the captions like a new setting, but only the setting and its ROI are
            // sent; the user word still holds the same choice.
            const auto send =
                SettingToSend({Zef(), true, nOldStabCentroid != 0, LabelStabCentroid->text(),
                               LabelStabRoiBegin->text(), LabelStabRoiEnd->text(), LabelGating->text(),
                               int16_t(live.tMcaStateZef.byGatingMode), live.tMcaState.nAdcChannels});
            if (send && !core::Done(devlink::QORN_SET_STABILISATION(AsStored(send->setting), send->roiBegin,
                                                                    send->roiEnd),
                                    *this))
                return;
        }
        accept();
        return;
    }
    if (!identityDiscarded)
        setup_dialogs::ForgetFileIdentity();
    // The spectra are cleared right below, so the clearing that the visual window asked for must
    // not run again in Form_Unload.
    bClear = false;
    // Clearing comes before sending, so the new setting starts on empty spectra; if clearing
    // fails, the setting is not sent.
    if (!core::ClearSpectra(*this))
        return;
    if (!SendSetting())
        return;
    accept();
}

// Without OK, the setting found at loading is sent again online with the record's ROI, undoing the
// switch-off made for the visual window. A failure there returns before the spectra are cleared.
void StabWindow::Form_Unload() {
    const devlink::McaState& mca = Live().tMcaState;
    if (!bAccepted && Online() &&
        !core::Done(devlink::QORN_SET_STABILISATION(nOldStabCentroid, mca.nStabRoiBegin, mca.nStabRoiEnd),
                    *this))
        return;
    // Still true after a cancel, or after an OK with nothing changed, when the visual window had
    // started a measurement.
    if (bClear)
        (void)core::ClearSpectra(*this);
}

} // namespace stabilisation
