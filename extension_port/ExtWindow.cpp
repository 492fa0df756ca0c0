/*
 * Runs the extension port set-up and its three sub-dialogs for polarity, pulser and RS232. The
 * lists are filled from the live spectrum's records, each choice is checked against the other
 * parts, and the part codes stay in the lists until OK. The sub-dialogs work sooner: polarity,
 * pulser and RS232 values go to the live records and, when online, to the analyser as soon as the
 * sub-dialog returns or is confirmed. The polarity and pulser dialogs exchange values with the
 * main dialog through nPolarity, lPeriod, lWidth and nPulser, which must be set before they are
 * built. A device failure clears the program-wide online flag.
 */
#include "extension_port/ExtWindow.h"

#include "core/ProgramState.h"
#include "core/Rs232Rates.h"
#include "core/Seams.h"
#include "core/UiSeams.h"
#include "core/WindowPlacement.h"
#include "extension_port/ExtPortFeatures.h"
#include "extension_port/TwipLayout.h"
#include "platform/devlink/Devlink.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/OkGate.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>

namespace extension_port {
namespace {

// A reference into the program state, so whatever the dialogs write through it takes effect at
// once and is not undone by Cancel.
auto& Live() {
    return core::State().main.tSpectrum;
}
bool Online() {
    return core::State().core.bMcaOnline;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    Place(b, left, top, width, 375);
    return b;
}

// The sizes passed in are outer ones that include caption and borders, while setFixedSize takes
// the inside; hence the subtraction.
void FixSize(QWidget& w, int widthTwips, int heightTwips) {
    w.setFixedSize(core::TwipsToPixels(widthTwips - 2 * core::kBorderTwips),
                   core::TwipsToPixels(heightTwips - core::kCaptionTwips - core::kBorderTwips));
}

// The designed sizes were meant for a thinner caption and border: under ours the last row of buttons, or a
// list at the right, would stand partly outside. The window grows just enough to hold every control with the
// margin the first row keeps from the edge.
void HoldControls(QWidget& w) {
    // Call it after the last control is placed or moved, as it measures the children where they
    // are now. QRect::right() is the last pixel inside, so one is added to get the width.
    const QRect used = w.childrenRect();
    const int margin = core::TwipsToPixels(120);
    w.setFixedSize(std::max(w.width(), used.right() + 1 + margin),
                   std::max(w.height(), used.bottom() + 1 + margin));
}

constexpr int16_t kFesk = devlink::edition::Fesk;

} // namespace

ExtWindow::ExtWindow(QWidget* owner)
    : SetupDialog(owner, QStringLiteral("ExtWindow"), QStringLiteral("Extension Port Setup"), kHelpContext) {
    setFont(core::DialogFont(9.75));
    FixSize(*this, 6855, 3135);
    // All six lists exist, each with an "off" entry, before any is filled, because the conflict
    // check reads the texts of A, B and C whichever part it handles. The rows stand 360 twips
    // apart, from 120 for part A to 1920 for part F.
    for (int p = 0; p < kParts; ++p) {
        const int top = 240 + 360 * p - 120;
        MakeLabel(this, QStringLiteral("Label1(%1)").arg(p), QStringLiteral("Part %1:").arg(QChar(u'A' + p)),
                  240, top, 852);
        Combo[size_t(p)] = new QComboBox(this);
        Combo[size_t(p)]->setObjectName(QStringLiteral("Combo%1").arg(QChar(u'A' + p)));
        Combo[size_t(p)]->addItem(QStringLiteral("off"), 0);
        Combo[size_t(p)]->setEnabled(false);
        Place(Combo[size_t(p)], 1080, top, 3732, 315);
        // `activated` fires for a choice by the user only; a selection set by the program does not
        // reach Combo_Click this way.
        connect(Combo[size_t(p)], &QComboBox::activated, this, [this, p] { Combo_Click(p); });
        Command[size_t(p)] = Button(this, QStringLiteral("Command%1").arg(QChar(u'A' + p)),
                                    QStringLiteral("Configure ..."), 4920, top, 1692);
        Command[size_t(p)]->setEnabled(false);
        connect(Command[size_t(p)], &QPushButton::clicked, this, [this, p] { Command_Click(p); });
    }
    CommandOk = Button(this, QStringLiteral("CommandOk"), QStringLiteral("OK"), 240, 2640 - 120, 1692);
    CommandCancel =
        Button(this, QStringLiteral("CommandCancel"), QStringLiteral("Cancel"), 2520, 2640 - 120, 1692);
    CommandHelp = Button(this, QStringLiteral("CommandHelp"), QStringLiteral("Help"), 4920, 2640 - 120, 1692);
    // Each list is as wide as the longest entry any part offers on any edition needs; the buttons beside
    // the lists, and Help below them, keep their distance.
    QStringList entries;
    // The full mask brings in every code. Two editions are enough because the texts differ only
    // between Dalv or Fesk and the others.
    for (int p = 0; p < kParts; ++p)
        for (const int16_t edition : {devlink::edition::None, devlink::edition::Dalv})
            entries << BuildPartList(p, 0xFFFF, 0, edition).texts;
    // One width serves all lists, so a single shift moves the whole column of buttons.
    const int listWidth = ListWidthFor(*Combo[0], entries);
    const int shift = listWidth - Combo[0]->width();
    for (int p = 0; p < kParts; ++p) {
        Combo[size_t(p)]->resize(listWidth, Combo[size_t(p)]->height());
        Command[size_t(p)]->move(Command[size_t(p)]->pos() + QPoint(shift, 0));
    }
    CommandHelp->move(CommandHelp->pos() + QPoint(shift, 0));
    UseButtons(CommandOk, CommandCancel, CommandHelp);
    connect(CommandOk, &QPushButton::clicked, this, &ExtWindow::CommandOk_Click);
    HoldControls(*this);
    if (owner)
        core::CentreWindow(*this, owner);
    // Comes last, since it runs the choice handling, which needs the lists and buttons in place.
    Form_Load();
}

ExtWindow::~ExtWindow() = default;

// Reads the live records without asking the device, so the dialog also fills when offline.
void ExtWindow::Form_Load() {
    const auto& s = Live();
    MaskInputs in;
    in.firmwareVersion = s.tMcaStateZef.nFirmwareVersion;
    in.edition = s.tMcaStateZef.nEdition;
    in.extPortCaps = s.tMcaStateZefEx.byExtPortCaps;
    in.featureFlags2 = uint32_t(s.tMcaStateZefEx2.lFeatureFlags2);
    for (int p = 0; p < kParts; ++p)
        in.analyserMasks[size_t(p)] = s.tMcaStateZefEx3.nExtPortPartMask[p];
    masks_ = PartMasks(in);
    // The order matters for conflicts: A is handled while B and C still show "off", so it is
    // accepted, and a clashing RS232 code on B or C is the one that gives way.
    for (int p = 0; p < kParts; ++p) {
        uint8_t current = s.tMcaStateZefEx.byExtPortFeature[p];
        // The fast trigger is kept in the second extended record and not among the port codes.
        // When it is on, code 15 takes the place of F's recorded code so that the list shows it.
        const bool fastTrigger =
            p == F && in.edition == kFesk && (in.featureFlags2 & devlink::feature2::FastTriggerInput);
        if (fastTrigger) {
            fastTriggerPolarity_ = s.tMcaStateZefEx2.byFastTriggerPolarity;
            if (s.tMcaStateZefEx2.byFastTriggerInput == 1)
                current = kFastTriggerCode;
        }
        const PartList list = BuildPartList(p, masks_[size_t(p)], current, in.edition);
        QComboBox* combo = Combo[size_t(p)];
        // While this is set Combo_Click returns at once, so a half-filled list is not judged.
        filling_ = true;
        combo->clear();
        for (size_t i = 0; i < list.codes.size(); ++i)
            combo->addItem(list.texts[qsizetype(i)], list.codes[i]);
        combo->setCurrentIndex(list.selected);
        filling_ = false;
        combo->setEnabled(list.enabled);
        // A part that cannot be changed keeps its button disabled, as the constructor left it.
        if (!list.enabled)
            continue;
        // The choice handling runs as for a click, so the buttons start as the current features ask; it
        // records the accepted entry, and undoes an RS232 conflict the analyser reports to "off".
        Combo_Click(p);
    }
}

uint8_t ExtWindow::SelectedCode(int part) const {
    // With nothing selected the data is empty and the result is 0, the code for "off".
    return uint8_t(Combo[size_t(part)]->currentData().toInt());
}

// Judges the entry now selected in one list, then sets that part's button or takes the choice
// back.
void ExtWindow::Combo_Click(int part) {
    if (filling_)
        return;
    const auto& s = Live();
    const ChoiceOutcome out =
        Choose(part, SelectedCode(part), s.tMcaStateZef.nEdition, s.tMcaStateZef.nFirmwareVersion,
               Combo[A]->currentText(), Combo[B]->currentText(), Combo[C]->currentText());
    if (out.undo) {
        // setCurrentIndex does not emit `activated`, so the handling is run again by hand to set
        // the button for the restored entry. That entry was accepted before, which ends the
        // recursion. The message follows once list and button agree again.
        Combo[size_t(part)]->setCurrentIndex(lastAccepted_[size_t(part)]);
        Combo_Click(part);
        core::Message m;
        m.text = out.message;
        m.icon = core::Icon::Exclamation;
        (void)core::ShowMessage(m);
    } else if (out.configureEnabled) {
        Command[size_t(part)]->setEnabled(*out.configureEnabled);
    }
    // Only A to C can conflict, so only they need an entry to return to. After an undo this
    // records the restored entry once more.
    if (part <= C)
        lastAccepted_[size_t(part)] = Combo[size_t(part)]->currentIndex();
}

// Passes a device status on as success or failure. Any status other than 0 also closes the dialog
// and takes the program offline, so callers that have nothing left to skip may ignore the result.
bool ExtWindow::Sent(int16_t status) {
    if (status == 0)
        return true;
    CloseOnDeviceError();
    return false;
}

void ExtWindow::CloseOnDeviceError() {
    // Cleared before the dialog closes, so that code still running in a handler sees the program
    // offline and makes no further calls where it checks.
    core::State().core.bMcaOnline = false;
    done(QDialog::Rejected);
}

void ExtWindow::Command_Click(int part) {
    const uint8_t code = SelectedCode(part);
    const auto openRs232 = [this] {
        Rs232SetupWindow dialog(this);
        core::RunModal(dialog);
    };
    switch (part) {
    case A:
        openRs232();
        break;
    case B:
        if (code == 1 || code == 2)
            ConfigurePulser(B);
        else if (code == 4)
            openRs232();
        else
            ConfigurePolarity(1, 0x02);
        break;
    case C:
        if (code >= 1 && code <= 3)
            ConfigurePolarity(2, 0x04);
        else if (code == 4 || code == 5)
            openRs232();
        break;
    case D:
        if (code == 1 || code == 2)
            ConfigurePulser(D);
        else
            ConfigurePolarity(3, 0x08);
        break;
    case E:
        ConfigurePolarity(4, 0x10);
        break;
    default:
        if (code == 6 || code == 7)
            ConfigurePulser(F);
        else if (code == kFastTriggerCode)
            ConfigureFastTrigger();
        else
            ConfigurePolarity(5, 0x20);
        break;
    }
}

void ExtWindow::ApplyPolarity(int16_t line, uint8_t bit) {
    uint8_t& polarity = Live().tMcaStateZefEx.byExtPolarity[0];
    const bool set = polarity & bit;
    if (set && nPolarity == 0) {
        polarity = uint8_t(polarity & ~bit);
        if (Online())
            (void)Sent(devlink::QORN_SET_EXTENSION_POLARITY(line, 0));
    } else if (!set && nPolarity != 0) {
        polarity = uint8_t(polarity | bit);
        if (Online())
            (void)Sent(devlink::QORN_SET_EXTENSION_POLARITY(line, 1));
    }
}

void ExtWindow::ConfigurePolarity(int16_t line, uint8_t bit) {
    // Holds the masked bit, for example 0x10, until OK replaces it with 0 or 1. After Cancel it
    // still agrees with the record, so ApplyPolarity does nothing.
    nPolarity = int16_t(Live().tMcaStateZefEx.byExtPolarity[0] & bit);
    ExtPolaritySetupWindow dialog(*this);
    core::RunModal(dialog);
    ApplyPolarity(line, bit);
}

void ExtWindow::ConfigureFastTrigger() {
    // The top bit asks the dialog for its plain edge wording. The dialog's constructor clears it,
    // so the value read back is the polarity alone, after Cancel too.
    nPolarity = int16_t(fastTriggerPolarity_ | 0x8000);
    ExtPolaritySetupWindow dialog(*this);
    core::RunModal(dialog);
    // Only remembered here; it reaches the record and the device with the main dialog's OK.
    fastTriggerPolarity_ = uint8_t(nPolarity & 0xFF);
}

// Switches the part off where needed, loads the pulser's values for the dialog and afterwards
// sends only what changed. The list keeps its selection, so OK in the main dialog sends the chosen
// code for the part.
void ExtWindow::ConfigurePulser(int part) {
    auto& s = Live();
    const PulserRef ref = PulserOf(part, s.tMcaStateZef.nEdition);
    uint8_t* codes = s.tMcaStateZefEx.byExtPortFeature;
    // The recorded codes, not the list selection, tell what the part is set to, so a choice not
    // yet confirmed with OK does not count.
    const uint8_t current = codes[part];
    const bool running = (part == B && (current == 5 || current == 2)) ||
                         (part == D && (current == 4 || current == 2)) ||
                         (part == F && (current == 9 || current == 7));
    if (running) {
        // The call takes the codes of all six parts at once, so the other five are passed as
        // recorded.
        std::array<uint8_t, 6> c{};
        std::copy(codes, codes + 6, c.begin());
        c[size_t(part)] = 0;
        if (!Sent(devlink::QORN_SET_EXTENSION_PORT(c[0], c[1], c[2], c[3], c[4], c[5])))
            return;
        // Recorded only after the device has accepted it; on failure the old code stays.
        codes[part] = 0;
    }
    // F's pulser keeps its period and width in the second extended record, which is read again so
    // that the dialog starts from the analyser's values.
    if (part == F && !Sent(devlink::QORN_QUERY_STATEZEF_EX2(s.tMcaStateZefEx2)))
        return;
    // Yields pointers into the live record, so the same pair serves for loading the dialog and for
    // writing the result back.
    auto fields = [&]() -> std::pair<int32_t*, int32_t*> {
        switch (part) {
        case B:
            return {&s.tMcaStateZefEx.lExtPulser1Period, &s.tMcaStateZefEx.lExtPulser1Width};
        case D:
            return {&s.tMcaStateZefEx.lExtPulser2Period, &s.tMcaStateZefEx.lExtPulser2Width};
        default:
            return {&s.tMcaStateZefEx2.lExtPulser3Period, &s.tMcaStateZefEx2.lExtPulser3Width};
        }
    }();
    // The record holds signed fields, but the values use all 32 bits: a period of 4294967295 is
    // stored as -1 and comes back whole through the cast.
    lPeriod = uint32_t(*fields.first);
    lWidth = uint32_t(*fields.second);
    nPulser = ref.nPulser;
    nPolarity = int16_t(s.tMcaStateZefEx.byExtPolarity[0] & ref.polarityBit);
    ExtPulserSetupWindow dialog(*this);
    core::RunModal(dialog);
    ApplyPolarity(ref.line, ref.polarityBit);
    // The step list is computed once from the old values, before the loop overwrites them. If the
    // dialog was cancelled, both pairs are equal and the list is empty.
    for (const PulserStep& step :
         PulserSendOrder(uint32_t(*fields.first), uint32_t(*fields.second), lPeriod, lWidth)) {
        *(step.period ? fields.first : fields.second) = int32_t(step.value);
        // Offline the step changes the record only. A failed step clears the online flag, so the
        // steps after it are recorded but not sent.
        if (!Online())
            continue;
        const int16_t status = step.period ? devlink::QORN_SET_EXTENSION_PULSER_PERIOD(ref.line, step.value)
                                           : devlink::QORN_SET_EXTENSION_PULSER_WIDTH(ref.line, step.value);
        (void)Sent(status);
    }
}

// Sends the selected codes of all parts, with F's fast trigger split off into its own call, or
// only records them when offline.
void ExtWindow::CommandOk_Click() {
    std::array<uint8_t, 6> c{};
    for (int p = 0; p < kParts; ++p)
        c[size_t(p)] = SelectedCode(p);
    auto& s = Live();
    const bool fesk = s.tMcaStateZef.nEdition == kFesk &&
                      (uint32_t(s.tMcaStateZefEx2.lFeatureFlags2) & devlink::feature2::FastTriggerInput);
    const bool port = uint32_t(s.tMcaStateZef.lFeatureFlags) & devlink::feature::ExtensionPort;
    // A reference to the program's flag: a failure noted by `call` is seen at once by the checks
    // between the device calls.
    auto& online = core::State().core.bMcaOnline;
    if (!online) {
        // Offline the choice goes into the live records, as every setup dialog keeps it; no device call.
        std::copy(c.begin(), c.end(), s.tMcaStateZefEx.byExtPortFeature);
        if (fesk) {
            s.tMcaStateZefEx2.byFastTriggerInput = c[F] == kFastTriggerCode ? 1 : 0;
            s.tMcaStateZefEx2.byFastTriggerPolarity = fastTriggerPolarity_;
            // Code 15 is stored as the fast trigger switch with F's port code at 0, the form
            // Form_Load turns back into code 15.
            if (c[F] == kFastTriggerCode)
                s.tMcaStateZefEx.byExtPortFeature[F] = 0;
        }
        accept();
        return;
    }
    const auto call = [&](int16_t status) {
        if (status != 0)
            online = false;
    };
    if (fesk) {
        const uint8_t on = c[F] == kFastTriggerCode ? 1 : 0;
        // Switching on sends the port codes first, with F at 0, and then the fast trigger.
        // Switching off goes the other way round, so F is not asked to carry a port feature and
        // the fast trigger together. If the first call fails, the second is not made.
        if (on) {
            if (port)
                call(devlink::QORN_SET_EXTENSION_PORT(c[0], c[1], c[2], c[3], c[4], 0));
            if (online)
                call(devlink::QORN_SET_FAST_TRIGGER_INPUT(1, fastTriggerPolarity_));
        } else {
            call(devlink::QORN_SET_FAST_TRIGGER_INPUT(0, fastTriggerPolarity_));
            if (online && port)
                call(devlink::QORN_SET_EXTENSION_PORT(c[0], c[1], c[2], c[3], c[4], c[5]));
        }
        // Nothing reads the second extended record back before the window opens again: without this, the
        // next OK would switch a running fast trigger off.
        if (online) {
            s.tMcaStateZefEx2.byFastTriggerInput = on;
            s.tMcaStateZefEx2.byFastTriggerPolarity = fastTriggerPolarity_;
        }
    } else {
        call(devlink::QORN_SET_EXTENSION_PORT(c[0], c[1], c[2], c[3], c[4], c[5]));
    }
    // The dialog closes as accepted even after a failed call; the failure shows only in the
    // cleared online flag.
    accept();
}

// Offers the two polarities with the current one selected, and writes the new one back to the main
// dialog as 0 or 1 only on OK.
ExtPolaritySetupWindow::ExtPolaritySetupWindow(ExtWindow& ext)
    : SetupDialog(&ext, QStringLiteral("ExtPolaritySetupWindow"), QStringLiteral("Polarity Setup"), 12111),
      ext_(ext) {
    setFont(core::DialogFont(9.75));
    FixSize(*this, 4335, 1245);
    MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("Polarity:"), 240, 120, 1200);
    ComboPolarity = new QComboBox(this);
    ComboPolarity->setObjectName(QStringLiteral("ComboPolarity"));
    Place(ComboPolarity, 1560, 120, 2652, 315);
    // The mark is removed before the selection is set, because that tests for zero: 0x8001 becomes
    // 1 and selects "Falling edge", while 0x8000 becomes 0 and selects "Rising edge".
    if (ext.nPolarity & 0x8000) {
        ext.nPolarity = int16_t(ext.nPolarity & 0x7FFF);
        ComboPolarity->addItems({QStringLiteral("Rising edge"), QStringLiteral("Falling edge")});
    } else {
        ComboPolarity->addItems(
            {QStringLiteral("active high / rising edge"), QStringLiteral("active low / falling edge")});
    }
    ComboPolarity->setCurrentIndex(ext.nPolarity == 0 ? 0 : 1);
    ComboPolarity->resize(
        ListWidthFor(*ComboPolarity, {ComboPolarity->itemText(0), ComboPolarity->itemText(1)}),
        ComboPolarity->height());
    CommandOk = Button(this, QStringLiteral("CommandOk"), QStringLiteral("OK"), 120, 600, 1300);
    auto* cancel = Button(this, QStringLiteral("CommandCancel"), QStringLiteral("Cancel"), 1560, 600, 1300);
    auto* help = Button(this, QStringLiteral("CommandHelp"), QStringLiteral("Help"), 3000, 600, 1200);
    UseButtons(CommandOk, cancel, help);
    connect(CommandOk, &QPushButton::clicked, this, [this] {
        ext_.nPolarity = int16_t(ComboPolarity->currentIndex());
        accept();
    });
    HoldControls(*this);
    core::CentreWindow(*this, &ext);
}

// Edits period, width and polarity in the unit given by nPulser and hands them back on OK only,
// leaving the sending to ConfigurePulser. The gate gathers the errors of both boxes and of their
// comparison.
ExtPulserSetupWindow::ExtPulserSetupWindow(ExtWindow& ext)
    : SetupDialog(&ext, QStringLiteral("ExtPulserSetupWindow"), QStringLiteral("Pulser Setup"), 12114),
      ext_(ext), gate_(new setup_dialogs::OkGate) {
    setFont(core::DialogFont(9.75));
    FixSize(*this, 5310, 2805);
    // Must be set first, as the captions, box limits and checks below depend on it.
    micro_ = ext.nPulser == 2;
    // The range captions need more than the designed 2412 twips under our fonts; they still end before the
    // boxes at 2880.
    constexpr int kRangeWidth = 2600, kNoteWidth = 1720;
    LabelPeriod = MakeLabel(this, QStringLiteral("LabelPeriod"),
                            micro_ ? QStringLiteral("Period [ 2 ... 4294967]")
                                   : QStringLiteral("Period [2 ... 4294967295]:"),
                            240, 120, kRangeWidth);
    LabelWidth = MakeLabel(this, QStringLiteral("LabelWidth"),
                           micro_ ? QStringLiteral("Width [ 1 ... 4294966]")
                                  : QStringLiteral("Width [1 ... 4294967294]:"),
                           240, 600, kRangeWidth);
    const auto box = [this](const QString& name, int top, double min, double max) {
        auto* b = new setup_dialogs::NumericBox(name, this);
        // As many digits as the largest value has: 4294967 has 7 and 4294967295 has 10.
        b->setMaxLength(micro_ ? 7 : 10);
        b->setAlignment(Qt::AlignRight);
        Place(b, 2880, top, 1452, 315);
        b->SetRange(min, max);
        return b;
    };
    TextPeriod = box(QStringLiteral("TextPeriod"), 120, 2, micro_ ? 4294967 : 4294967295.0);
    TextPulseWidth = box(QStringLiteral("TextPulseWidth"), 600, 1, micro_ ? 4294966 : 4294967294.0);
    const QString unit = micro_ ? QString::fromUtf8("* 10 µs") : QStringLiteral("* 10 ns");
    LabelUnit[0] = MakeLabel(this, QStringLiteral("LabelUnit(0)"), unit, 4440, 120, 800);
    LabelUnit[1] = MakeLabel(this, QStringLiteral("LabelUnit(1)"), unit, 4440, 600, 800);
    LabelNoteError[0] =
        MakeLabel(this, QStringLiteral("LabelNoteError(0)"), QStringLiteral("Note!"), 240, 1080, 1500);
    // Right-aligned under the boxes as designed, reaching further left for "Period <= Width".
    LabelNoteError[1] = MakeLabel(this, QStringLiteral("LabelNoteError(1)"), QStringLiteral("Period > Width"),
                                  2880 + 1452 - kNoteWidth, 1080, kNoteWidth, true);
    MakeLabel(this, QStringLiteral("LabelPolarity"), QStringLiteral("Polarity:"), 240, 1560, 1500);
    ComboPolarity = new QComboBox(this);
    ComboPolarity->setObjectName(QStringLiteral("ComboPolarity"));
    ComboPolarity->addItems({QStringLiteral("rising edge"), QStringLiteral("falling edge")});
    Place(ComboPolarity, 1920, 1560, 2412, 315);
    ComboPolarity->setCurrentIndex(ext.nPolarity == 0 ? 0 : 1);
    CommandOk = Button(this, QStringLiteral("CommandOk"), QStringLiteral("OK"), 120, 2160, 1452);
    auto* cancel = Button(this, QStringLiteral("CommandCancel"), QStringLiteral("Cancel"), 1920, 2160, 1452);
    auto* help = Button(this, QStringLiteral("CommandHelp"), QStringLiteral("Help"), 3720, 2160, 1452);
    UseButtons(CommandOk, cancel, help);
    gate_->AddButton(CommandOk);
    TextPeriod->ReportTo(*gate_, QStringLiteral("period"));
    TextPulseWidth->ReportTo(*gate_, QStringLiteral("width"));
    // An empty box becomes the smallest value; any other text its number, without leading zeros.
    const auto repair = [](const char* empty) {
        // Keeps just the pointer, which is enough because both callers pass string literals, and
        // those last as long as the program.
        return [empty](const QString& t) {
            if (t.isEmpty())
                return QString::fromLatin1(empty);
            const auto v = DecimalValue(t);
            return v ? QString::number(*v) : t;
        };
    };
    TextPeriod->SetRepair(repair("2"));
    TextPulseWidth->SetRepair(repair("1"));
    // Connected before the texts are set, so EntryChanged already runs for the first text while
    // the width box is still empty.
    connect(TextPeriod, &QLineEdit::textChanged, this, &ExtPulserSetupWindow::EntryChanged);
    connect(TextPulseWidth, &QLineEdit::textChanged, this, &ExtPulserSetupWindow::EntryChanged);
    TextPeriod->setText(QString::number(ext.lPeriod));
    TextPulseWidth->setText(QString::number(ext.lWidth));
    // textChanged is emitted only when the text differs, so this call makes sure that the gate and
    // the note match the starting values.
    EntryChanged();
    connect(CommandOk, &QPushButton::clicked, this, [this] {
        // Index 0 or 1 replaces the masked bit that was handed in; ApplyPolarity only asks whether
        // it is zero.
        ext_.nPolarity = int16_t(ComboPolarity->currentIndex());
        ext_.lPeriod = uint32_t(DecimalValue(TextPeriod->text()).value_or(0));
        ext_.lWidth = uint32_t(DecimalValue(TextPulseWidth->text()).value_or(0));
        accept();
    });
    HoldControls(*this);
    core::CentreWindow(*this, &ext);
}

ExtPulserSetupWindow::~ExtPulserSetupWindow() {
    delete gate_;
}

// Runs on each change in either box and reports four named conditions to the gate, each set or
// cleared on its own.
void ExtPulserSetupWindow::EntryChanged() {
    const QString period = TextPeriod->text(), width = TextPulseWidth->text();
    // Checked as numbers: a text that only looks long enough, such as "0000000000", is no valid period.
    const bool periodValid = PeriodValid(period, micro_), widthValid = WidthValid(width, micro_);
    gate_->SetError(QStringLiteral("period"), !periodValid);
    gate_->SetError(QStringLiteral("width"), !widthValid);
    const PulserNote note = CheckPulser(period, width, periodValid, widthValid);
    gate_->SetError(QStringLiteral("empty"), !note.shown);
    // With a box empty there is nothing to compare, so the last comparison error and the note's
    // texts stay until both boxes hold something again.
    if (!note.shown)
        return;
    gate_->SetError(QStringLiteral("period<=width"), note.error);
    LabelNoteError[0]->setText(note.error ? QStringLiteral("Error!") : QStringLiteral("Note!"));
    LabelNoteError[1]->setText(note.error ? QStringLiteral("Period <= Width")
                                          : QStringLiteral("Period > Width"));
    // Both labels turn red for an error and grey for the plain note.
    for (QLabel* l : LabelNoteError) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, note.error ? QColor(255, 0, 0) : QColor(0x80, 0x80, 0x80));
        l->setPalette(p);
    }
}

// Works directly on the live record and needs nothing from the main dialog but a parent, so parts
// A, B and C share one set of RS232 values.
Rs232SetupWindow::Rs232SetupWindow(QWidget* owner)
    : SetupDialog(owner, QStringLiteral("Rs232SetupWindow"), QStringLiteral("RS232 Setup"), 12113) {
    setFont(core::DialogFont(9.75));
    FixSize(*this, 4335, 2190);
    const char* captions[4] = {"Baud rate:", "Word length:", "Parity:", "Stop bits:"};
    std::array<QComboBox*, 4> combos{};
    const char* names[4] = {"ComboBaudrate", "ComboWordLength", "ComboParity", "ComboStopBits"};
    for (int i = 0; i < 4; ++i) {
        // The rows stand at their designed tops in the window's inside, the first a margin below its
        // caption bar.
        MakeLabel(this, QStringLiteral("Label1(%1)").arg(i), QString::fromLatin1(captions[i]), 120,
                  120 + 360 * i, 1500);
        combos[size_t(i)] = new QComboBox(this);
        combos[size_t(i)]->setObjectName(QString::fromLatin1(names[i]));
        Place(combos[size_t(i)], 2880 - 1200, 120 + 360 * i, 2400, 315);
    }
    ComboBaudrate = combos[0];
    ComboWordLength = combos[1];
    ComboParity = combos[2];
    ComboStopBits = combos[3];
    // Entries follow the table's order, so the selected index leads straight back to the divisor
    // on OK.
    for (const core::Rs232BaudRate& rate : core::kRs232BaudRates)
        ComboBaudrate->addItem(QString::number(rate.rate));
    ComboWordLength->addItems(
        {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    ComboParity->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
    ComboStopBits->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    const auto& ex = Live().tMcaStateZefEx;
    // The field is signed. The cast restores the 16-bit value before the comparison, so a divisor
    // of 40000 stored as -25536 would still be found.
    ComboBaudrate->setCurrentIndex(BaudIndexOfDivisor(uint16_t(ex.nExtRs232Divisor)));
    const Rs232Choices c = ChoicesOfFormat(ex.nExtRs232Format);
    ComboWordLength->setCurrentIndex(c.wordLength);
    ComboParity->setCurrentIndex(c.parity);
    ComboStopBits->setCurrentIndex(c.stopBits);
    CommandOk = Button(this, QStringLiteral("CommandOk"), QStringLiteral("OK"), 120, 1680, 1300);
    auto* cancel = Button(this, QStringLiteral("CommandCancel"), QStringLiteral("Cancel"), 1560, 1680, 1300);
    auto* help = Button(this, QStringLiteral("CommandHelp"), QStringLiteral("Help"), 3000, 1680, 1200);
    UseButtons(CommandOk, cancel, help);
    connect(CommandOk, &QPushButton::clicked, this, &Rs232SetupWindow::CommandOk_Click);
    HoldControls(*this);
    if (owner)
        core::CentreWindow(*this, owner);
}

// Stores the settings in the record first and then sends them when online. It relies on an entry
// being selected in the baud rate list, because the index goes unchecked into the table.
void Rs232SetupWindow::CommandOk_Click() {
    const uint16_t divisor = core::kRs232BaudRates[size_t(ComboBaudrate->currentIndex())].divisor;
    const uint8_t format = FormatOfChoices(
        {ComboWordLength->currentIndex(), ComboParity->currentIndex(), ComboStopBits->currentIndex()});
    auto& ex = Live().tMcaStateZefEx;
    ex.nExtRs232Divisor = int16_t(divisor);
    ex.nExtRs232Format = format;
    // A refused call leaves the new values in the record and takes the program offline; this
    // dialog closes, while the main one stays open.
    if (Online() && devlink::QORN_SET_EXTENSION_RS232(int16_t(divisor), format) != 0)
        core::State().core.bMcaOnline = false;
    accept();
}

} // namespace extension_port
