/*
 * Builds the main window's drawing area, lays it out, draws the spectrum diagram with its scales
 * and cursor, and answers the view keys. Key methods change the shared core::State() first;
 * ConvertGraph fills graphs_ for the current diagram height, SceneFor gathers state and graph into
 * one scene, and RefreshDiagram draws that into a back buffer and presents it. Geometry therefore
 * has to be settled before conversion, and conversion before drawing. Work outside the widget,
 * such as reading a live spectrum or updating the cursor text, goes out through hooks_, whose
 * members may be empty.
 */
#include "display/MainDisplay.h"

#include "core/ProgramState.h"
#include "core/Rounding.h"
#include "core/Sounds.h"
#include "display/Palette.h"
#include "display/RoiTableWindow.h"
#include "display/ScaleGeometry.h"

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace display {

// The diagram's frame: a rectangle with a border two pixels wide.
class FrameShape : public QWidget {
public:
    explicit FrameShape(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void SetBorderColor(QRgb color) {
        border_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor color = QColor::fromRgb(border_);
        painter.fillRect(QRect(0, 0, width(), 2), color);
        painter.fillRect(QRect(0, height() - 2, width(), 2), color);
        painter.fillRect(QRect(0, 0, 2, height()), color);
        painter.fillRect(QRect(width() - 2, 0, 2, height()), color);
    }

private:
    QRgb border_ = 0xFFFFFFFF;
};

namespace {

QString Indexed(const char* name, int index) {
    // Gives names such as LabelArea(2). BuildRoiInfoRows looks labels up by exactly this form, so
    // the format and the strings there have to change together.
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, Qt::Alignment alignment,
                  const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void SetTextColor(QWidget* widget, int32_t bgr) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(BgrToRgb(bgr)));
    widget->setPalette(palette);
}

QFont DesignFont(const QString& family, double points, bool bold) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

constexpr const char* kPlainCaptions[kFunctionKeys] = {"Help", "Trans", "Pres", "Start", "Save", "VFS",
                                                       "Exp",  "Unex",  "Chan", "Trend", "Swap", "Rtrvl"};
constexpr const char* kControlCaptions[kFunctionKeys] = {"F1", "F2", "F3", "Rstrt", "F5",  "F6",
                                                         "F7", "F8", "F9", "F10",   "F11", "F12"};

} // namespace

MainDisplay::MainDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainDisplay"));
    // Has to run first: InitWindowLayout and ApplyControlColors use the control pointers without a
    // null check.
    BuildControls();
    InitWindowLayout();
    timerForSpecialActions_ = new QTimer(this);
    timerForSpecialActions_->setObjectName(QStringLiteral("TimerForSpecialActions"));
    timerForSpecialActions_->setSingleShot(true);
    // The armed action runs from the event loop, after the handler that armed it has returned, not
    // inside that handler.
    timerForSpecialActions_->setInterval(1);
    connect(timerForSpecialActions_, &QTimer::timeout, this, &MainDisplay::TimerForSpecialActions_Timer);
    ApplyControlColors();
}

MainDisplay::~MainDisplay() {
    if (roiTable_) {
        delete roiTable_.data();
    }
}

// The parent given to each control fixes both its owner and its coordinate system: the frame, the
// diagram and the measurement labels are placed relative to spectrumDisplay_, the ROI box relative
// to diagram_, and the function keys relative to this widget. A control moved to another parent
// would need other coordinates in LayOut.
void MainDisplay::BuildControls() {
    spectrumDisplay_ = new BufferedCanvas(this);
    spectrumDisplay_->setObjectName(QStringLiteral("SpectrumDisplay"));
    spectrumDisplay_->setFocusPolicy(Qt::StrongFocus);
    diagramFrame_ = new FrameShape(spectrumDisplay_);
    diagramFrame_->setObjectName(QStringLiteral("DiagramFrame"));
    diagram_ = new BufferedCanvas(spectrumDisplay_);
    diagram_->setObjectName(QStringLiteral("Diagram"));
    // A child of the diagram, so it floats over the graph and is clipped at the diagram's edges.
    // It fills its own background, with the colour from ApplyControlColors, or the graph would
    // show through between its labels.
    roiInfo_ = new QWidget(diagram_);
    roiInfo_->setObjectName(QStringLiteral("RoiInfo"));
    roiInfo_->setAutoFillBackground(true);
    roiInfo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    roiInfo_->hide();
    BuildRoiInfoRows();

    labelVfs_ = MakeLabel(spectrumDisplay_, QStringLiteral("LabelVfs"), Qt::AlignHCenter);
    for (int i = 0; i < kYLabelCount; ++i) {
        labelYScale_[static_cast<size_t>(i)] =
            MakeLabel(spectrumDisplay_, Indexed("LabelYScale", i), Qt::AlignRight);
    }
    labelXScale_ = {MakeLabel(spectrumDisplay_, Indexed("LabelXScale", 0), Qt::AlignLeft),
                    MakeLabel(spectrumDisplay_, Indexed("LabelXScale", 1), Qt::AlignRight)};
    labelCursor_ = {
        MakeLabel(spectrumDisplay_, Indexed("LabelCursor", 0), Qt::AlignLeft, QStringLiteral("Cursor = ")),
        MakeLabel(spectrumDisplay_, Indexed("LabelCursor", 1), Qt::AlignLeft)};
    labelRoi_ = MakeLabel(spectrumDisplay_, QStringLiteral("LabelRoi"), Qt::AlignLeft);
    labelPresetIntegral_ = MakeLabel(spectrumDisplay_, QStringLiteral("LabelPresetIntegral"), Qt::AlignLeft);
    labelCounts_ = {
        MakeLabel(spectrumDisplay_, Indexed("LabelCounts", 0), Qt::AlignLeft, QStringLiteral("Counts =")),
        MakeLabel(spectrumDisplay_, Indexed("LabelCounts", 1), Qt::AlignLeft)};
    labelWaiting_ = MakeLabel(spectrumDisplay_, QStringLiteral("LabelWaiting"), Qt::AlignLeft);
    // Hidden because LayOut puts this label on the same line and at the same left edge as the
    // counts label; the two would overprint each other.
    labelWaiting_->hide();
    labelElapsed_ = MakeLabel(spectrumDisplay_, QStringLiteral("LabelElapsed"), Qt::AlignLeft);
    labelCps_ = MakeLabel(spectrumDisplay_, QStringLiteral("LabelCps"), Qt::AlignLeft);
    labelDt_ = {MakeLabel(spectrumDisplay_, Indexed("LabelDt", 0), Qt::AlignLeft),
                MakeLabel(spectrumDisplay_, Indexed("LabelDt", 1), Qt::AlignRight)};
    // LayOut sets the diagram one pixel inside the frame, over part of the two-pixel border, so
    // the stacking order decides what shows: the frame goes below its siblings and the diagram on
    // top.
    diagramFrame_->lower();
    diagram_->raise();

    for (int i = 0; i < kFunctionKeys; ++i) {
        const auto k = static_cast<size_t>(i);
        labelFunctionButtons_[k] = MakeLabel(this, Indexed("LabelFunctionButtons", i), Qt::AlignHCenter,
                                             QLatin1String(kPlainCaptions[k]));
        labelFunctionButtonsControl_[k] = MakeLabel(this, Indexed("LabelFunctionButtonsControl", i),
                                                    Qt::AlignHCenter, QLatin1String(kControlCaptions[k]));
        // Each key has two caption labels for one place, as ApplyLayout gives both the same
        // rectangle. Only one should be visible at a time; the plain one starts.
        labelFunctionButtonsControl_[k]->hide();
        auto* button = new QPushButton(QStringLiteral("F%1").arg(i + 1), this);
        button->setObjectName(Indexed("CommandFunctionButton", i));
        // The keys keep working in the main window after a click.
        button->setFocusPolicy(Qt::NoFocus);
        commandFunctionButton_[k] = button;
    }
}

// The ROI information box: six rows of a caption and its values, framed and divided by lines.
void MainDisplay::BuildRoiInfoRows() {
    struct Row {
        int top;
        int height;
    };
    // The rows join without gaps, each top being the sum of the heights above it: 40 + 36 = 76. A
    // one-line row is 20 high; a two-line row is 36, which is two lines of 16 and a margin of 2 at
    // top and bottom.
    const std::array<Row, 6> rows{{{0, 20}, {20, 20}, {40, 36}, {76, 36}, {112, 20}, {132, 20}}};
    constexpr int kCaptionWidth = 64;
    const auto label = [this](const char* name, int index, const QString& text, QRect place) {
        QLabel* l = MakeLabel(roiInfo_, Indexed(name, index), Qt::AlignLeft, text);
        l->setGeometry(place);
        return l;
    };
    const auto caption = [&](const char* name, int index, const char* text, int row, int line = 0) {
        const Row& r = rows[static_cast<size_t>(row)];
        label(name, index, QLatin1String(text), QRect(4, r.top + 2 + 16 * line, kCaptionWidth - 6, 16));
    };
    const auto value = [&](const char* name, int index, int row, int line = 0) {
        const Row& r = rows[static_cast<size_t>(row)];
        label(name, index, QString(), QRect(kCaptionWidth + 4, r.top + 2 + 16 * line, 110, 16));
    };
    caption("LabelCentroid", 0, "Centroid", 0);
    value("LabelCentroid", 1, 0);
    caption("LabelIntegral", 0, "Integral", 1);
    value("LabelIntegral", 1, 1);
    caption("LabelArea", 0, "Area", 2);
    value("LabelArea", 1, 2);
    value("LabelArea", 2, 2, 1);
    caption("LabelArea", 3, "Area", 3);
    caption("LabelArea", 4, "(CPS)", 3, 1);
    value("LabelArea", 5, 3);
    value("LabelArea", 6, 3, 1);
    caption("LabelFwhm", 0, "FWHM", 4);
    value("LabelFwhm", 1, 4);
    caption("LabelFwtm", 0, "FWTM", 5);
    value("LabelFwtm", 1, 5);
    const QFont font = DesignFont(QStringLiteral("Arial"), 8.25, true);
    for (QLabel* l : roiInfo_->findChildren<QLabel*>()) {
        l->setFont(font);
    }
    // findChild returns null for a name that does not exist, and SetRoiFiguresColor uses these
    // pointers unchecked, so each name below has to match one made above.
    const auto find = [this](const char* name) { return roiInfo_->findChild<QLabel*>(QLatin1String(name)); };
    roiFigureLabels_ = {find("LabelIntegral(0)"), find("LabelIntegral(1)"), find("LabelArea(0)"),
                        find("LabelArea(1)"), find("LabelArea(2)")};

    rectRoiData_ = new FrameShape(roiInfo_);
    rectRoiData_->setObjectName(QStringLiteral("RectRoiData"));
    for (int i = 0; i < 8; ++i) {
        auto* line = new QWidget(roiInfo_);
        line->setObjectName(Indexed("LineSeparator", i));
        line->setAutoFillBackground(true);
        lineSeparator_[static_cast<size_t>(i)] = line;
    }
    // Between the rows, between each value and its error, and between captions and values.
    for (int i = 0; i < 5; ++i) {
        lineSeparator_[static_cast<size_t>(i)]->setGeometry(0, rows[static_cast<size_t>(i) + 1].top, 400, 1);
    }
    lineSeparator_[5]->setGeometry(kCaptionWidth, rows[2].top + 18, 400, 1);
    lineSeparator_[6]->setGeometry(kCaptionWidth, rows[3].top + 18, 400, 1);
    SetRoiInfoHeight(rows[5].top + rows[5].height);
}

void MainDisplay::SetRoiFiguresColor(LabelColor color) {
    roiFiguresColor_ = color;
    const int32_t bgr = TextColorOf(color, core::State().display);
    for (QLabel* label : roiFigureLabels_) {
        SetTextColor(label, bgr);
    }
}

void MainDisplay::SetRoiInfoHeight(int height) {
    roiInfo_->resize(roiInfo_->width(), height);
    rectRoiData_->setGeometry(0, 0, roiInfo_->width(), height);
    // The 64 is kCaptionWidth from BuildRoiInfoRows; the two have to stay equal or the divider
    // leaves the column edge. Frame and divider are resized here because no Qt layout stretches
    // them along with the box.
    lineSeparator_[7]->setGeometry(64, 0, 1, height);
}

// Font points grow with the screen's twips per pixel while ScaledLength gives fixed pixel sizes,
// so text and label boxes stay matched at other resolutions. At 96 dots per inch tpp is 15, and
// the 10-point measurement font becomes 12.5 points.
void MainDisplay::InitWindowLayout() {
    const double tpp = TwipsPerPixel(logicalDpiX());
    const QFont scale = DesignFont(QStringLiteral("Courier New"), ScaledFontPoints(7.5, tpp), true);
    for (QLabel* label : labelYScale_) {
        label->setFont(scale);
    }
    for (QLabel* label : labelXScale_) {
        label->setFont(scale);
    }
    labelVfs_->setFont(scale);
    const QFont measurement = DesignFont(QStringLiteral("Courier New"), MeasurementFontPoints(tpp), true);
    for (QLabel* label :
         {labelRoi_, labelCursor_[0], labelCursor_[1], labelCounts_[0], labelCounts_[1], labelCps_,
          labelDt_[0], labelDt_[1], labelPresetIntegral_, labelElapsed_, labelWaiting_}) {
        label->setFont(measurement);
    }
    const QFont keyLabels = DesignFont(QStringLiteral("Arial"), ScaledFontPoints(9.75, tpp), true);
    const QFont keys = DesignFont(QStringLiteral("Arial"), ScaledFontPoints(9.75, tpp), false);
    for (int i = 0; i < kFunctionKeys; ++i) {
        const auto k = static_cast<size_t>(i);
        labelFunctionButtons_[k]->setFont(keyLabels);
        labelFunctionButtonsControl_[k]->setFont(DesignFont(QStringLiteral("Arial"), 9.75, true));
        commandFunctionButton_[k]->setFont(keys);
    }
    // At 15 twips per pixel the offset is -2, which puts the box's two-pixel top and left border
    // outside the diagram, where it is clipped. The width is 2175 / 12, about 181 pixels.
    roiInfo_->setGeometry(core::RoundToInt32(-30 / tpp), core::RoundToInt32(-30 / tpp), ScaledLength(2175),
                          ScaledLength(1830));
    SetRoiInfoHeight(roiInfo_->height());

    // layout_ stays as a member because later LayOut calls change it in place; ArrangeControls,
    // for one, keeps the widths found there.
    layout_ = DesignLayout(tpp, TwipsPerPixel(logicalDpiY()));
    labelVfs_->setGeometry(0, 0, ScaledLength(252), ScaledLength(2412));
    for (int i = 0; i < kYLabelCount; ++i) {
        // Label 0 is the lowest and each next one sits 240 twips higher: at 15 twips per pixel the
        // tops are 160, 144, 128. InscribeYScale later changes only the top, so the x of 0 set
        // here stays.
        labelYScale_[static_cast<size_t>(i)]->setGeometry(0, core::RoundToInt32((2400 - 240 * i) / tpp),
                                                          ScaledLength(972), ScaledLength(252));
    }
    ApplyLayout(layout_);
}

void MainDisplay::ApplyLayout(const DisplayLayout& l) {
    spectrumDisplay_->setGeometry(l.spectrumDisplay);
    diagramFrame_->setGeometry(l.diagramFrame);
    diagram_->setGeometry(l.diagram);
    for (size_t i = 0; i < 2; ++i) {
        labelXScale_[i]->setGeometry(l.labelXScale[i]);
        labelCursor_[i]->setGeometry(l.labelCursor[i]);
        labelCounts_[i]->setGeometry(l.labelCounts[i]);
        labelDt_[i]->setGeometry(l.labelDt[i]);
    }
    labelRoi_->setGeometry(l.labelRoi);
    labelWaiting_->setGeometry(l.labelWaiting);
    labelPresetIntegral_->setGeometry(l.labelPresetIntegral);
    labelCps_->setGeometry(l.labelCps);
    labelElapsed_->setGeometry(l.labelElapsed);
    for (size_t i = 0; i < kFunctionKeys; ++i) {
        labelFunctionButtons_[i]->setGeometry(l.labelFunctionButtons[i]);
        labelFunctionButtonsControl_[i]->setGeometry(l.labelFunctionButtons[i]);
        commandFunctionButton_[i]->setGeometry(l.commandFunctionButton[i]);
    }
}

void MainDisplay::LayOutFor(LayoutCaller caller) {
    // Qt keeps the toolbar and the status bar outside the central area: the display starts 2 pixels from its
    // top, and the status bar's room below the function-key bar is counted in.
    display::LayOut(layout_, caller, width(), height() + kStatusBarAllowance, 2);
    ApplyLayout(layout_);
}

// ConvertGraph scales to the diagram's height, so this has to run after LayOutFor and before
// RefreshDiagram; otherwise the graph would be drawn for the old height.
void MainDisplay::ConvertForLayout() {
    ConvertGraph(IsLiveAcquireScreen() ? GraphSource::LivePoints : GraphSource::SpectrumTable);
}

void MainDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutFor(LayoutCaller::Resize);
    ConvertForLayout();
    RefreshSpectrumDisplay();
    RefreshDiagram();
    InscribeYScale();
    roiInfo_->hide();
    Call(hooks_.UpdateCursorInfo);
}

void MainDisplay::ArrangeControls() {
    LayOutFor(LayoutCaller::ArrangeControls);
    ConvertForLayout();
    if (spectrumDisplay_->isVisible()) {
        RefreshSpectrumDisplay();
        RefreshDiagram();
        InscribeYScale();
    }
}

void MainDisplay::ArmSpecialAction(int16_t action) {
    // There is one slot, not a queue: arming again before the timeout replaces the action and
    // restarts the timer.
    nSpecialAction = action;
    timerForSpecialActions_->start();
}

void MainDisplay::TimerForSpecialActions_Timer() {
    timerForSpecialActions_->stop();
    // Action 0 repeats most of resizeEvent for another caller, so the left edges of the frame and
    // the diagram stay and the ROI box is not hidden.
    if (nSpecialAction == 0) {
        LayOutFor(LayoutCaller::SpecialActionTimer);
        ConvertForLayout();
        RefreshSpectrumDisplay();
        RefreshDiagram();
        InscribeYScale();
        Call(hooks_.UpdateCursorInfo);
    } else if (nSpecialAction == 1) {
        Call(hooks_.ApplyToolbarVisibility);
    }
}

void MainDisplay::Call(const std::function<void()>& hook) const {
    if (hook) {
        hook();
    }
}

bool MainDisplay::AcquireSpectrum() const {
    // A hook that is not set counts as a failed read, and the key methods then return before
    // drawing on the live screen.
    return hooks_.AcquireSpectrum && hooks_.AcquireSpectrum();
}

double MainDisplay::DiagramHeight() const {
    return diagram_->height();
}

void MainDisplay::ConvertGraph(GraphSource source) {
    // The qualifier is needed: inside the class the plain name finds this member, which takes
    // other arguments and hides the free function.
    display::ConvertGraph(source, DiagramHeight(), graphs_);
}

// ---- Drawing ----------------------------------------------------------------------------------------------

DiagramScene MainDisplay::SceneFor(const GraphArray& graph) const {
    const core::ProgramState& state = core::State();
    const DisplayVars& d = state.display;
    // The low bit of nPresentation selects the view, 0 for MCS and 1 for MCA, and thus the entry
    // in each per-view array; the mask keeps the index at 0 or 1 for every value.
    const auto v = static_cast<size_t>(d.nPresentation & 1);
    const bool trace = v == 0 && state.main.bAdditionalSpectrum;
    DiagramScene scene;
    scene.metrics =
        MetricsFor(diagram_->width(), DiagramHeight(),
                   ColumnLayout{d.nPixelsPerChannel[v], d.nHalfPixelsPerChannel[v], d.nLastColumn[v]});
    scene.graphType = d.lGraphType;
    scene.colors = {BgrToRgb(ControlColorsOf(d).back), BgrToRgb(d.lGraphColor[0]), BgrToRgb(d.lGraphColor[1]),
                    BgrToRgb(d.lGraphColor[2]),        BgrToRgb(d.lRoiColor[0]),   BgrToRgb(d.lCursorColor)};
    // The scene keeps pointers to the graph and to the additional graph, not copies, so it is for
    // use at once and must not outlive them.
    scene.graph = &graph;
    scene.trace = trace ? &graphs_.nAdditionalGraph : nullptr;
    scene.colourRois = v == 1 || !state.main.bAdditionalSpectrum;
    // The count comes from the spectrum record; the clamp keeps the copy inside roiColumns_. Those
    // columns are the ones the last RefreshDiagram worked out, so a changed ROI shows only after
    // that method has run.
    const int count = std::clamp<int>(state.main.tSpectrum.nRoiCount[v], 0, kMaxRoisPerView);
    scene.rois.assign(roiColumns_[v].begin(), roiColumns_[v].begin() + count);
    // With an anchor at channel 300, a first channel of 100 and 4 channels per column, the marking
    // column is 200 / 4 = 50. The test for more than 0 also avoids a division by zero, and without
    // an anchor markingColumn stays as DiagramScene sets it.
    if (hooks_.RoiMarkAnchor && d.fChannelsPerColumn[v] > 0) {
        if (const auto anchor = hooks_.RoiMarkAnchor()) {
            scene.markingColumn =
                (*anchor - d.nFirstChannel[v]) / static_cast<double>(d.fChannelsPerColumn[v]);
        }
    }
    scene.cursorColumn = d.nCursorColumn[v];
    return scene;
}

void MainDisplay::RefreshDiagram() {
    const core::ProgramState& state = core::State();
    const DisplayVars& d = state.display;
    const auto v = static_cast<size_t>(d.nPresentation & 1);
    // Remembers what is about to be drawn, so that DrawNewSpectrumPoints can hand DrawNewGraph the
    // points already on the canvas.
    nPreviousGraph_ = graphs_.nGraph;
    nPreviousAdditionalGraph_ = graphs_.nAdditionalGraph;
    const int count = std::clamp<int>(state.main.tSpectrum.nRoiCount[v], 0, kMaxRoisPerView);
    // Has to come before SceneFor, which copies roiColumns_ into the scene. Only the view on show
    // is worked out; the other view keeps the columns of its last drawing.
    for (int s = 0; s < count; ++s) {
        const auto& roi = state.main.tSpectrum.Roi[v][static_cast<size_t>(s)];
        roiColumns_[v][static_cast<size_t>(s)] = {
            RoiColumn(roi.nBegin, d.nFirstChannel[v], d.fChannelsPerColumn[v], d.nPixelsPerChannel[v]),
            RoiColumn(roi.nEnd, d.nFirstChannel[v], d.fChannelsPerColumn[v], d.nPixelsPerChannel[v])};
    }
    DiagramScene scene = SceneFor(graphs_.nGraph);
    diagram_->SetBackColor(scene.colors.back);
    DrawFullDiagram(diagram_->BackBuffer(), scene);
    diagram_->Present();
}

void MainDisplay::DrawNewSpectrumPoints() {
    const DiagramScene scene = SceneFor(graphs_.nGraph);
    DrawNewGraph(diagram_->BackBuffer(), scene, nPreviousGraph_);
    // lastColumn is itself a drawn column, hence the + 1. Without this copy the next call would be
    // given points older than those on the canvas.
    std::copy_n(graphs_.nGraph.begin(), scene.metrics.lastColumn + 1, nPreviousGraph_.begin());
    diagram_->Present();
}

int16_t MainDisplay::RoiBeginColumn(int slot, int view) const {
    return static_cast<int16_t>(
        roiColumns_.at(static_cast<size_t>(view & 1)).at(static_cast<size_t>(slot)).begin);
}

int16_t MainDisplay::RoiEndColumn(int slot, int view) const {
    return static_cast<int16_t>(
        roiColumns_.at(static_cast<size_t>(view & 1)).at(static_cast<size_t>(slot)).end);
}

void MainDisplay::RefreshSpectrumDisplay() {
    spectrumDisplay_->SetBackColor(BgrToRgb(ControlColorsOf(core::State().display).back));
    // The fill wipes the whole buffer, old ticks included, so both scales are marked with erase =
    // 0.
    spectrumDisplay_->BackBuffer().fill(spectrumDisplay_->BackColor());
    MarkXScale(0);
    MarkYScale(0);
}

// A tick from (x1, y1) to (x2, y2), end point excluded, in the display's drawing width (which widens the line
// to the right of a vertical and below a horizontal one).
void MainDisplay::DrawTick(QImage& image, int x1, int y1, int x2, int y2) {
    const QColor color = QColor::fromRgb(BgrToRgb(core::State().display.lScaleColor));
    QPainter painter(&image);
    if (x1 == x2) {
        // Taking the smaller of y1 and y2 + 1 leaves out the end point in both directions: 7 to 12
        // fills rows 7 to 11, and 12 to 7 fills rows 8 to 12.
        painter.fillRect(QRect(x1, std::min(y1, y2 + 1), drawWidth_, std::abs(y2 - y1)), color);
    } else {
        painter.fillRect(QRect(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), drawWidth_), color);
    }
}

void MainDisplay::MarkXScale(int16_t erase) {
    QImage& image = spectrumDisplay_->BackBuffer();
    const int w = diagram_->width();
    const int h = diagram_->height();
    // Qt allows one active painter per image. The one used here is a temporary that ends with its
    // statement, before DrawTick opens its own on the same buffer.
    if (erase == 1) {
        // The whole strip below the diagram: every tick of the x scale is drawn again below.
        QPainter(&image).fillRect(QRect(kDiagramLeft, h + 7, w + 3, 7),
                                  QColor::fromRgb(spectrumDisplay_->BackColor()));
    }
    for (const int x : XEndTicks(w)) {
        DrawTick(image, x, h + 7, x, h + 12);
    }
    for (const int x : XIntermediateTicks(CurrentXAxis())) {
        DrawTick(image, x, h + 7, x, h + 10);
    }
    spectrumDisplay_->Present();
}

void MainDisplay::MarkYScale(int16_t erase) {
    const DisplayVars& d = core::State().display;
    const auto v = static_cast<size_t>(d.nPresentation & 1);
    QImage& image = spectrumDisplay_->BackBuffer();
    const int h = diagram_->height();
    if (erase == 1) {
        // The whole strip left of the diagram: every tick of the y scale is drawn again below.
        QPainter(&image).fillRect(QRect(84, 0, 6, h + 14), QColor::fromRgb(spectrumDisplay_->BackColor()));
    }
    const int16_t mode = d.nScaleMode[v];
    if (mode == 0 || mode == 1) {
        drawWidth_ = 2;
    }
    for (const int y : YTicks(mode, d.lFullScale[v], d.lScaleOffset[v], h)) {
        DrawTick(image, 85, y, 90, y);
    }
    spectrumDisplay_->Present();
}

XAxisInput MainDisplay::CurrentXAxis() const {
    const core::ProgramState& state = core::State();
    const DisplayVars& d = state.display;
    const auto v = static_cast<size_t>(d.nPresentation & 1);
    XAxisInput in;
    in.width = diagram_->width();
    in.firstChannel = d.nFirstChannel[v];
    in.lastChannel = d.nLastChannel[v];
    in.firstMcaChannel = d.nFirstChannel[1];
    in.channelsPerColumn = d.fChannelsPerColumn[v];
    in.energyAxis = v == 1 && state.main.tSpectrum.bEnergyAxis;
    if (hooks_.ChannelToEnergy && hooks_.EnergyToChannel) {
        in.channelToEnergy = [this](double c) {
            return static_cast<double>(hooks_.ChannelToEnergy(static_cast<float>(c)));
        };
        in.energyToChannel = [this](double e) {
            return static_cast<double>(hooks_.EnergyToChannel(static_cast<float>(e)));
        };
    }
    return in;
}

void MainDisplay::InscribeXScale() {
    const auto texts = XLabels(CurrentXAxis());
    labelXScale_[0]->setText(texts[0]);
    labelXScale_[1]->setText(texts[1]);
}

void MainDisplay::InscribeYScale() {
    const core::ProgramState& state = core::State();
    const DisplayVars& d = state.display;
    const auto v = static_cast<size_t>(d.nPresentation & 1);
    YScaleInput in;
    in.scaleMode = d.nScaleMode[v];
    in.fullScale = d.lFullScale[v];
    in.scaleOffset = d.lScaleOffset[v];
    in.traceFullScale = d.lFullScale[2];
    in.mcsFullScale = d.lFullScale[0];
    in.traceScaleShown = v == 0 && state.main.bAdditionalSpectrum;
    in.height = DiagramHeight();
    in.labelHeight = labelYScale_[1]->height();
    const auto labels = YLabels(in);
    // Every plan entry i belongs to labelYScale_[i], which is indexed without a check, so YLabels
    // must not return more than kYLabelCount entries.
    for (size_t i = 0; i < labels.size(); ++i) {
        QLabel* label = labelYScale_[i];
        const YLabel& plan = labels[i];
        // Hidden while colour, text and place change, and left hidden if the plan does not show
        // it. A plan without a caption keeps the text the label had.
        label->hide();
        SetTextColor(label, TextColorOf(plan.color, d));
        if (!plan.shown) {
            continue;
        }
        if (plan.caption) {
            label->setText(*plan.caption);
        }
        label->move(label->x(), plan.top);
        label->show();
    }
}

// ---- State in line ----------------------------------------------------------------------------------------

void MainDisplay::SetVfsCaption(int16_t mode) {
    // The caption's lines are joined by carriage returns; the label breaks lines at line feeds.
    labelVfs_->setText(ScaleModeText(mode).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void MainDisplay::UpdateCaption() {
    core::ProgramState& state = core::State();
    core::SpectrumRecord& spectrum = state.main.tSpectrum;
    const DisplayVars& d = state.display;
    if (spectrum.bRejectedSpectrumOn) {
        labelFunctionButtonsControl_[8]->setText(d.bShowRejected ? QStringLiteral("Acc")
                                                                 : QStringLiteral("Rej"));
    }
    // The title is written back to the spectrum record before CaptionFor reads it from there; in
    // the other order the window would carry the previous title.
    spectrum.sRejectTitle = RejectTitleFor(spectrum.bRejectedSpectrumOn, d.bShowRejected, d.nPresentation & 1,
                                           spectrum.tMcaState.nMcsInputType);
    const CaptionTexts texts = CaptionFor(spectrum.sTitle, spectrum.sRejectTitle, state.core.bMcaOnline,
                                          state.main.bAcquiring, state.main.bEvaluationScreen);
    if (!texts.f2.isEmpty()) {
        labelFunctionButtons_[1]->setText(texts.f2);
    }
    if (!texts.f4.isEmpty()) {
        labelFunctionButtons_[3]->setText(texts.f4);
    }
    window()->setWindowTitle(texts.caption);
}

void MainDisplay::OrganizeSpectrumDisplay() {
    const core::ProgramState& state = core::State();
    const DisplayVars& d = state.display;
    const int v = d.nPresentation & 1;
    // On the live screen graphs_ is drawn as it stands, so a caller that changes the view has to
    // bring in points first, as PresentationKeyPressed does through AcquireSpectrum.
    if (!IsLiveAcquireScreen()) {
        ConvertGraph(GraphSource::SpectrumTable);
    }
    labelFunctionButtons_[8]->setText(state.main.tSpectrum.bEnergyAxis ? QStringLiteral("Chan")
                                                                       : QStringLiteral("Ener"));
    labelFunctionButtons_[2]->setText(v == 1 ? QStringLiteral("MCS") : QStringLiteral("MCA"));
    SetVfsCaption(d.nScaleMode[static_cast<size_t>(v)]);
    RefreshSpectrumDisplay();
    RefreshDiagram();
    InscribeYScale();
    InscribeXScale();
    UpdateCaption();
    Call(hooks_.SetFunctionKeyBar);
    Call(hooks_.SetToolbarAndMenu);
    Call(hooks_.UpdateCursorInfo);
    Call(hooks_.UpdateMeasurementLabels);
    OrganizeRoiTableIfShown(0);
}

// ---- Palette ----------------------------------------------------------------------------------------------

void MainDisplay::MakeColor() {
    SetColorLook(core::State().display);
    ApplyControlColors();
}

void MainDisplay::MakeGrey() {
    SetGreyLook(core::State().display);
    ApplyControlColors();
}

void MainDisplay::ApplyControlColors() {
    const ControlColors colors = ControlColorsOf(core::State().display);
    spectrumDisplay_->SetBackColor(BgrToRgb(colors.back));
    diagram_->SetBackColor(BgrToRgb(colors.back));
    QPalette info = roiInfo_->palette();
    info.setColor(QPalette::Window, QColor::fromRgb(BgrToRgb(colors.back)));
    roiInfo_->setPalette(info);
    diagramFrame_->SetBorderColor(BgrToRgb(colors.border));
    // A base colour for all y labels; InscribeYScale gives each its planned colour, so it has to
    // follow where those colours matter.
    for (QLabel* label : labelYScale_) {
        SetTextColor(label, colors.label);
    }
    for (QLabel* label : {labelXScale_[0], labelXScale_[1], labelVfs_}) {
        SetTextColor(label, colors.label);
    }
    for (QLabel* label :
         {labelCursor_[0], labelCursor_[1], labelRoi_, labelCps_, labelDt_[0], labelDt_[1], labelElapsed_}) {
        SetTextColor(label, colors.cursorLabel);
    }
    // The trigger notice stands in the counts' line, in their colour.
    for (QLabel* label : {labelPresetIntegral_, labelCounts_[0], labelCounts_[1], labelWaiting_}) {
        SetTextColor(label, colors.countsLabel);
    }
    // The ROI information box's labels, frame and lines.
    for (QLabel* child : roiInfo_->findChildren<QLabel*>()) {
        SetTextColor(child, colors.label);
    }
    // Must follow the loop above, which has also painted the five figure labels in the general
    // label colour.
    SetRoiFiguresColor(roiFiguresColor_);
    rectRoiData_->SetBorderColor(BgrToRgb(colors.border));
    for (QWidget* line : lineSeparator_) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(BgrToRgb(colors.border)));
        line->setPalette(palette);
    }
}

// ---- Cursor drawing ---------------------------------------------------------------------------------------

std::pair<int, int> MainDisplay::CursorPixels(int16_t column) const {
    const DiagramScene scene = SceneFor(graphs_.nGraph);
    return PixelsOfDisplayColumns(scene.metrics, column);
}

// To move the cursor, call this for the old column before DrawCursorColumns for the new one. In
// the other order the restoring would wipe the new cursor where their pixel columns overlap.
void MainDisplay::RestoreCursorColumns(int16_t column) {
    RedrawCursorColumns(column, false);
}

void MainDisplay::DrawCursorColumns(int16_t column) {
    RedrawCursorColumns(column, true);
}

// The pixel columns of a cursor at `column`, drawn again with or without that cursor over them.
void MainDisplay::RedrawCursorColumns(int16_t column, bool cursorShown) {
    DiagramScene scene = SceneFor(graphs_.nGraph);
    // Replaces the column SceneFor took from the state, so an old cursor can be removed even after
    // nCursorColumn has moved on.
    scene.cursorColumn = column;
    scene.cursorShown = cursorShown;
    const auto [left, right] = PixelsOfDisplayColumns(scene.metrics, column);
    RedrawPixelColumns(diagram_->BackBuffer(), scene, left, right);
    diagram_->update(QRect(left, 0, right - left + 1, diagram_->height()));
}

const QCursor& MainDisplay::CursorGrabPointer() {
    // Two bars 2 pixels wide and 26 high, 5 apart, an arrow out of each on the middle line. An inverting
    // pointer exists on one window system only; elsewhere an unmasked pixel is not drawn at all. So the shape
    // is black and a white outline of one pixel keeps it visible on the black and the white of the diagram.
    static const QCursor pointer = [] {
        constexpr int kSize = 32;
        const auto blank = [] {
            QImage image(kSize, kSize, QImage::Format_MonoLSB);
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // Qt::color0, Qt::color1
            image.fill(0);
            return image;
        };
        QImage shape = blank();
        const auto set = [&shape](int x, int y) { shape.setPixel(x, y, 1); };
        for (int y = 3; y < 29; ++y) {
            for (const int x : {11, 12, 18, 19}) {
                set(x, y);
            }
        }
        for (int x = 4; x <= 10; ++x) {
            set(x, 16);
        }
        for (int x = 20; x <= 26; ++x) {
            set(x, 16);
        }
        for (int i = 1; i <= 3; ++i) {
            set(4 + i, 16 - i);
            set(4 + i, 16 + i);
            set(26 - i, 16 - i);
            set(26 - i, 16 + i);
        }
        // The mask: the shape grown by one pixel in every direction.
        QImage mask = blank();
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (shape.pixelIndex(x, y) == 0)
                    continue;
                // A mask bit makes the pixel opaque, and the shape bit then picks black or white.
                // Black at (4, 16) sets the mask for x 3 to 5 and y 15 to 17, and the neighbours
                // not in the shape come out white.
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (QRect(0, 0, kSize, kSize).contains(x + dx, y + dy))
                            mask.setPixel(x + dx, y + dy, 1);
                    }
                }
            }
        }
        // The hot spot lies on the arrows' row, in the gap between the bars.
        return QCursor(QBitmap::fromImage(shape), QBitmap::fromImage(mask), 14, 16);
    }();
    return pointer;
}

void MainDisplay::SetDiagramPointer(bool own) {
    if (own) {
        diagram_->setCursor(CursorGrabPointer());
    } else {
        diagram_->setCursor(Qt::ArrowCursor);
    }
}

bool MainDisplay::DiagramShowsOwnPointer() const {
    // Works because SetDiagramPointer sets either a cursor made from bitmaps, whose shape Qt
    // reports as BitmapCursor, or the plain arrow.
    return diagram_->cursor().shape() == Qt::BitmapCursor;
}

void MainDisplay::UpdateDiagramPointer(int16_t column) {
    const core::ProgramState& state = core::State();
    const DisplayVars& d = state.display;
    const auto v = static_cast<size_t>(d.nPresentation & 1);
    const QPoint at = diagram_->mapFromGlobal(QCursor::pos());
    // Turns the pointer's pixel position into display columns, the unit of the cursor column. A
    // diagram with no width gives 0 instead of a division by zero. Only x counts; the height of
    // the pointer is not tested.
    const float m = diagram_->width() > 0
                        ? static_cast<float>(at.x()) * kDisplayColumns / static_cast<float>(diagram_->width())
                        : 0.0f;
    const auto c = static_cast<float>(column);
    const float ppc = std::max<int16_t>(1, d.nPixelsPerChannel[v]);
    // ppc is a float, so ppc / 2 keeps its fraction. For a cursor at column 100 the range is 98 to
    // 101.5 with one pixel per channel and 98 to 103 with four, both ends excluded.
    SetDiagramPointer(c - 2 < m && m < c + 1 + ppc / 2);
}

// ---- View keys --------------------------------------------------------------------------------------------

void MainDisplay::PresentationKeyPressed() {
    core::ProgramState& state = core::State();
    DisplayVars& d = state.display;
    d.nPresentation =
        PresentationAfterF3(d.nPresentation, d.bShowRejected, state.main.tSpectrum.tMcaState.nMcsInputType);
    // AcquireSpectrum runs first and the online flag is tested after it, so the flag's value after
    // the read is what counts. Away from the live screen neither is looked at, and the redraw
    // always follows.
    if (IsLiveAcquireScreen() && (!AcquireSpectrum() || !state.core.bMcaOnline)) {
        return;
    }
    OrganizeSpectrumDisplay();
}

void MainDisplay::RejectedKeyPressed() {
    core::ProgramState& state = core::State();
    DisplayVars& d = state.display;
    d.bShowRejected = !d.bShowRejected;
    d.nPresentation = PresentationAfterRejectedKey(d.nPresentation, d.bShowRejected);
    if (state.main.bAcquiring && !AcquireSpectrum()) {
        return;
    }
    RefreshDiagram();
    InscribeYScale();
    MarkYScale(1);
    Call(hooks_.UpdateCursorInfo);
    OrganizeSpectrumDisplay();
}

void MainDisplay::VerticalScaleKeyPressed() {
    DisplayVars& d = core::State().display;
    const int v = d.nPresentation & 1;
    // A reference into the state: the assignment below changes nScaleMode itself, and so entry 0
    // is already new when it is copied to entry 2 for the additional trace.
    auto& mode = d.nScaleMode[static_cast<size_t>(v)];
    mode = ScaleModeAfterF6(mode, v);
    SetVfsCaption(mode);
    if (v == 0) {
        d.nScaleMode[2] = d.nScaleMode[0];
    }
    ConvertGraph(IsLiveAcquireScreen() ? GraphSource::LivePoints : GraphSource::SpectrumTable);
    RefreshDiagram();
    InscribeYScale();
    // erase = 1 clears the tick strip, since RefreshDiagram repaints only the diagram and ticks of
    // the old mode would remain beside it.
    MarkYScale(1);
}

void MainDisplay::ExpandKeyPressed() {
    ZoomKeyPressed(ExpandView);
}

void MainDisplay::UnexpandKeyPressed() {
    ZoomKeyPressed(UnexpandView);
}

void MainDisplay::ZoomKeyPressed(bool (*zoom)(ViewRange&)) {
    core::ProgramState& state = core::State();
    const int v = state.display.nPresentation & 1;
    ViewRange view = LoadView(state.display, v);
    if (!zoom(view)) {
        return;
    }
    // The whole view is consistent before the live read, so a failed read leaves nothing half done.
    StoreView(state.display, v, view);
    if (IsLiveAcquireScreen()) {
        if (!AcquireSpectrum() || !state.core.bMcaOnline) {
            return;
        }
    } else {
        ConvertGraph(GraphSource::SpectrumTable);
    }
    RefreshDiagram();
    InscribeYScale();
    InscribeXScale();
    // Zooming does not call RefreshSpectrumDisplay, which would blank the whole canvas, so each
    // scale has to erase its own old ticks.
    MarkYScale(1);
    MarkXScale(1);
    Call(hooks_.SetFunctionKeyBar);
    OrganizeRoiTableIfShown(1);
    Call(hooks_.UpdateCursorInfo);
}

void MainDisplay::ChannelEnergyKeyPressed() {
    core::SpectrumRecord& spectrum = core::State().main.tSpectrum;
    spectrum.bEnergyAxis = !spectrum.bEnergyAxis;
    labelFunctionButtons_[8]->setText(spectrum.bEnergyAxis ? QStringLiteral("Chan") : QStringLiteral("Ener"));
    // Needs the flag already switched, as CurrentXAxis reads it. Only the x scale's ticks and
    // labels are redone; the graph stays, because its columns stand for the same channels in
    // either unit.
    MarkXScale(1);
    InscribeXScale();
    Call(hooks_.UpdateCursorInfo);
    OrganizeRoiTableIfShown(0);
}

void MainDisplay::SwapKeyPressed() {
    core::ProgramState& state = core::State();
    if (!state.main.bAdditionalSpectrum) {
        return;
    }
    state.display.bSwapSpectra = !state.display.bSwapSpectra;
    OrganizeRoiTableIfShown(0);
    Call(hooks_.UpdateCursorInfo);
}

// ---- ROI table --------------------------------------------------------------------------------------------

void MainDisplay::ShowRoiTableWindow() {
    // An open table is brought forward with a warning sound and no second one is made. The pointer
    // is tested too because the flag in the program state does not tell whether roiTable_ is set.
    if (core::State().main.bRoiTableWindowShown && roiTable_) {
        roiTable_->activateWindow();
        core::PlayWarningSound();
        return;
    }
    roiTable_ = new RoiTableWindow(window(), hooks_);
    roiTable_->show();
}

void MainDisplay::OrganizeRoiTableIfShown(int16_t option) {
    if (core::State().main.bRoiTableWindowShown && roiTable_) {
        roiTable_->OrganizeRoiTable(option);
    }
}

} // namespace display
