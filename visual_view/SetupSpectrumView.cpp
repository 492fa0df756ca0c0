/*
 * Builds and runs the dialog shared by several spectrum views: a diagram with scales, a cursor
 * readout and twelve function keys. Key and mouse events enter through eventFilter; keys go on to
 * Form_KeyDown, which runs a function key, a step or the cursor editor. The visible range, scale
 * and cursor are kept in the program state, shared with the derived windows. Counts become the
 * column graph nGraph, which RefreshDiagram draws in full and DrawNewSpectrumPoints updates, while
 * labels and ticks are rewritten by separate calls. Derived windows add keys, readouts and a band
 * through virtual methods.
 */
#include "visual_view/SetupSpectrumView.h"

#include "core/DeviceLink.h"
#include "core/EnergyCalibration.h"
#include "core/HighVoltageQuestion.h"
#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/SpectrumReset.h"
#include "core/TextHelpers.h"
#include "core/UiSeams.h"
#include "core/WindowHooks.h"
#include "display/BufferedCanvas.h"
#include "display/Palette.h"
#include "display/ViewArithmetic.h"
#include "keyboard/FunctionKeys.h"
#include "keyboard/KeyEvents.h"
#include "platform/devlink/Devlink.h"
#include "platform/qornfncs/QornFncs.h"
#include "visual_view/ViewCursorEditor.h"
#include "visual_view/ViewStepButtons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace visual_view {

namespace {

constexpr int kClientWidth = 613;
// The key buttons end at 313 + 25: one row below the design's 337, which would cut their lower edge.
constexpr int kClientHeight = 338;
constexpr int kDisplayHeight = 290;
constexpr int kPollMs = 2000;

core::ProgramState& S() {
    return core::State();
}
bool Zef() {
    return S().main.tSpectrum.nMcaModel == devlink::model::Zef;
}

// The program keeps its colours in BGR order and Qt expects RGB; without the conversion red and
// blue would change places.
QColor Bgr(int32_t bgr) {
    return QColor::fromRgb(display::BgrToRgb(bgr));
}

void SetTextColor(QLabel* label, const QColor& color) {
    // Works on a copy of the label's palette, so its other colour roles stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont FontOf(const char* family, double points, double factor, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points * factor);
    font.setBold(bold);
    return font;
}

// One function-local variable serves both the getter and the setter below. While it is empty, the
// application's real arguments count; setting std::nullopt returns to them.
std::optional<QStringList>& CommandLineOverride() {
    static std::optional<QStringList> arguments;
    return arguments;
}

} // namespace

QStringList LayoutCommandLine() {
    return CommandLineOverride() ? *CommandLineOverride() : QCoreApplication::arguments();
}

void OverrideLayoutCommandLine(std::optional<QStringList> arguments) {
    CommandLineOverride() = std::move(arguments);
}

// The display area paints the scale tick marks; the labels and the diagram paint themselves.
class SpectrumDisplayArea : public QWidget {
public:
    // Filling the background before paintEvent wipes the old ticks, so a new list of ticks needs
    // no erasing.
    explicit SpectrumDisplayArea(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

    // Tick positions in pixels of this widget, replaced as a whole by MarkYScale and MarkXScale.
    std::vector<int> yTicks;
    std::vector<int> xTicks;
    QColor scaleColor;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(scaleColor, 2, Qt::SolidLine, Qt::FlatCap));
        for (const int y : yTicks) {
            painter.drawLine(85, y, 90, y);
        }
        // The two end marks are fixed and 5 pixels long; the ticks between them are 3 pixels long.
        painter.drawLine(91, 207, 91, 212);
        painter.drawLine(603, 207, 603, 212);
        for (const int x : xTicks) {
            painter.drawLine(x, 207, x, 210);
        }
    }
};

SetupSpectrumView::SetupSpectrumView(ViewKind kind, QWidget* parent)
    : QDialog(parent), kind_(kind), cursorEditor_(std::make_unique<ViewCursorEditor>(*this)) {
    // Indexed by the number of the view kind, as is the table in HelpContext. A new kind needs an
    // entry at the same place in both, or the lookup reads past the end.
    static const char* const kNames[] = {"VisualAmplifierWindow", "VisualThresholdWindow",
                                         "DiscriminatorWindow",   "AutomaticPzcWindow",
                                         "VisualEcalWindow",      "VisualStabWindow"};
    setObjectName(QString::fromLatin1(kNames[static_cast<int>(kind)]));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    BuildControls();
}

SetupSpectrumView::~SetupSpectrumView() {
    // A transfer that fails returns with the busy pointer still set; closing the window resets it.
    core::SetBusyPointer(false);
}

void SetupSpectrumView::BuildControls() {
    SpectrumDisplay = new SpectrumDisplayArea(this);
    SpectrumDisplay->setObjectName(QStringLiteral("SpectrumDisplay"));
    // The frame is created before the diagram because later siblings lie on top: the other way
    // round the frame would cover the edge of the picture.
    DiagramFrame = new QFrame(SpectrumDisplay);
    DiagramFrame->setObjectName(QStringLiteral("DiagramFrame"));
    Diagram = new display::BufferedCanvas(SpectrumDisplay);
    Diagram->setObjectName(QStringLiteral("Diagram"));
    // With tracking on, Qt reports mouse moves even while no button is held.
    Diagram->setMouseTracking(true);
    Diagram->setFocusPolicy(Qt::StrongFocus);
    Diagram->installEventFilter(this);
    for (size_t i = 0; i < LabelXScale.size(); ++i) {
        LabelXScale[i] = new QLabel(SpectrumDisplay);
        LabelXScale[i]->setObjectName(QStringLiteral("LabelXScale%1").arg(i));
        LabelXScale[i]->setAlignment((i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
    }
    for (size_t i = 0; i < LabelYScale.size(); ++i) {
        LabelYScale[i] = new QLabel(SpectrumDisplay);
        LabelYScale[i]->setObjectName(QStringLiteral("LabelYScale%1").arg(i));
        LabelYScale[i]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        LabelYScale[i]->hide();
    }
    for (size_t i = 0; i < LabelCursor.size(); ++i) {
        LabelCursor[i] = new QLabel(SpectrumDisplay);
        LabelCursor[i]->setObjectName(QStringLiteral("LabelCursor%1").arg(i));
        LabelCursor[i]->setAlignment(kReadoutAlignment);
    }
    // These kinds place the value directly behind the caption in InitWindowLayout, so the caption
    // brings its own trailing space. The others have a fixed column for the value.
    const bool spaced =
        kind_ == ViewKind::Threshold || kind_ == ViewKind::Discriminator || kind_ == ViewKind::Calibration;
    LabelCursor[0]->setText(spaced ? QStringLiteral("Cursor = ") : QStringLiteral("Cursor ="));
    for (size_t i = 0; i < CommandFunctionButton.size(); ++i) {
        LabelFunctionButtons[i] = new QLabel(this);
        LabelFunctionButtons[i]->setObjectName(QStringLiteral("LabelFunctionButtons%1").arg(i));
        LabelFunctionButtons[i]->setAlignment(Qt::AlignCenter);
        SetTextColor(LabelFunctionButtons[i], Qt::black);
        CommandFunctionButton[i] = new QPushButton(QStringLiteral("F%1").arg(i + 1), this);
        CommandFunctionButton[i]->setObjectName(QStringLiteral("CommandFunctionButton%1").arg(i));
        // Push buttons in a QDialog are auto-default, which would let Enter click one of them.
        CommandFunctionButton[i]->setAutoDefault(false);
        CommandFunctionButton[i]->setDefault(false);
        // The index is captured by value, since the loop variable is gone when the click arrives.
        connect(CommandFunctionButton[i], &QPushButton::clicked, this,
                [this, i] { CommandFunctionButton_Click(static_cast<int>(i)); });
    }
    PictureTip = new QFrame(SpectrumDisplay);
    PictureTip->setObjectName(QStringLiteral("PictureTip"));
    // The tip box is a raised panel in the desktop's dialog colours, not part of the black display area.
    PictureTip->setAutoFillBackground(true);
    QPalette tipColors = PictureTip->palette();
    tipColors.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    tipColors.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    PictureTip->setPalette(tipColors);
    PictureTip->hide();
    PictureHand = new QLabel(PictureTip);
    PictureHand->setObjectName(QStringLiteral("PictureHand"));
    LabelTip = new QLabel(PictureTip);
    LabelTip->setObjectName(QStringLiteral("LabelTip"));
    for (size_t i = 0; i < LineFrame.size(); ++i) {
        LineFrame[i] = new QFrame(PictureTip);
        LineFrame[i]->setObjectName(QStringLiteral("LineFrame%1").arg(i));
        LineFrame[i]->setAutoFillBackground(true);
        QPalette palette = LineFrame[i]->palette();
        // The first two lines are the top and left edges, the other two the bottom and right ones.
        // Light above and grey below make the box look raised.
        palette.setColor(QPalette::Window, i < 2 ? QColor(Qt::white) : QColor(128, 128, 128));
        LineFrame[i]->setPalette(palette);
    }

    if (!MemoryOnly()) {
        TimerComm = new QTimer(this);
        TimerComm->setObjectName(QStringLiteral("TimerComm"));
        // The interval is set here but the timer is not started. A window that works from memory
        // gets no polling timer, so code that uses it has to respect MemoryOnly.
        TimerComm->setInterval(kPollMs);
        connect(TimerComm, &QTimer::timeout, this, &SetupSpectrumView::TimerComm_Timer);
    }
    if (kind_ != ViewKind::Discriminator && !MemoryOnly()) {
        TimerUnload = new QTimer(this);
        // As a single shot of 1 ms it runs its slot from the event loop, after the code that
        // started it has returned.
        TimerUnload->setObjectName(QStringLiteral("TimerUnload"));
        TimerUnload->setInterval(1);
        TimerUnload->setSingleShot(true);
        connect(TimerUnload, &QTimer::timeout, this, &SetupSpectrumView::TimerUnload_Timer);
    }
    // The window previews every key before the control that has the focus.
    installEventFilter(this);
    // findChildren searches recursively, so widgets inside the display area and the tip box are
    // covered too.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void SetupSpectrumView::SetReadoutColor(QLabel* label, const QColor& color) {
    SetTextColor(label, color);
}

bool SetupSpectrumView::ZefModel() {
    return Zef();
}

// ---- Identity and the key bar

QString SetupSpectrumView::Caption() const {
    switch (kind_) {
    case ViewKind::Amplifier:
        return QStringLiteral("Visual amplifier adjustment");
    case ViewKind::Threshold:
        return QStringLiteral("Visual threshold adjustment");
    case ViewKind::Discriminator:
        return QStringLiteral("Visual LLD/ULD adjustment");
    case ViewKind::Calibration:
        return QStringLiteral("Graphical energy calibration");
    default:
        return QStringLiteral("Automatic PZC by peak shape");
    }
}

int SetupSpectrumView::HelpContext() const {
    static const int kContexts[] = {1003, 1001, 1002, 1004, 1730, 1162};
    return kContexts[static_cast<int>(kind_)];
}

QString SetupSpectrumView::KeyLabel(int index) const {
    // The texts shared by the views. Indices 1 to 4 and 9 come back empty here; a derived window
    // supplies its own and falls back to this method for the rest.
    switch (index) {
    case 0:
        return QStringLiteral("Help");
    case 5:
        return QStringLiteral("VFS");
    case 6:
        return QStringLiteral("Exp");
    case 7:
        return QStringLiteral("Unex");
    case 8:
        return F9Label(S().visual.bVisualEnergyAxis);
    case 10:
        return QStringLiteral("Ok");
    case 11:
        return QStringLiteral("Esc");
    default:
        return QString();
    }
}

int32_t SetupSpectrumView::BaseKeyBits() const {
    // The keys that do not depend on the view. SetFunctionKeyBar adds the zoom keys and F9, which
    // do.
    return fkey::F1 | fkey::F6 | fkey::F11 | fkey::F12;
}

int32_t SetupSpectrumView::F9Bits() const {
    // Flags set from outside decide alone. Otherwise F9 needs a slope other than 0, because with a
    // slope of 0 an energy cannot be turned back into a channel.
    if (energyChannelFlags) {
        return *energyChannelFlags & fkey::F9;
    }
    return S().main.tSpectrum.fECalActSlope != 0 ? fkey::F9 : 0;
}

bool SetupSpectrumView::AcceptsKey(int16_t, int16_t) const {
    return true;
}

void SetupSpectrumView::SetFunctionKeyBar() {
    const VisualVars& v = S().visual;
    // Bit i belongs to button i, so F1 is bit 0 and F12 is bit 11. The enabled state set here also
    // governs the keyboard, as Form_KeyDown asks the button before it runs a key.
    int32_t mask = BaseKeyBits();
    if (ViewKeysInBar()) {
        mask |= ZoomBits(v.nVisualChannels, v.fVisualChannelsPerColumn) | F9Bits();
    }
    for (size_t i = 0; i < CommandFunctionButton.size(); ++i) {
        const bool on = (mask & (1 << i)) != 0;
        CommandFunctionButton[i]->setEnabled(on);
        LabelFunctionButtons[i]->setVisible(on);
    }
}

// ---- Layout and look

void SetupSpectrumView::InitWindowLayout() {
    // A divisor of 9 instead of 12 enlarges the scaled texts by a third.
    scaleDivisor_ = ScaleUpRequested(LayoutCommandLine()) ? 9 : 12;
    // Twips per pixel: 1440 / 96 = 15 at 96 dpi and 12 at 120 dpi. The key factor is then 1.25 or
    // 1, so a 9.75 point font comes out at 16.25 pixels both times and fits the layout, which is
    // fixed in pixels.
    const double tpp = 1440.0 / std::max(1, logicalDpiX());
    const double keyFactor = tpp / 12;
    const double scaleFactor = tpp / scaleDivisor_;
    setFixedSize(kClientWidth, kClientHeight);
    // The size is fixed first, because centring needs the final frame size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - frameGeometry().width()) / 2, (area.height() - frameGeometry().height()) / 2);
    }
    SpectrumDisplay->setGeometry(0, 0, kClientWidth, kDisplayHeight);
    for (size_t i = 0; i < CommandFunctionButton.size(); ++i) {
        // Spreads the twelve keys over the width: key 1 starts at 51.08, rounded to 51, and key 11
        // at 561.9, rounded to 562, so the last one ends at 562 + 51 = 613, the client width.
        const int x = core::RoundToInt32(static_cast<double>(i) * kClientWidth / 12);
        LabelFunctionButtons[i]->setGeometry(x, 290, 51, 21);
        LabelFunctionButtons[i]->setFont(FontOf("Arial", 9.75, keyFactor, true));
        CommandFunctionButton[i]->setGeometry(x, 313, 51, 25);
        CommandFunctionButton[i]->setFont(FontOf("Arial", 9.75, keyFactor, false));
    }
    DiagramFrame->setGeometry(90, 5, 515, 203);
    Diagram->setGeometry(91, 6, kViewColumns, kViewHeight);
    const int scaleHeight = scaleDivisor_ == 9 ? 28 : 21;
    const QFont scaleFont = FontOf("Courier New", 7.5, scaleFactor, true);
    LabelXScale[0]->setGeometry(87, 212, 101, scaleHeight);
    LabelXScale[1]->setGeometry(507, 212, 101, scaleHeight);
    for (QLabel* label : LabelXScale) {
        label->setFont(scaleFont);
    }
    for (QLabel* label : LabelYScale) {
        // The height on the screen is kept, because InscribeYScale moves these labels to their
        // values.
        label->setGeometry(0, label->y(), 81, scaleHeight);
        label->setFont(scaleFont);
    }

    // The cursor readout: fixed in the amplifier and pole-zero windows, following "-scale_up" in the
    // threshold and LLD/ULD windows.
    const bool scaled =
        kind_ == ViewKind::Threshold || kind_ == ViewKind::Discriminator || kind_ == ViewKind::Calibration;
    const double readoutFactor = scaled ? scaleFactor : keyFactor;
    const QFont readoutFont = FontOf("Arial", 9.75, readoutFactor, true);
    for (QLabel* label : LabelCursor) {
        label->setFont(readoutFont);
    }
    if (scaled) {
        // With a divisor of 9 the value box grows from 111 x 21 to 148 x 28. It starts where the
        // caption ends, so the caption must be sized first.
        const double grow = 12.0 / scaleDivisor_;
        LabelCursor[0]->move(10, 260);
        LabelCursor[0]->adjustSize();
        LabelCursor[1]->setGeometry(10 + LabelCursor[0]->width(), 260, core::RoundToInt32(111 * grow),
                                    core::RoundToInt32(21 * grow));
    } else {
        const int y = kind_ == ViewKind::AutomaticPzc ? 240 : 260;
        LabelCursor[0]->setGeometry(10, y, 81, 21);
        LabelCursor[1]->setGeometry(90, y, 111, 21);
    }
    LayoutReadouts(readoutFactor);
    // The readouts of the carrying window came after the view's controls: they preview keys too.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Removing the filter first leaves one registration per child, however often the layout
        // runs.
        child->removeEventFilter(this);
        child->installEventFilter(this);
    }
}

// Sets the colours for both looks, not just the grey one: black on white in grey, white on black
// in colour. The converted colours are cached in colors_, so a change in the display settings
// shows after another call.
void SetupSpectrumView::MakeGrey() {
    const display::DisplayVars& d = S().display;
    greyLook_ = !display::IsColorLook(d);
    colors_.graph = display::BgrToRgb(d.lGraphColor[0]);
    colors_.roi = display::BgrToRgb(d.lRoiColor[0]);
    colors_.cursor = display::BgrToRgb(d.lCursorColor);
    colors_.band = display::BgrToRgb(d.lBandColor);
    const int32_t back = greyLook_ ? display::kBgrWhite : display::kBgrBlack;
    const int32_t fore = greyLook_ ? display::kBgrBlack : display::kBgrWhite;
    colors_.back = display::BgrToRgb(back);
    Diagram->SetBackColor(colors_.back);
    QPalette palette = SpectrumDisplay->palette();
    palette.setColor(QPalette::Window, Bgr(back));
    SpectrumDisplay->setPalette(palette);
    SpectrumDisplay->scaleColor = Bgr(d.lScaleColor);
    // The selector matches the object name given in BuildControls; if one of the two is renamed
    // alone, the border disappears.
    DiagramFrame->setStyleSheet(
        QStringLiteral("QFrame#DiagramFrame { border: 2px solid %1; }").arg(Bgr(fore).name()));
    for (QLabel* label : LabelYScale) {
        SetTextColor(label, Bgr(fore));
    }
    for (QLabel* label : LabelXScale) {
        SetTextColor(label, Bgr(fore));
    }
    for (QLabel* label : LabelCursor) {
        SetTextColor(label, greyLook_ ? QColor(Qt::black) : QColor(Qt::cyan));
    }
    // In the colour look the readouts keep the colours they already have.
    if (greyLook_) {
        MakeReadoutsGrey();
    }
}

void SetupSpectrumView::LabelTip_Change() {
    // The measures below are twips. At 96 dpi one pixel is 15 twips: the hand starts at 240 / 15 =
    // 16 and is 32 wide, the text starts at 56, and the box is 88 pixels wider than the text but
    // at least 137.
    const double tpp = 1440.0 / std::max(1, logicalDpiX());
    LabelTip->adjustSize();
    const auto px = [&](double twips) { return core::RoundToInt32(twips / tpp); };
    const int width = std::max(LabelTip->width() + px(1320), px(2052));
    const int height = std::max(LabelTip->height() + px(500), px(700));
    // The box is centred in the client area although its parent is the display area; both start at
    // 0, 0, so the coordinates agree.
    PictureTip->setGeometry((kClientWidth - width) / 2, (kClientHeight - height) / 2, width, height);
    PictureHand->setGeometry(px(240), (height - px(480)) / 2, px(480), px(480));
    LabelTip->move(px(840), (height - LabelTip->height()) / 2);
    LineFrame[0]->setGeometry(0, 0, width, 1);
    LineFrame[1]->setGeometry(0, 0, 1, height);
    LineFrame[2]->setGeometry(1, height - 2, width - 1, 1);
    LineFrame[3]->setGeometry(width - 2, 1, 1, height - 1);
}

void SetupSpectrumView::ShowTip(const QString& text) {
    LabelTip->setText(text);
    LabelTip_Change();
    PictureTip->show();
    // Readouts that a derived window created later would otherwise lie above the box.
    PictureTip->raise();
}

void SetupSpectrumView::HideTip() {
    if (PictureTip->isVisible()) {
        PictureTip->hide();
    }
}

// ---- Organizing and the scales

void SetupSpectrumView::ConvertFromMemory() {
    // Fills nGraph from the stored spectrum, starting at the first visible channel. The full scale
    // can differ afterwards, so the Y labels and ticks have to be written after this step.
    VisualVars& v = S().visual;
    const auto row = S().main.tSpectrum.lData[core::row::Mca];
    qornfncs::SpecToGraph(row, nGraph, v.lVisualScaleOffset, v.lVisualFullScale, v.nVisualScaleMode,
                          v.nVisualFirstChannel, v.fVisualChannelsPerColumn);
}

void SetupSpectrumView::ConvertLivePoints() {
    VisualVars& v = S().visual;
    // The live points already start at the left edge of the view, hence channel 0 instead of the
    // first visible channel, and a factor of their own.
    qornfncs::SpecToGraph(lPointCounts, nGraph, v.lVisualScaleOffset, v.lVisualFullScale, v.nVisualScaleMode,
                          0, LivePointsFactor(v.fVisualChannelsPerColumn));
}

bool SetupSpectrumView::LiveGraph() const {
    // While this holds, the picture comes from points read from the analyser; a window that works
    // from memory does not use them even during an acquisition.
    return !MemoryOnly() && S().main.bAcquiring;
}

void SetupSpectrumView::ConvertShownGraph() {
    if (LiveGraph()) {
        ConvertLivePoints();
    } else {
        ConvertFromMemory();
    }
}

void SetupSpectrumView::OrganizeSpectrumDisplay() {
    // The conversion comes before the ticks and labels because they use the full scale it leaves
    // behind.
    ConvertFromMemory();
    setWindowTitle(Caption());
    for (size_t i = 0; i < LabelFunctionButtons.size(); ++i) {
        LabelFunctionButtons[i]->setText(KeyLabel(static_cast<int>(i)));
    }
    MarkYScale(0);
    MarkXScale(0);
    RefreshDiagram();
    InscribeYScale();
    InscribeXScale();
    // Both branches run the same three steps in a different order, so a step added to one belongs
    // in the other as well.
    if (kind_ == ViewKind::Amplifier) {
        SetFunctionKeyBar();
        UpdateOwnLabels();
        UpdateCursorInfo();
    } else {
        UpdateCursorInfo();
        UpdateOwnLabels();
        SetFunctionKeyBar();
    }
}

void SetupSpectrumView::InscribeXScale() {
    const VisualVars& v = S().visual;
    // The axis carries the conversion in both directions, so the rules for the labels can work in
    // keV and still find the channel. MarkXScale builds the same axis; the two must stay alike or
    // the ticks would not fit the numbers.
    XAxis axis{v.nVisualFirstChannel,
               v.nVisualLastChannel,
               v.fVisualChannelsPerColumn,
               EnergyAxisShown(),
               [](double c) { return static_cast<double>(core::ChannelToEnergy(static_cast<float>(c))); },
               [](double e) { return static_cast<double>(core::EnergyToChannel(static_cast<float>(e))); }};
    const auto texts = XLabelsOf(axis);
    LabelXScale[0]->setText(texts[0]);
    LabelXScale[1]->setText(texts[1]);
    // A label too narrow for a long energy in the larger font grows away from its end of the axis.
    const int left = 87;
    const int right = 507 + 101;
    for (QLabel* label : LabelXScale) {
        // The right label keeps its right edge at 507 + 101 = 608: a text 130 pixels wide starts
        // at 478.
        const int width = std::max(101, label->fontMetrics().size(Qt::TextSingleLine, label->text()).width());
        label->setGeometry(label == LabelXScale[0] ? left : right - width, 212, width, label->height());
    }
}

void SetupSpectrumView::InscribeYScale() {
    const VisualVars& v = S().visual;
    const auto labels = YLabelsOf(v.nVisualScaleMode, v.lVisualFullScale);
    // Without a label set for this mode and scale the present labels stay as they are.
    if (!labels) {
        return;
    }
    for (size_t i = 0; i < LabelYScale.size(); ++i) {
        QLabel* label = LabelYScale[i];
        const display::YLabel& y = (*labels)[i];
        // Hidden first, so a label that is not shown at the new scale does not linger. Without a
        // new caption it keeps its former text.
        label->hide();
        if (y.caption) {
            label->setText(*y.caption);
        }
        if (y.shown) {
            label->move(0, y.top);
            label->show();
        }
    }
}

// The argument has no effect: callers pass 0 or 1 and get the same result.
void SetupSpectrumView::MarkYScale(int16_t) {
    const VisualVars& v = S().visual;
    // The strip is painted anew from the ticks in force, whether or not it was cleared first.
    SpectrumDisplay->yTicks = YTicksOf(v.nVisualScaleMode, v.lVisualFullScale);
    SpectrumDisplay->update();
}

void SetupSpectrumView::MarkXScale(int16_t) {
    const VisualVars& v = S().visual;
    XAxis axis{v.nVisualFirstChannel,
               v.nVisualLastChannel,
               v.fVisualChannelsPerColumn,
               EnergyAxisShown(),
               [](double c) { return static_cast<double>(core::ChannelToEnergy(static_cast<float>(c))); },
               [](double e) { return static_cast<double>(core::EnergyToChannel(static_cast<float>(e))); }};
    // As with the Y ticks, the list is replaced and the area repainted later by update, not within
    // this call.
    SpectrumDisplay->xTicks = XTicksOf(axis);
    SpectrumDisplay->update();
}

bool SetupSpectrumView::EnergyAxisShown() const {
    return S().visual.bVisualEnergyAxis;
}

void SetupSpectrumView::UpdateCursorInfo() {
    const VisualVars& v = S().visual;
    // The cursor is rounded to a whole channel before the axis is considered, so the energy shown
    // is that of the channel and not of a position between two.
    const int16_t c = RoundedCursorChannel(v);
    if (EnergyAxisShown()) {
        LabelCursor[1]->setText(
            core::FormatWithPoint(static_cast<double>(core::ChannelToEnergy(c)), QStringLiteral("0.00")) +
            QStringLiteral(" keV"));
    } else {
        LabelCursor[1]->setText(QString::number(c));
    }
}

// ---- Drawing

ViewScene SetupSpectrumView::Scene() const {
    const VisualVars& v = S().visual;
    ViewScene scene;
    // A pointer and not a copy: the scene is meant for immediate drawing and follows later changes
    // of nGraph.
    scene.graph = &nGraph;
    scene.graphType = S().display.lGraphType;
    // The clamps keep the painter within the graph and the ROI arrays, whatever the shared state
    // holds; a width of 0 pixels per channel counts as 1.
    scene.ppc = std::max<int>(1, v.nVisualPixelsPerChannel);
    scene.half = v.nVisualHalfPixelsPerChannel;
    scene.last = std::clamp<int>(v.nVisualLastColumn, 0, kViewColumns - 1);
    scene.colors = colors_;
    const int count = std::clamp<int>(v.nVisualRoiCount, 0, kViewRois);
    for (int r = 0; r < count; ++r) {
        // The columns were worked out by the last RefreshDiagram. After a change of range or ROIs
        // that method has to run, or the regions appear at their old places.
        scene.rois.emplace_back(nRoiBeginColumn[static_cast<size_t>(r)],
                                nRoiEndColumn[static_cast<size_t>(r)]);
    }
    const keyboard::KeyboardVars& k = S().keyboard;
    // A marking begun at channel 300 in a view that starts at 100 with 2 channels per column lies
    // at column (300 - 100) / 2 = 100. The test for a positive width guards the division.
    if (k.bRoiMarking && v.fVisualChannelsPerColumn > 0) {
        scene.markingColumn =
            (k.nRoiMarkChannels[0] - v.nVisualFirstChannel) / static_cast<double>(v.fVisualChannelsPerColumn);
    }
    scene.cursorColumn = v.nVisualCursorColumn;
    // Windows without a band return nothing here. The limits are turned into points on the same
    // scale as the graph and then cut to the visible part.
    if (const auto band = BandChannels()) {
        const int lld =
            PointOfChannel(band->first, v.nVisualFirstChannel, v.fVisualChannelsPerColumn, scene.ppc);
        const int uld =
            PointOfChannel(band->second, v.nVisualFirstChannel, v.fVisualChannelsPerColumn, scene.ppc);
        scene.band = ClippedBand(lld, uld, scene.last);
    }
    scene.dottedMarkingInFullRedraw = kind_ == ViewKind::Threshold || kind_ == ViewKind::Discriminator;
    return scene;
}

void SetupSpectrumView::RefreshDiagram() {
    const VisualVars& v = S().visual;
    // Remembers what is about to be on the canvas, so that DrawNewSpectrumPoints can compare new
    // points with it.
    nOldGraph = nGraph;
    const int ppc = std::max<int>(1, v.nVisualPixelsPerChannel);
    const int count = std::clamp<int>(v.nVisualRoiCount, 0, kViewRois);
    for (int r = 0; r < count; ++r) {
        const auto i = static_cast<size_t>(r);
        nRoiBeginColumn[i] =
            static_cast<int16_t>(std::clamp(PointOfChannel(v.tVisualRoiTable[i].nBegin, v.nVisualFirstChannel,
                                                           v.fVisualChannelsPerColumn, ppc),
                                            INT16_MIN + 0, INT16_MAX + 0));
        nRoiEndColumn[i] = static_cast<int16_t>(std::clamp(
            PointOfChannel(v.tVisualRoiTable[i].nEnd, v.nVisualFirstChannel, v.fVisualChannelsPerColumn, ppc),
            INT16_MIN + 0, INT16_MAX + 0));
    }
    // The scene reads the ROI columns filled above, so it is built after the loop. The drawing
    // goes to the back buffer and appears with Present.
    DrawFullView(Diagram->BackBuffer(), Scene());
    Diagram->Present();
}

// The quick update for new counts on an unchanged range and full scale. If either has changed, the
// old points no longer match the canvas and RefreshDiagram is needed.
void SetupSpectrumView::DrawNewSpectrumPoints() {
    const ViewScene scene = Scene();
    DrawNewPoints(Diagram->BackBuffer(), scene, nOldGraph);
    // Copies the columns 0 to last, hence last + 1 values; those to the right of the view are left
    // alone.
    std::copy_n(nGraph.begin(), scene.last + 1, nOldGraph.begin());
    Diagram->Present();
}

// ---- View keys

void SetupSpectrumView::VerticalScaleKeyPressed() {
    VisualVars& v = S().visual;
    // The mode changes first, then the graph is converted with it, and the labels follow because
    // they use the resulting full scale.
    v.nVisualScaleMode = display::ScaleModeAfterF6(v.nVisualScaleMode, core::view::Mca);
    ConvertShownGraph();
    RefreshDiagram();
    InscribeYScale();
    MarkYScale(1);
}

// A new range changes the picture, both scales, the zoom keys still possible and the cursor
// readout, so they are renewed together.
void SetupSpectrumView::AfterZoom() {
    RefreshDiagram();
    InscribeYScale();
    InscribeXScale();
    MarkYScale(1);
    MarkXScale(1);
    SetFunctionKeyBar();
    UpdateCursorInfo();
}

void SetupSpectrumView::Zoom(bool expand) {
    core::ViewRange range = RangeOf(S().visual);
    // At the end of the zoom range nothing changes, so nothing is read or drawn.
    if (!(expand ? display::ExpandView(range) : display::UnexpandView(range))) {
        return;
    }
    // The new range is kept even when its read fails: the window is going offline then.
    StoreRange(S().visual, range);
    // The live points in hand belong to the old range, so new ones are fetched from the analyser.
    // The stored spectrum holds the channels itself and needs just another conversion.
    if (LiveGraph()) {
        if (!AcquireSpectrum()) {
            return;
        }
    } else {
        ConvertFromMemory();
    }
    AfterZoom();
}

void SetupSpectrumView::ExpandKeyPressed() {
    Zoom(true);
}

void SetupSpectrumView::UnexpandKeyPressed() {
    Zoom(false);
}

void SetupSpectrumView::ChannelEnergyKeyPressed() {
    VisualVars& v = S().visual;
    // Only the unit changes and not the range, so the graph is neither converted nor redrawn.
    v.bVisualEnergyAxis = !v.bVisualEnergyAxis;
    LabelFunctionButtons[8]->setText(F9Label(v.bVisualEnergyAxis));
    MarkXScale(1);
    InscribeXScale();
    AfterAxisChange();
    UpdateCursorInfo();
}

// ---- Keyboard

void SetupSpectrumView::RunFunctionKey(int index) {
    // Does not check whether the key is allowed. Form_KeyDown asks the button first, and a
    // disabled button sends no click; other callers have to check for themselves.
    switch (index) {
    case 0:
        core::ShowHelp(HelpContext());
        break;
    case 5:
        VerticalScaleKeyPressed();
        break;
    case 6:
        ExpandKeyPressed();
        break;
    case 7:
        UnexpandKeyPressed();
        break;
    case 8:
        ChannelEnergyKeyPressed();
        break;
    case 10:
        OkKeyPressed();
        break;
    case 11:
        EscKeyPressed();
        break;
    default:
        OwnFunctionKey(index);
        break;
    }
}

void SetupSpectrumView::Form_KeyDown(int16_t& keyCode, int16_t shift) {
    if (!AcceptsKey(keyCode, shift)) {
        return;
    }
    HideTip();
    // Shift does not count as a held key. The counter stops at its maximum, so a key held for long
    // cannot overflow it; Form_KeyUp sets it back to 0.
    if (keyCode != keyboard::vk::Shift && nKeyRepeatCount < kMaxKeyRepeat) {
        ++nKeyRepeatCount;
    }
    if (keyCode >= keyboard::vk::F1 && keyCode <= keyboard::vk::F12) {
        const int index = keyCode - keyboard::vk::F1;
        // Function keys work without modifiers. With one, or while disabled, the key does nothing,
        // and the return below still keeps it from the cursor editor.
        if (shift == 0 && CommandFunctionButton[static_cast<size_t>(index)]->isEnabled()) {
            RunFunctionKey(index);
            if (index == 9) {
                keyCode = 0;
            }
        }
        return;
    }
    switch (keyCode) {
    // The keypad keys step with or without modifiers, while those of the main block need an empty
    // shift mask. Space also takes Shift, which reaches SpaceKey as true.
    case vkey::KeypadPlus:
        PlusMinusKey(true);
        break;
    case vkey::KeypadMinus:
        PlusMinusKey(false);
        break;
    case vkey::Plus:
        if (shift == 0) {
            PlusMinusKey(true);
        }
        break;
    case vkey::Minus:
        if (shift == 0) {
            PlusMinusKey(false);
        }
        break;
    case vkey::Space:
        if (shift == 0 || shift == keyboard::modifier::Shift) {
            SpaceKey(shift != 0);
        }
        break;
    default:
        cursorEditor_->NavigationKeyDown(keyCode);
        break;
    }
}

void SetupSpectrumView::Form_KeyUp(int16_t keyCode, int16_t shift) {
    // Releasing Shift does not end a held key, just as pressing it did not start one.
    if (keyCode != keyboard::vk::Shift) {
        nKeyRepeatCount = 0;
        AnyKeyReleased();
    }
    cursorEditor_->NavigationKeyUp(keyCode);
    switch (keyCode) {
    // F4 and F5 count as step keys here, along with plus and minus. As on the press, the keypad
    // keys ignore the modifiers.
    case keyboard::vk::F1 + 3:
    case keyboard::vk::F1 + 4:
    case vkey::Plus:
    case vkey::Minus:
        if (shift == 0) {
            StepKeyReleased();
        }
        break;
    case vkey::KeypadPlus:
    case vkey::KeypadMinus:
        StepKeyReleased();
        break;
    default:
        break;
    }
}

void SetupSpectrumView::CommandFunctionButton_Click(int index) {
    HideTip();
    // The click has moved the focus to the button. It goes back to the diagram before the key
    // runs, since the key may open a dialog or close the window.
    if (DiagramTakesFocus()) {
        Diagram->setFocus();
    }
    RunFunctionKey(index);
}

// This and the following methods pass on to the cursor editor, which does the work of marking
// regions and following the mouse.
CellMarks SetupSpectrumView::MarksOfCursorCell() const {
    return cursorEditor_->MarksOfCursorCell();
}

bool SetupSpectrumView::RefuseMarking() {
    return cursorEditor_->RefuseMarking();
}

void SetupSpectrumView::ShiftKeyDown() {
    cursorEditor_->ShiftKeyDown();
}

void SetupSpectrumView::StoreMarkedRoi() {
    cursorEditor_->StoreMarkedRoi();
}

void SetupSpectrumView::DeleteKeyDown() {
    cursorEditor_->DeleteKeyDown();
}

void SetupSpectrumView::Diagram_MouseDown() {
    cursorEditor_->Diagram_MouseDown();
}

void SetupSpectrumView::Diagram_MouseMove(double x) {
    cursorEditor_->Diagram_MouseMove(x);
}

void SetupSpectrumView::Diagram_MouseUp() {
    cursorEditor_->Diagram_MouseUp();
}

// ---- Events

int16_t SetupSpectrumView::ViewKeyCode(const QKeyEvent& event) const {
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    switch (event.key()) {
    case Qt::Key_Space:
        return vkey::Space;
    case Qt::Key_Plus:
        return keypad ? vkey::KeypadPlus : vkey::Plus;
    // Where plus is Shift and =, the key without Shift arrives as =. Taking it as plus lets it
    // step, because Form_KeyDown accepts the plus of the main block only without modifiers.
    case Qt::Key_Equal:
        return vkey::Plus;
    case Qt::Key_Minus:
        return keypad ? vkey::KeypadMinus : vkey::Minus;
    default:
        return keyboard::KeyCodeOf(event.key());
    }
}

bool SetupSpectrumView::HandleKeyEvent(QKeyEvent& event) {
    // Returns true on each path, so a key is used up here and does not reach the control with the
    // focus; Space, for instance, does not click a focused button.
    const int16_t shift = keyboard::ShiftMaskOf(event.modifiers());
    int16_t keyCode = ViewKeyCode(event);
    if (event.type() == QEvent::KeyRelease) {
        // A held key repeats as release and press pairs: only the last release counts.
        if (!event.isAutoRepeat() && !closed_) {
            Form_KeyUp(keyCode, shift);
        }
        return true;
    }
    // Once the window has closed, keys still in the queue do nothing.
    if (closed_) {
        return true;
    }
    Form_KeyDown(keyCode, shift);
    // Asks closed_ again because the key handling just above may have closed the window.
    if (keyCode == keyboard::vk::Escape && !closed_) {
        // Esc presses the cancel button while it is enabled, else it asks to close the window.
        if (CommandFunctionButton[11]->isEnabled()) {
            CommandFunctionButton_Click(11);
        } else {
            RequestClose();
        }
    }
    return true;
}

void SetupSpectrumView::keyPressEvent(QKeyEvent* event) {
    // Accepting the event without calling the base keeps QDialog from treating Esc and Enter in
    // its own way.
    event->accept();
}

// ---- The held step buttons

void SetupSpectrumView::UseStepButtons() {
    // Windows with held step buttons call this first: the three methods below use the object
    // without a test, whereas eventFilter tests for it.
    stepButtons_ = std::make_unique<ViewStepButtons>(*this);
}

void SetupSpectrumView::TimerButtons_Timer() {
    stepButtons_->TimerButtons_Timer();
}

void SetupSpectrumView::AfterStep(bool atBound) {
    stepButtons_->AfterStep(atBound);
}

bool SetupSpectrumView::SendReached() {
    return stepButtons_->SendReached();
}

bool SetupSpectrumView::eventFilter(QObject* watched, QEvent* event) {
    // The step buttons are told about the press or release, but the event goes on, so the button
    // itself still reacts to it.
    if (stepButtons_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        stepButtons_->ButtonEvent(watched, event->type());
    }
    // Children share this filter, so the test for the window itself makes the clean-up run once
    // and for the right object.
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        // A window that takes the keyboard (a message, a dialog opened by a key) takes the releases of the
        // keys held here: no key stays held, so the next cursor step is a single one, and a marking whose
        // Shift release will not come ends without storing.
        if (nKeyRepeatCount != 0) {
            nKeyRepeatCount = 0;
            AnyKeyReleased();
        }
        cursorEditor_->WindowDeactivated();
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return HandleKeyEvent(*static_cast<QKeyEvent*>(event));
    // Accepting the override makes Qt deliver the key as an ordinary key press instead of a
    // shortcut, and it then arrives in HandleKeyEvent.
    case QEvent::ShortcutOverride:
        event->accept();
        return false;
    case QEvent::MouseButtonPress:
        if (watched == Diagram) {
            Diagram_MouseDown();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (watched == Diagram) {
            // The position is relative to the diagram, so x counts from its left edge and not from
            // that of the window.
            Diagram_MouseMove(static_cast<QMouseEvent*>(event)->position().x());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == Diagram) {
            Diagram_MouseUp();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace visual_view
