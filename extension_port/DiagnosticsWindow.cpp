/*
 * Builds the modeless diagnostics window and keeps its labels in step with the device records held
 * in the program state. The constructor creates all frames and labels under fixed object names,
 * and the other methods reach the labels through L by those names. Form_Load must follow it: it
 * applies the layout from ChooseFrames, sets loaded_ and makes the first call of
 * UpdateDiagnostics, which refills the frames that are shown. Both return false when a pin-5
 * command has failed, because the program has then gone offline and the window should no longer be
 * used. TimerLock holds the pin-5 controls and value still after each switch of the unit.
 */
#include "extension_port/DiagnosticsWindow.h"
#include "extension_port/ExtPortWindows.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/TextHelpers.h"
#include "core/WindowHooks.h"
#include "extension_port/TwipLayout.h"
#include "platform/devlink/Devlink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTimer>

namespace extension_port {
namespace {

constexpr int kFrameWidth = 7212;
// Columns of a frame: caption, value and unit on the left and on the right.
constexpr int kCaptionLeft = 120, kValueLeft = 1680, kUnitLeft = 2760;
// The right half repeats the left half's spacing: the value starts 1560 twips after the caption
// and the unit 1080 after the value.
constexpr int kCaptionRight = 3600, kValueRight = 5160, kUnitRight = 6240;
// Leaves 80 twips between the value and its unit.
constexpr int kValueWidth = 1000;
// Up to the values' column: "Charging Current:" needs all of it under our fonts.
constexpr int kCaptionWidth = kValueLeft - kCaptionLeft;

const QColor kRed(255, 0, 0);
// A frame's caption takes room inside it here, so the window is laid out a quarter higher than its twips say.
constexpr double kTaller = 1.25;
// For vertical measures only; widths and horizontal positions keep their plain twips. A frame of
// 780 twips becomes 975.
int Taller(int twips) {
    return core::TwipsToPixels(twips * kTaller);
}

// Copies the records, so one refresh works with the same values from its first frame to its last.
// The voltageCurrentEx record comes from the core state, the others from the current spectrum.
DiagnosticsRecords LiveRecords() {
    const auto& st = core::State();
    const auto& s = st.main.tSpectrum;
    DiagnosticsRecords r;
    r.model = s.nMcaModel;
    r.state = s.tMcaState;
    r.power = s.tMcaPower;
    r.zef = s.tMcaStateZef;
    r.zefEx2 = s.tMcaStateZefEx2;
    r.voltageCurrentEx = st.core.tMcaVoltageCurrentEx;
    return r;
}

void SetColour(QLabel* label, bool red) {
    QPalette p = label->palette();
    // The normal colour is set explicitly as well, since a label keeps its red palette from an
    // earlier refresh until it is replaced.
    p.setColor(QPalette::WindowText, red ? kRed : QApplication::palette().color(QPalette::ButtonText));
    label->setPalette(p);
}

} // namespace

DiagnosticsWindow::DiagnosticsWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DiagnosticsWindow"));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing destroys the object, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    core::SetHelpContext(*this, kHelpContext);
    setFont(QFont(QStringLiteral("Arial"), 10));

    // The index is the frame number that ChooseFrames, bFrameShown and the object names use.
    const char* captions[9] = {"MCA-KIB",
                               "Preamplifier",
                               "High Voltage",
                               "Battery",
                               "Voltages",
                               "Discriminator",
                               "Temperature",
                               "Analog Voltages on SUB-D9",
                               "Detector Information"};
    // The same heights as in ChooseFrames, which computes the tops from its own copy; a change in
    // one array alone makes frames overlap or leaves gaps.
    const int heights[9] = {780, 900, 780, 780, 780, 780, 780, 780, 780};
    for (int n = 0; n < 9; ++n) {
        Frame[size_t(n)] = new QGroupBox(QString::fromLatin1(captions[n]), this);
        Frame[size_t(n)]->setObjectName(QStringLiteral("Frame(%1)").arg(n));
        // The frames start at the top edge. Form_Load moves those it shows; frame 0 keeps this
        // place.
        Place(Frame[size_t(n)], 120, 0, kFrameWidth, heights[n]);
    }
    // One line of a frame: a caption, an empty value label to be filled later, and a unit if it
    // has a name. The names given here are the keys for L.
    const auto row = [](QGroupBox* frame, int top, bool right, const QString& captionName,
                        const QString& caption, const QString& valueName, const QString& unitName = {},
                        const QString& unit = {}) {
        MakeLabel(frame, captionName, caption, right ? kCaptionRight : kCaptionLeft, top, kCaptionWidth);
        MakeLabel(frame, valueName, QString(), right ? kValueRight : kValueLeft, top, kValueWidth, true);
        if (!unitName.isEmpty())
            MakeLabel(frame, unitName, unit, right ? kUnitRight : kUnitLeft, top, 700);
    };
    QGroupBox* f = Frame[0];
    row(f, 360, false, QStringLiteral("Label(0)"), QStringLiteral("Firmware:"),
        QStringLiteral("LabelFirmware"));
    row(f, 360, true, QStringLiteral("Label(1)"), QStringLiteral("Hardware:"),
        QStringLiteral("LabelHardware"));
    row(f, 600, false, QStringLiteral("Label(2)"), QStringLiteral("Serial Number:"),
        QStringLiteral("LabelSerialNumber"));

    // Preamplifier: +12 V and +24 V in the first row, -12 V and -24 V in the second; each with a voltage
    // (hidden until the loading shows it) and a current.
    f = Frame[1];
    // The index runs +12 V, -12 V, +24 V, -24 V, unlike the order on screen. UpdateDiagnostics
    // relies on it for the currents, the voltages and the status bits.
    const struct {
        int caption, index, top;
        bool right;
        const char* text;
    } supplies[] = {{10, 0, 360, false, "+12V:"},
                    {12, 2, 360, true, "+24V:"},
                    {14, 1, 600, false, "-12V:"},
                    {16, 3, 600, true, "-24V:"}};
    for (const auto& s : supplies) {
        const int x = s.right ? kCaptionRight : kCaptionLeft;
        MakeLabel(f, QStringLiteral("Label(%1)").arg(s.caption), QString::fromLatin1(s.text), x, s.top, 600);
        MakeLabel(f, QStringLiteral("LabelPreampVoltage(%1)").arg(s.index), QString(), x + 600, s.top, 700,
                  true)
            ->hide();
        MakeLabel(f, QStringLiteral("LabelV(%1)").arg(s.index), QStringLiteral("V"), x + 1320, s.top, 240)
            ->hide();
        MakeLabel(f, QStringLiteral("LabelPreampCurrent(%1)").arg(s.index), QString(), x + 1560, s.top, 800,
                  true);
        MakeLabel(f, QStringLiteral("LabelmA(%1)").arg(s.index), QStringLiteral("mA"), x + 2400, s.top, 500);
    }
    f = Frame[2];
    row(f, 360, false, QStringLiteral("Label(18)"), QStringLiteral("Voltage:"),
        QStringLiteral("LabelHighVoltage(0)"), QStringLiteral("Label(19)"), QStringLiteral("V"));
    row(f, 360, true, QStringLiteral("Label(20)"), QStringLiteral("Current:"),
        QStringLiteral("LabelHighVoltage(1)"), QStringLiteral("Label(21)"), QStringLiteral("mA"));
    row(f, 600, false, QStringLiteral("LabelInhibitAndTemperature(0)"), QStringLiteral("Inhibit Signal:"),
        QStringLiteral("LabelInhibitAndTemperature(1)"));
    f = Frame[3];
    row(f, 360, false, QStringLiteral("Label(3)"), QStringLiteral("Voltage:"),
        QStringLiteral("LabelBattery(0)"), QStringLiteral("Label(4)"), QStringLiteral("V"));
    row(f, 360, true, QStringLiteral("Label(5)"), QStringLiteral("Current:"),
        QStringLiteral("LabelBattery(1)"), QStringLiteral("Label(6)"), QStringLiteral("mA"));
    row(f, 600, false, QStringLiteral("Label(7)"), QStringLiteral("Charging Current:"),
        QStringLiteral("LabelCharger"), QStringLiteral("Label(9)"), QStringLiteral("mA"));
    f = Frame[4];
    // Placed by hand, because caption and value are wider than the columns of row; the value ends
    // at 2040 + 1392 = 3432 twips.
    MakeLabel(f, QStringLiteral("LabelUsbDalv(0)"), QStringLiteral("USB input voltage:"), 240, 360, 1692);
    MakeLabel(f, QStringLiteral("LabelUsbDalv(1)"), QString(), 2040, 360, 1392, true);
    row(f, 600, false, QStringLiteral("Label(11)"), QStringLiteral("High voltage:"),
        QStringLiteral("LabelHvDalv"));
    f = Frame[5];
    row(f, 360, false, QStringLiteral("Label(23)"), QStringLiteral("Fast Threshold:"),
        QStringLiteral("LabelFastDiscr"));
    row(f, 360, true, QStringLiteral("Label(24)"), QStringLiteral("Slow Threshold:"),
        QStringLiteral("LabelSlowDiscr"));
    f = Frame[6];
    row(f, 360, false, QStringLiteral("Label(29)"), QStringLiteral("MCA:"), QStringLiteral("LabelTemp(0)"));
    row(f, 360, true, QStringLiteral("Label(28)"), QStringLiteral("Detector:"),
        QStringLiteral("LabelTemp(1)"));
    row(f, 720, false, QStringLiteral("Label(25)"), QStringLiteral("External (0x90):"),
        QStringLiteral("LabelTemp(2)"));
    row(f, 720, true, QStringLiteral("Label(26)"), QStringLiteral("External (0x96):"),
        QStringLiteral("LabelTemp(3)"));
    // The starting text matters for a KIB, whose refresh writes LabelTemp(1) alone: its MCA
    // temperature stays "n.a.".
    for (int i = 0; i < 4; ++i)
        L(QStringLiteral("LabelTemp(%1)").arg(i))->setText(QStringLiteral("n.a."));
    // The external sensors' row stays hidden until Form_Load finds that the layout has it.
    for (const char* name : {"Label(25)", "Label(26)", "LabelTemp(2)", "LabelTemp(3)"})
        L(QString::fromLatin1(name))->hide();
    f = Frame[7];
    row(f, 360, false, QStringLiteral("Label(22)"), QStringLiteral("Pin3:"),
        QStringLiteral("LabelAnalogVoltage(0)"), QStringLiteral("Label(8)"), QStringLiteral("V"));
    row(f, 600, false, QStringLiteral("Label(13)"), QStringLiteral("Pin5:"),
        QStringLiteral("LabelAnalogVoltage(1)"), QStringLiteral("LabelPin5Unit"), QStringLiteral("V"));
    for (int i = 0; i < 2; ++i) {
        OptionPin5Unit[size_t(i)] =
            new QRadioButton(i == 0 ? QStringLiteral("Voltage") : QStringLiteral("Resistance"), f);
        OptionPin5Unit[size_t(i)]->setObjectName(QStringLiteral("OptionPin5Unit(%1)").arg(i));
        Place(OptionPin5Unit[size_t(i)], kCaptionRight + i * 1500, 600, 1400, 255);
        // clicked comes from the user and not from setChecked, so a selection made by the program
        // sends no command by itself; SelectPin5Unit calls the handler for that. The result can be
        // dropped here, as the handler has already reported the failure.
        connect(OptionPin5Unit[size_t(i)], &QRadioButton::clicked, this,
                [this, i] { (void)OptionPin5Unit_Click(i); });
    }
    // Matches the unit "V" set above and sends nothing to the device. The two buttons share a
    // parent, so checking one clears the other.
    OptionPin5Unit[0]->setChecked(true);
    f = Frame[8];
    row(f, 360, false, QStringLiteral("LabelUsbDalv(3)"), QStringLiteral("Type:"),
        QStringLiteral("LabelDetectorType"));
    // Widened from 1000 to 3500 twips, since the text can be a name of 32 characters followed by
    // the material.
    L(QStringLiteral("LabelDetectorType"))
        ->setGeometry(
            L(QStringLiteral("LabelDetectorType"))->geometry().adjusted(0, 0, core::TwipsToPixels(2500), 0));
    L(QStringLiteral("LabelDetectorType"))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row(f, 600, false, QStringLiteral("Label(15)"), QStringLiteral("Serial Number:"),
        QStringLiteral("LabelDetectorSN"));

    // Has to come after the last control is made, since it stretches what it finds. Positions are
    // turned back from pixels to twips, scaled by 1.25 and lifted by 90: rows at 360 and 600 move
    // to 360 and 660, apart from pixel rounding. The controls keep their own heights.
    for (QGroupBox* frame : Frame) {
        frame->resize(frame->width(), Taller(frame->height() * core::kTwipsPerPixel));
        for (QWidget* child : frame->findChildren<QWidget*>())
            child->move(child->x(), Taller(child->y() * core::kTwipsPerPixel) - core::TwipsToPixels(90));
    }

    // The timer does no work when it runs out; it stops itself, and isActive() is the lock that
    // the pin-5 code asks.
    TimerLock = new QTimer(this);
    TimerLock->setObjectName(QStringLiteral("TimerLock"));
    TimerLock->setInterval(2000);
    connect(TimerLock, &QTimer::timeout, TimerLock, &QTimer::stop);
    TimerReleaseFocus = new QTimer(this);
    TimerReleaseFocus->setObjectName(QStringLiteral("TimerReleaseFocus"));
    TimerReleaseFocus->setInterval(1000);
    connect(TimerReleaseFocus, &QTimer::timeout, this, &DiagnosticsWindow::TimerReleaseFocus_Timer);
}

DiagnosticsWindow::~DiagnosticsWindow() {
    // An unloaded window goes later, perhaps after the next one has opened: the flag is that one's then.
    if (Diagnostics() == this)
        core::State().main.bDiagnosticsWindowShown = false;
}

// Returns null for a name no label has, and the callers use the result unchecked, so a name must
// be spelled exactly as in the constructor. The radio buttons are not labels and are not found
// here.
QLabel* DiagnosticsWindow::L(const QString& name) const {
    return findChild<QLabel*>(name);
}

// Must run once after construction, before the refreshes have any effect. On false the pin-5
// command has failed and the caller must leave the window alone.
bool DiagnosticsWindow::Form_Load() {
    bFrameShown.fill(false);
    setWindowTitle(QStringLiteral("Veltra for Inspectors - Diagnostics"));
    const DiagnosticsRecords r = LiveRecords();
    // Shown as a signed word, as ZefCaption compares it: 40000 appears as -25536.
    L(QStringLiteral("LabelSerialNumber"))->setText(BlankSigned(int16_t(r.state.nSerialNumber)));
    const bool zef = r.model == devlink::model::Zef;
    if (zef) {
        // An edition outside the table leaves the title from the constructor.
        if (const auto caption = ZefCaption(r.zef.nEdition, r.state.nSerialNumber))
            Frame[0]->setTitle(*caption);
        L(QStringLiteral("LabelHardware"))->setText(ZefVersionText(r.zef.nHardwareVersion));
        L(QStringLiteral("LabelFirmware"))->setText(ZefVersionText(r.zef.nFirmwareVersion));
    } else {
        L(QStringLiteral("LabelHardware"))->setText(KibVersionText(r.state.nHardwareVersion));
        L(QStringLiteral("LabelFirmware"))->setText(KibVersionText(r.state.nFirmwareVersion));
        // The thresholds are written here and not in UpdateDiagnostics, so they keep the values
        // from the time of loading. A ZEF has no discriminator frame.
        L(QStringLiteral("LabelFastDiscr"))->setText(QString::number(r.state.nFastDiscriminator));
        L(QStringLiteral("LabelSlowDiscr"))->setText(QString::number(r.state.nSlowDiscriminator));
    }
    const DiagnosticsLayout layout = ChooseFrames(r);
    bFrameShown = layout.frameShown;
    if (layout.preampVoltagesVisible)
        for (int i = 0; i < 4; ++i) {
            L(QStringLiteral("LabelPreampVoltage(%1)").arg(i))->show();
            L(QStringLiteral("LabelV(%1)").arg(i))->show();
        }
    // Index 2 and 3 are the two 24 V supplies. The number disappears and the unit's label carries
    // the "n.a.".
    if (layout.preamp24CurrentsHidden)
        for (int i : {2, 3}) {
            L(QStringLiteral("LabelPreampCurrent(%1)").arg(i))->hide();
            L(QStringLiteral("LabelmA(%1)").arg(i))->setText(QStringLiteral("n.a."));
        }
    if (layout.frame4CaptionCurrents)
        Frame[4]->setTitle(QStringLiteral("Voltages / Currents"));
    if (layout.frame4PowerSupply) {
        L(QStringLiteral("LabelUsbDalv(0)"))->setText(QStringLiteral("Power supply:"));
        QLabel* caption = L(QStringLiteral("LabelUsbDalv(0)"));
        QLabel* value = L(QStringLiteral("LabelUsbDalv(1)"));
        // The caption gives 300 twips to the value: the value now starts at 1740 instead of 2040
        // and still ends at 3432, so the longer text with voltage and current has room.
        caption->setGeometry(caption->x(), caption->y(), core::TwipsToPixels(1392), caption->height());
        value->setGeometry(core::TwipsToPixels(1740), value->y(), core::TwipsToPixels(1692), value->height());
    }
    // The detector's data comes from the setup and not from the live records, and it is read once,
    // at loading.
    if (zef && bFrameShown[8]) {
        const devlink::DetectorInfo& info = core::State().setup.tDetectorInfo;
        L(QStringLiteral("LabelDetectorType"))->setText(DetectorTypeText(info.byTypeName, info.nMaterial));
        L(QStringLiteral("LabelDetectorSN"))->setText(QString::number(info.nSerialNumber));
    }
    if (layout.externalTemperatures) {
        for (const char* name : {"Label(25)", "Label(26)", "LabelTemp(2)", "LabelTemp(3)"})
            L(QString::fromLatin1(name))->show();
        // 780 twips and the 360 that ChooseFrames added for this row; with another number the
        // frame would not fit the tops of those below it.
        Frame[6]->resize(Frame[6]->width(), Taller(1140));
    }
    for (int n = 1; n <= 8; ++n) {
        // The tops are stretched by the same factor as the frames' heights, which keeps the gaps
        // in proportion: 840 twips become 1050.
        if (bFrameShown[size_t(n)])
            Frame[size_t(n)]->move(Frame[size_t(n)]->x(), Taller(layout.top[size_t(n)]));
        Frame[size_t(n)]->setVisible(bFrameShown[size_t(n)]);
    }
    // The layout's height counts the title bar and border, but setFixedSize means the area inside
    // them, so both are taken off before stretching.
    setFixedSize(core::TwipsToPixels(7455), Taller(layout.height - core::kCaptionTwips - core::kBorderTwips));
    if (zef && bFrameShown[7]) {
        // The unit can be chosen only with a current source present and the inhibit input unused.
        // UpdateDiagnostics repeats this test at each refresh outside the lock.
        const bool enabled = r.power.nPin5CurrentSource != 0 && r.state.nHvInhibitMode == 0;
        OptionPin5Unit[0]->setEnabled(enabled);
        OptionPin5Unit[1]->setEnabled(enabled);
        // Voltage is checked already, so only resistance mode needs a switch. It sends the command
        // and starts the lock, and the first refresh below then leaves the "?" in place.
        if (r.power.nPin5Mode == 1 && !SelectPin5Unit(1))
            return false;
    }
    if (auto* owner = parentWidget())
        core::CentreWindow(*this, owner);
    // Set before the call, which does nothing while loaded_ is false.
    loaded_ = true;
    if (!UpdateDiagnostics())
        return false;
    if (auto* main = core::MainWindow())
        main->TakeFocus();
    // Comes last, so that a load ended by a failed command does not mark the window as shown.
    core::State().main.bDiagnosticsWindowShown = true;
    return true;
}

bool DiagnosticsWindow::SelectPin5Unit(int index) {
    // No command goes out for a unit that is selected already, which lets each refresh call this
    // without burdening the device.
    if (OptionPin5Unit[size_t(index)]->isChecked())
        return true;
    OptionPin5Unit[size_t(index)]->setChecked(true);
    return OptionPin5Unit_Click(index);
}

// Index 0 asks the device for voltage, 1 for resistance. After a failure it returns without
// touching the labels, since the call to QORNOffline may have unloaded the window.
bool DiagnosticsWindow::OptionPin5Unit_Click(int index) {
    if (devlink::QORN_SET_PIN5_CURRENT_SOURCE(uint8_t(index)) != 0) {
        QORNOffline();
        return false;
    }
    L(QStringLiteral("LabelPin5Unit"))->setText(index == 0 ? QStringLiteral("V") : QStringLiteral("Ohm"));
    // For two seconds the records may still hold the old mode and reading. Without the lock a
    // refresh in that time would see the old nPin5Mode, select the former unit again and send the
    // opposite command.
    TimerLock->start();
    L(QStringLiteral("LabelAnalogVoltage(1)"))->setText(QStringLiteral("?"));
    return true;
}

// Fills the labels of the shown frames from one copy of the records. Before loading is finished it
// returns true without doing anything, so a refresh that comes early counts as no failure.
bool DiagnosticsWindow::UpdateDiagnostics() {
    if (!loaded_)
        return true;
    const DiagnosticsRecords r = LiveRecords();
    const uint8_t flags = r.state.byStatusFlags;
    const bool zef = r.model == devlink::model::Zef;
    if (bFrameShown[1]) {
        const bool p = PreampFilled(r);
        const int32_t currents[4] = {r.power.lPreampCurrentP12, r.power.lPreampCurrentN12,
                                     r.power.lPreampCurrentP24, r.power.lPreampCurrentN24};
        for (int i = 0; i < 4; ++i) {
            QLabel* current = L(QStringLiteral("LabelPreampCurrent(%1)").arg(i));
            // The 12 V currents are written in each case, the 24 V ones only where PreampFilled
            // says the records carry them.
            if (i < 2 || p)
                current->setText(BlankSigned(currents[i]));
            // Bits 4 to 7 follow the index order: 0x40 is bit 6, so i = 2 and the +24 V current
            // turns red.
            SetColour(current, (flags >> (4 + i)) & 1);
        }
        // A byte in sixteenths of a volt reaches 15.94 V, enough for 12 V. The 24 V supplies are
        // therefore read in eighths: 192 is 12.00 V there and 24.00 V here. For a model whose
        // voltage labels are hidden the texts are set without being seen.
        if (p) {
            L(QStringLiteral("LabelPreampVoltage(0)"))
                ->setText(SupplyVoltageText('+', r.power.byPreampVoltageP12, 16));
            L(QStringLiteral("LabelPreampVoltage(1)"))
                ->setText(SupplyVoltageText('-', r.power.byPreampVoltageN12, 16));
            L(QStringLiteral("LabelPreampVoltage(2)"))
                ->setText(SupplyVoltageText('+', r.power.byPreampVoltageP24, 8));
            L(QStringLiteral("LabelPreampVoltage(3)"))
                ->setText(SupplyVoltageText('-', r.power.byPreampVoltageN24, 8));
        }
    }
    if (bFrameShown[2]) {
        L(QStringLiteral("LabelHighVoltage(0)"))->setText(BlankSigned(HighVoltageVolts(r.power.lHvMonitor)));
        QLabel* current = L(QStringLiteral("LabelHighVoltage(1)"));
        current->setText(BlankSigned(r.power.lHvCurrent));
        // The status bit colours the current, while the voltage beside it keeps its normal colour.
        SetColour(current, flags & devlink::status::HighVoltageMark);
        L(QStringLiteral("LabelInhibitAndTemperature(1)"))
            ->setText(InhibitText(r.state.nHvInhibitMode, r.state.nHvInhibitSignal));
    }
    if (bFrameShown[3]) {
        QLabel* volts = L(QStringLiteral("LabelBattery(0)"));
        volts->setText(MilliText(r.power.lBatteryVoltage));
        // Voltage and current have separate marks: PowerFail turns the voltage red, BatteryMark
        // the current.
        SetColour(volts, flags & devlink::status::PowerFail);
        QLabel* current = L(QStringLiteral("LabelBattery(1)"));
        current->setText(BlankSigned(r.power.lBatteryCurrent));
        SetColour(current, flags & devlink::status::BatteryMark);
        L(QStringLiteral("LabelCharger"))->setText(BlankSigned(r.power.lChargeCurrent));
    }
    if (bFrameShown[4]) {
        const PowerModuleTexts t = PowerModuleLine(r);
        L(QStringLiteral("LabelUsbDalv(1)"))->setText(t.supply);
        L(QStringLiteral("LabelHvDalv"))->setText(t.highVoltage);
    }
    // Outlives the block of frame 7 because the temperature frame reads it, so frame 7 has to be
    // handled before frame 6. It stays empty with frame 7 hidden, in voltage mode and during the
    // lock.
    std::optional<double> resistance;
    if (bFrameShown[7]) {
        // During the lock neither the buttons nor the pin-5 value are touched; pin 3 goes on being
        // refreshed.
        if (!TimerLock->isActive()) {
            const bool enabled = r.power.nPin5CurrentSource != 0 && r.state.nHvInhibitMode == 0;
            OptionPin5Unit[0]->setEnabled(enabled);
            OptionPin5Unit[1]->setEnabled(enabled);
            // A failed command has taken the program offline and unloaded this window.
            if (!SelectPin5Unit(r.power.nPin5Mode == 0 ? 0 : 1))
                return false;
        }
        const double s3 = PinScale(r.power.nPin3Scale, r.zef.nFirmwareVersion);
        const double s5 = PinScale(r.power.nPin5Scale, r.zef.nFirmwareVersion);
        const double v3 = PinVolts(r.power.nPin3Reading, r.power.byPin3Offset, r.power.byPin3Gain, s3);
        L(QStringLiteral("LabelAnalogVoltage(0)"))
            ->setText(core::FormatWithPoint(v3, QStringLiteral("0.0000")));
        // Asked again because SelectPin5Unit may have started the lock a few lines above. The
        // reading then still belongs to the former mode, and the "?" has to stay.
        if (!TimerLock->isActive()) {
            const double v5 = PinVolts(r.power.nPin5Reading, r.power.byPin5Offset, r.power.byPin5Gain, s5);
            QLabel* pin5 = L(QStringLiteral("LabelAnalogVoltage(1)"));
            if (r.power.nPin5Mode == 0) {
                pin5->setText(core::FormatWithPoint(v5, QStringLiteral("0.0000")));
            } else {
                // Read as unsigned, so a source value from 32768 up does not turn negative.
                resistance =
                    Pin5Resistance(uint16_t(r.power.nPin5CurrentSource), r.power.nPin5InputResistance, v5);
                pin5->setText(ResistanceText(resistance));
            }
        }
    }
    if (bFrameShown[6]) {
        if (zef) {
            // The detector's own reading comes first. If it was not measured, the resistance on
            // pin 5 is taken as the thermistor; without one, the 0 passed on gives "n.a.".
            L(QStringLiteral("LabelTemp(0)"))->setText(Temperature128Text(r.zef.nMcaTemperature));
            L(QStringLiteral("LabelTemp(1)"))
                ->setText(r.zef.nDetectorTemperature != devlink::kTemperatureNotMeasured
                              ? Temperature128Text(r.zef.nDetectorTemperature)
                              : ThermistorText(resistance.value_or(0)));
            // The same two bits for which ChooseFrames shows the second row.
            if (uint32_t(r.zef.lFeatureFlags) & (devlink::feature::Bit26 | devlink::feature::Bit27)) {
                L(QStringLiteral("LabelTemp(2)"))
                    ->setText(Temperature128Text(r.zefEx2.nExternalTemperature1));
                L(QStringLiteral("LabelTemp(3)"))
                    ->setText(Temperature128Text(r.zefEx2.nExternalTemperature2));
            }
        } else {
            L(QStringLiteral("LabelTemp(1)"))
                ->setText(KibTemperatureText(r.voltageCurrentEx.lDetectorTemperature));
        }
    }
    update();
    return true;
}

// Hides the window and clears the flag at once but leaves the deletion to the event loop, because
// the call can come from inside one of this window's own methods, which must still be able to
// return.
void DiagnosticsWindow::Unload() {
    hide();
    core::State().main.bDiagnosticsWindowShown = false;
    deleteLater();
}

// The main window takes the program offline; without one, nothing happens here.
void DiagnosticsWindow::QORNOffline() {
    if (auto* main = core::MainWindow())
        main->QORNOffline();
}

// The test ChooseFrames uses for analogInputs. It does not ask for the power module, so the delay
// can apply even where frame 7 is hidden.
bool DiagnosticsWindow::DelaysFocus() const {
    const auto& s = core::State().main.tSpectrum;
    return s.nMcaModel == devlink::model::Zef &&
           ((uint32_t(s.tMcaStateZef.lFeatureFlags) & devlink::feature::PinVoltageMetering) ||
            (uint32_t(s.tMcaStateZefEx2.lFeatureFlags2) & devlink::feature2::PinVoltageMetering));
}

bool DiagnosticsWindow::event(QEvent* e) {
    // Activations during loading are ignored; Form_Load hands over the focus itself at its end.
    if (e->type() == QEvent::WindowActivate && loaded_) {
        // The keys stay with the main window; where the pin-5 unit can be chosen, after a second.
        if (DelaysFocus())
            TimerReleaseFocus->start();
        else if (auto* main = core::MainWindow())
            main->TakeFocus();
    }
    return QDialog::event(e);
}

void DiagnosticsWindow::TimerReleaseFocus_Timer() {
    // Stopped first, so that one activation leads to one handover.
    TimerReleaseFocus->stop();
    // activeWindow() is null while another program is in front, and a different window of this
    // program has another name. In both cases the focus is left where the user put it.
    if (QWidget* active = QApplication::activeWindow(); active && active->objectName() == objectName())
        if (auto* main = core::MainWindow())
            main->TakeFocus();
}

void DiagnosticsWindow::closeEvent(QCloseEvent* e) {
    // Cleared here because the destructor may run later and by then leaves the flag to a newer
    // window.
    core::State().main.bDiagnosticsWindowShown = false;
    QDialog::closeEvent(e);
}

// The keys belong to the main window.
void DiagnosticsWindow::keyPressEvent(QKeyEvent* e) {
    // QDialog's own handler is not called, so Escape does not reach its built-in rejection from
    // here.
    ForwardKey(*e);
}

void DiagnosticsWindow::keyReleaseEvent(QKeyEvent* e) {
    // Releases are forwarded as well as presses, so the receiver gets both halves of a keystroke.
    ForwardKey(*e);
}

// A modeless window ends by closing, so that it goes with its flag.
void DiagnosticsWindow::reject() {
    close();
}

} // namespace extension_port
