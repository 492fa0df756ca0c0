/*
 * Builds and runs the gain dialog around two sets of values: the nOld fields, copied from the live
 * record at load, and the choices in the controls. The choices go to the analyser through
 * SendChoices, on OK or before a sub-window opens, and a status query after the sub-window brings
 * the live record up to date. Each setting call passes through Done, and a failure ends the
 * action. bClear remembers that the spectra must be cleared on closing, and bAccepted tells
 * Form_Unload whether the nOld values have to go back. Offline, OK writes the choices straight
 * into the live record.
 */
#include "amplifier/AmplifierWindow.h"

#include "amplifier/AmplifierRules.h"
#include "amplifier/PZCWindow.h"
#include "core/DeviceLink.h"
#include "core/HighVoltageQuestion.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/StabilisationWarning.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/DialogHooks.h"
#include "setup_dialogs/HighVoltageWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/VisualAdjustment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace amplifier {

namespace {

constexpr int kTwipsPerPixel = 15;
const QString kFineGainFlag = QStringLiteral("FineGain");

// Integer division drops the fraction: 252 twips give 16 pixels, not 16.8.
int Px(int twips) {
    return twips / kTwipsPerPixel;
}

core::ProgramState& S() {
    return core::State();
}
devlink::McaState& Live() {
    return S().main.tSpectrum.tMcaState;
}
bool Online() {
    return S().core.bMcaOnline;
}

} // namespace

AmplifierWindow::AmplifierWindow(QWidget* parent)
    : SetupDialog(parent, QStringLiteral("AmplifierWindow"), QStringLiteral("Amplifier setup"),
                  kHelpContext) {
    UnloadByTimer(true);
    // The outer size less the frame and the title bar of the window system that the twips were measured on.
    setFixedSize(Px(4500) - 6, Px(4815) - 8);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    setFont(font);

    auto* coarse = new QLabel(QStringLiteral("Coarse gain:"), this);
    coarse->setObjectName(QStringLiteral("Label0"));
    coarse->setGeometry(Px(360), Px(240), Px(1692), Px(252));
    ComboCoarseGain = new QComboBox(this);
    ComboCoarseGain->setObjectName(QStringLiteral("ComboCoarseGain"));
    ComboCoarseGain->setGeometry(Px(3120), Px(240), Px(972), Px(336));
    // The gain itself is stored as item data, so CoarseGain() reads the number and does not parse
    // the padded text.
    for (int16_t gain : kCoarseGains) {
        ComboCoarseGain->addItem(CoarseGainEntry(gain), int(gain));
    }
    LabelFineGain = new QLabel(FineGainLabel(1.5f), this);
    LabelFineGain->setObjectName(QStringLiteral("LabelFineGain"));
    LabelFineGain->setGeometry(Px(360), Px(720), Px(2052), Px(252));
    TextFineGain = new setup_dialogs::NumericBox(QStringLiteral("TextFineGain"), this, {.decimals = true});
    TextFineGain->setGeometry(Px(3120), Px(720), Px(972), Px(336));
    TextFineGain->setAlignment(Qt::AlignRight);
    TextFineGain->setMaxLength(6);
    // A repaired text gets four decimals, the resolution of the fine-gain code: 1.2 becomes
    // 1.2000.
    TextFineGain->SetRepair([](const QString& text) {
        return core::FormatWithPoint(setup_dialogs::NumericBox::NumberOf(text), QStringLiteral("0.0000"));
    });

    CommandAmplifier =
        NamedButton(QStringLiteral("CommandAmplifier"), QStringLiteral("Visual amplifier adjustment ..."));
    CommandAmplifier->setGeometry(Px(360), Px(1200), Px(3732), Px(372));

    const auto frame = [this](const QString& name, const QString& title, int top,
                              std::array<QRadioButton*, 2>& options, const QString& optionName,
                              const std::array<QString, 2>& texts) {
        // The box is the parent of its two buttons. Qt makes radio buttons exclusive per parent,
        // so the two pairs do not switch each other off.
        auto* box = new QGroupBox(title, this);
        box->setObjectName(name);
        box->setGeometry(Px(360), Px(top), Px(3732), Px(612));
        for (size_t i = 0; i < 2; ++i) {
            options[i] = new QRadioButton(texts[i], box);
            options[i]->setObjectName(optionName + QString::number(i));
            options[i]->setGeometry(Px(i == 0 ? 240 : 1920), Px(300), Px(1212), Px(252));
        }
    };
    frame(QStringLiteral("Frame0"), QStringLiteral("Shaping time"), 1680, OptionShapingTime,
          QStringLiteral("OptionShapingTime"), {QStringLiteral("low"), QStringLiteral("high")});
    frame(QStringLiteral("Frame1"), QStringLiteral("Input polarity"), 2400, OptionInputPolarity,
          QStringLiteral("OptionInputPolarity"), {QStringLiteral("positive"), QStringLiteral("negative")});
    CheckPur = new QCheckBox(QStringLiteral("Pile up rejection"), this);
    CheckPur->setObjectName(QStringLiteral("CheckPur"));
    CheckPur->setGeometry(Px(360), Px(3120), Px(3492), Px(372));
    CommandPzc = NamedButton(QStringLiteral("CommandPzc"), QStringLiteral("PZC adjustment ..."));
    CommandPzc->setGeometry(Px(360), Px(3600), Px(3732), Px(372));
    CommandOk = NamedButton(QStringLiteral("CommandOk"), QStringLiteral("OK"));
    CommandOk->setGeometry(Px(360), Px(4200), Px(1092), Px(372));
    CommandCancel = NamedButton(QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    CommandCancel->setGeometry(Px(1680), Px(4200), Px(1092), Px(372));
    CommandHelp = NamedButton(QStringLiteral("CommandHelp"), QStringLiteral("Help"));
    CommandHelp->setGeometry(Px(3000), Px(4200), Px(1092), Px(372));
    UseButtons(CommandOk, CommandCancel, CommandHelp);

    gate_.AddButton(CommandOk);
    gate_.AddButton(CommandAmplifier, [] { return Online(); });
    gate_.AddButton(CommandPzc, [] { return Online(); });
    TextFineGain->SetRange(0.5, double(fMaxFineGain));
    TextFineGain->ReportTo(gate_, kFineGainFlag);
    // The visual amplifier window lives in another part; without it its button is not offered.
    CommandAmplifier->setVisible(static_cast<bool>(setup_dialogs::Visual().ShowVisualAmplifierWindow));

    // Connected after the list was filled, so adding the entries does not run the handler.
    connect(ComboCoarseGain, &QComboBox::currentIndexChanged, this, &AmplifierWindow::ComboCoarseGain_Click);
    connect(CommandAmplifier, &QPushButton::clicked, this, &AmplifierWindow::CommandAmplifier_Click);
    connect(CommandPzc, &QPushButton::clicked, this, &AmplifierWindow::CommandPzc_Click);
    connect(CommandOk, &QPushButton::clicked, this, &AmplifierWindow::CommandOk_Click);
}

// After a failed load the dialog may already be closed; Unloaded() tells, and only a dialog still
// open is ended here. The caller gets Rejected either way, without a modal run.
int AmplifierWindow::ShowModal() {
    if (!Form_Load()) {
        if (!Unloaded()) {
            done(QDialog::Rejected);
        }
        return QDialog::Rejected;
    }
    return core::RunModal(*this);
}

// Turns a call's status into go on or stop: 0 is success, any other value takes the dialog
// offline. On false the caller must return at once and send nothing more.
bool AmplifierWindow::Done(int16_t status) {
    if (status != 0) {
        QORNOffline();
        return false;
    }
    return true;
}

// Copies the live settings into the nOld fields before anything is sent, since OK and Form_Unload
// measure changes against them. Switching the stabilisation off comes last, and false means that
// this call failed.
bool AmplifierWindow::Form_Load() {
    bAccepted = false;
    bClear = false;
    const devlink::McaState& live = Live();
    nOldCoarseGain = live.nCoarseGain;
    nOldFineGain = live.nFineGain;
    nOldPzcValue = live.nPzcValue;
    nOldShapingTimeSelect = live.nShapingTimeSelect;
    nOldInputPolarity = live.nInputPolarity;
    nOldPileUpRejection = live.nPileUpRejection;
    if (CoarseGainIndex(live.nCoarseGain) < 0) {
        // A gain outside the list keeps its own value, shown as an extra entry and sent unchanged.
        ComboCoarseGain->addItem(CoarseGainEntry(live.nCoarseGain), int(live.nCoarseGain));
    }
    SelectCoarseGain(live.nCoarseGain);
    // setCurrentIndex signals nothing when the index is already current, as with gain 2 at index
    // 0. The direct call makes the label and range follow the loaded gain in that case too.
    ComboCoarseGain_Click();
    TextFineGain->setText(FineGainText(live.nFineGain));
    if (Online()) {
        const devlink::McaSystemData& system = S().main.tSpectrum.tMcaSystemData;
        const int low = system.byShapingTimeLow;
        // Both times are bytes in tenths of a µs. A high time that is not above the low one is
        // taken to have passed 255: low 200 with high 44 gives 300, shown as 30.0 µs.
        const int high = system.byShapingTimeLow < system.byShapingTimeHigh ? system.byShapingTimeHigh
                                                                            : system.byShapingTimeHigh + 256;
        OptionShapingTime[0]->setText(core::FormatWithPoint(low / 10.0, QStringLiteral("0.0 µs")));
        OptionShapingTime[1]->setText(core::FormatWithPoint(high / 10.0, QStringLiteral("0.0 µs")));
    }
    OptionShapingTime[live.nShapingTimeSelect == 1 ? 0 : 1]->setChecked(true);
    OptionInputPolarity[live.nInputPolarity == 0 ? 0 : 1]->setChecked(true);
    CheckPur->setChecked(live.nPileUpRejection == 1);
    gate_.Update();
    if (Online()) {
        // Kept before the call below sends 0 in its place; OK and Form_Unload may send it back.
        nOldStabilisation = live.nStabCentroid;
        if (!Done(devlink::QORN_SET_STABILISATION(0, live.nStabRoiBegin, live.nStabRoiEnd))) {
            return false;
        }
    }
    return true;
}

// A gain without an entry leaves the selection as it is, which is why Form_Load adds a missing
// entry first.
void AmplifierWindow::SelectCoarseGain(int16_t gain) {
    const int index = ComboCoarseGain->findData(int(gain));
    if (index >= 0) {
        ComboCoarseGain->setCurrentIndex(index);
    }
}

int16_t AmplifierWindow::CoarseGain() const {
    return int16_t(ComboCoarseGain->currentData().toInt());
}

uint16_t AmplifierWindow::FineGainCodeOfText() const {
    return FineGainCode(TextFineGain->Value());
}

// Only the allowed range moves, the typed text stays: with 1.2 in the field, choosing 1000 lowers
// the limit to 1.0 and leaves 1.2 outside it.
void AmplifierWindow::ComboCoarseGain_Click() {
    fMaxFineGain = MaxFineGainFor(CoarseGain());
    LabelFineGain->setText(FineGainLabel(fMaxFineGain));
    TextFineGain->SetRange(0.5, double(fMaxFineGain));
}

// Calls the analyser just for the choices that differ from the live record, in a fixed order:
// gain, shaping time, polarity, pile-up rejection. The first failed call ends it, so earlier
// settings may already be in effect. A caller that needs the record fresh must query the status
// afterwards.
bool AmplifierWindow::SendChoices(bool* otherSent) {
    setup_dialogs::WaitCursor wait;
    const devlink::McaState& live = Live();
    const int16_t coarse = CoarseGain();
    const uint16_t fine = FineGainCodeOfText();
    bool other = false;
    // isOther marks the calls other than the gain, because CommandOk_Click judges the gain itself
    // against the nOld values.
    const auto call = [&](int16_t status, bool isOther) {
        other = other || isOther;
        return Done(status);
    };
    // Coarse and fine gain travel in one call, so a change of either sends both.
    if ((coarse != live.nCoarseGain || fine != live.nFineGain) &&
        !call(devlink::QORN_SET_GAIN(coarse, fine), false)) {
        return false;
    }
    if (OptionShapingTime[0]->isChecked() && live.nShapingTimeSelect != 1) {
        if (!call(devlink::QORN_SET_SHAPING_TIME_LOW(), true)) {
            return false;
        }
    } else if (OptionShapingTime[1]->isChecked() && live.nShapingTimeSelect == 1) {
        if (!call(devlink::QORN_SET_SHAPING_TIME_HIGH(), true)) {
            return false;
        }
    }
    if (OptionInputPolarity[0]->isChecked() && live.nInputPolarity == 1) {
        if (!call(devlink::QORN_SET_MCA_INPUT_AMPLIFIER_POS(), true)) {
            return false;
        }
    } else if (OptionInputPolarity[1]->isChecked() && live.nInputPolarity == 0) {
        if (!call(devlink::QORN_SET_MCA_INPUT_AMPLIFIER_NEG(), true)) {
            return false;
        }
    }
    if (CheckPur->isChecked() && live.nPileUpRejection == 0) {
        if (!call(devlink::QORN_SET_PILE_UP_REJECTION(1), true)) {
            return false;
        }
    } else if (!CheckPur->isChecked() && live.nPileUpRejection == 1) {
        if (!call(devlink::QORN_SET_PILE_UP_REJECTION(0), true)) {
            return false;
        }
    }
    // Written on full success only; after a failure the caller's variable keeps its value.
    if (otherSent) {
        *otherSent = other;
    }
    return true;
}

bool AmplifierWindow::HighVoltageReady() {
    return core::OfferHighVoltage(false, *this, [this] {
        setup_dialogs::HighVoltageWindow highVoltage(this);
        (void)core::RunModal(highVoltage);
    });
}

void AmplifierWindow::CommandAmplifier_Click() {
    if (!HighVoltageReady()) {
        return;
    }
    // Set before sending: a run that fails half-way may already have changed the analyser, and
    // closing must then clear the spectra.
    bClear = true;
    if (!SendChoices()) {
        return;
    }
    setup_dialogs::Visual().ShowVisualAmplifierWindow(*this);
    // The link may have dropped while the sub-window was open, so it is tested again before the
    // query.
    if (!Online()) {
        QORNOffline();
        return;
    }
    if (!core::QueryDeviceStatus(*this)) {
        return;
    }
    // The query has refreshed the live record, so the controls now take over the gains left by the
    // sub-window. A different coarse gain also runs ComboCoarseGain_Click, which adjusts the label
    // and range.
    TextFineGain->setText(FineGainText(Live().nFineGain));
    SelectCoarseGain(Live().nCoarseGain);
}

// Takes the same path as CommandAmplifier_Click but reloads no control, since the dialog shows no
// pole-zero value. The query still matters: OK and Form_Unload compare live.nPzcValue with
// nOldPzcValue.
void AmplifierWindow::CommandPzc_Click() {
    if (!HighVoltageReady()) {
        return;
    }
    bClear = true;
    if (!SendChoices()) {
        return;
    }
    {
        PZCWindow pzc(this, &bClear);
        (void)pzc.ShowModal();
    }
    if (!Online()) {
        QORNOffline();
        return;
    }
    (void)core::QueryDeviceStatus(*this);
}

bool AmplifierWindow::ClearSpectraForClose() {
    if (setup_dialogs::Hooks().ClearFileIdentity) {
        setup_dialogs::Hooks().ClearFileIdentity();
    }
    return core::ClearSpectra(*this);
}

void AmplifierWindow::CommandOk_Click() {
    const int16_t coarse = CoarseGain();
    const uint16_t fine = FineGainCodeOfText();
    setup_dialogs::WaitCursor wait;
    devlink::McaState& live = Live();
    if (Online()) {
        // Measured against the load, not the live record: a sub-window may have changed the gain
        // already, and then SendChoices finds nothing to send although the gain is a new one.
        if (coarse != nOldCoarseGain || fine != nOldFineGain) {
            bClear = true;
        }
        bool other = false;
        // Returning here leaves bAccepted false, so Form_Unload still treats the dialog as not
        // confirmed.
        if (!SendChoices(&other)) {
            return;
        }
        bClear = bClear || other;
        if (bClear && !ClearSpectraForClose()) {
            return;
        }
        // The live record holds the last status query, not what was just sent.
        const bool unchanged = coarse == nOldCoarseGain && fine == nOldFineGain &&
                               live.nShapingTimeSelect == nOldShapingTimeSelect &&
                               live.nInputPolarity == nOldInputPolarity &&
                               live.nPileUpRejection == nOldPileUpRejection && live.nPzcValue == nOldPzcValue;
        // The kept centroid goes back when nothing compared above has changed, or when it is 0 and
        // the stabilisation was off anyway. Otherwise it stays off and the user is told.
        if (nOldStabilisation == 0 || unchanged) {
            if (!Done(devlink::QORN_SET_STABILISATION(nOldStabilisation, live.nStabRoiBegin,
                                                      live.nStabRoiEnd))) {
                return;
            }
        } else {
            wait.Release();
            core::WarnStabilisationSwitchedOff(10201);
        }
    } else {
        live.nCoarseGain = coarse;
        live.nFineGain = fine;
        live.nShapingTimeSelect = OptionShapingTime[0]->isChecked() ? 1 : 2;
        live.nInputPolarity = OptionInputPolarity[0]->isChecked() ? 0 : 1;
        live.nPileUpRejection = CheckPur->isChecked() ? 1 : 0;
        // Shaping is compared by the test for 1, as anything else counts as high: an old value of
        // 0 is shown as high and written as 2, yet is no change.
        const bool changed = coarse != nOldCoarseGain || fine != nOldFineGain ||
                             (live.nShapingTimeSelect == 1) != (nOldShapingTimeSelect == 1) ||
                             live.nInputPolarity != nOldInputPolarity ||
                             live.nPileUpRejection != nOldPileUpRejection;
        if (changed) {
            (void)ClearSpectraForClose();
        }
    }
    wait.Release();
    // Must be set before accept(): Form_Unload returns at once when it is true and would otherwise
    // undo what OK has just done.
    bAccepted = true;
    accept();
}

// Takes the dialog's changes back after a close without OK. Clearing marked spectra comes first.
// Offline the nOld values are then put into the live record; online each setting that differs
// there is sent back, one call at a time, until one fails. The stabilisation goes last, when the
// settings it depends on are back.
void AmplifierWindow::Form_Unload() {
    if (bAccepted) {
        return;
    }
    if (bClear && !ClearSpectraForClose()) {
        return;
    }
    devlink::McaState& live = Live();
    if (!Online()) {
        live.nCoarseGain = nOldCoarseGain;
        live.nFineGain = nOldFineGain;
        live.nShapingTimeSelect = nOldShapingTimeSelect;
        live.nInputPolarity = nOldInputPolarity;
        live.nPileUpRejection = nOldPileUpRejection;
        live.nPzcValue = nOldPzcValue;
        return;
    }
    setup_dialogs::WaitCursor wait;
    if (live.nCoarseGain != nOldCoarseGain || live.nFineGain != nOldFineGain) {
        if (!Done(devlink::QORN_SET_GAIN(nOldCoarseGain, nOldFineGain))) {
            return;
        }
    }
    if (live.nShapingTimeSelect != nOldShapingTimeSelect) {
        if (!Done(nOldShapingTimeSelect == 1 ? devlink::QORN_SET_SHAPING_TIME_LOW()
                                             : devlink::QORN_SET_SHAPING_TIME_HIGH())) {
            return;
        }
    }
    if (live.nInputPolarity != nOldInputPolarity) {
        if (!Done(nOldInputPolarity != 0 ? devlink::QORN_SET_MCA_INPUT_AMPLIFIER_NEG()
                                         : devlink::QORN_SET_MCA_INPUT_AMPLIFIER_POS())) {
            return;
        }
    }
    if (live.nPileUpRejection != nOldPileUpRejection) {
        if (!Done(devlink::QORN_SET_PILE_UP_REJECTION(nOldPileUpRejection))) {
            return;
        }
    }
    if (live.nPzcValue != nOldPzcValue) {
        // The call needs a place for its result, which is not used here.
        devlink::McaPzcResult result{};
        if (!Done(devlink::QORN_SET_PZC_MANUAL(nOldPzcValue, result))) {
            return;
        }
    }
    (void)Done(devlink::QORN_SET_STABILISATION(nOldStabilisation, live.nStabRoiBegin, live.nStabRoiEnd));
}

} // namespace amplifier
