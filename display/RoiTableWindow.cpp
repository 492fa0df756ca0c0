/*
 * Shows the ROI table as a drawn grid with a label in each cell, all created once and laid out in
 * twips that Px turns into pixels. OrganizeRoiTable(0) reads the program state, has BuildRoiTable
 * make the texts, fits them into the cells, sizes the window to the number of ROIs and marks the
 * cursor's row; any other option only moves the mark. BuildControls must have run before either.
 * The window reports through bRoiTableWindowShown whether it is open, and hands activation and
 * keys on to its owner.
 */
#include "display/RoiTableWindow.h"

#include "core/ProgramState.h"
#include "display/DisplayProcedures.h"
#include "display/RoiTableModel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace display {

namespace {

// Columns: design x and width of the data labels in twips, and their alignment. The "±" takes the whole gap
// between the area and its error, centred where designed: its designed 84 twips would shrink it to a dot.
struct Column {
    const char* name;
    int x;
    int width;
    Qt::Alignment alignment;
};
// The order is shared with the texts array in OrganizeRoiTable, and columns 0, 5 and 6 are also
// addressed by number in the methods below, so a moved entry has to be followed up there.
constexpr Column kColumns[10] = {
    {"LabelNo", 48, 252, Qt::AlignHCenter},          {"LabelBegin", 420, 1008, Qt::AlignRight},
    {"LabelEnd", 1548, 1008, Qt::AlignRight},        {"LabelCentroid", 2676, 1008, Qt::AlignRight},
    {"LabelIntegral", 3804, 888, Qt::AlignRight},    {"LabelArea", 4812, 888, Qt::AlignRight},
    {"LabelPlusMinus", 5700, 204, Qt::AlignHCenter}, {"LabelAreaError", 5904, 480, Qt::AlignRight},
    {"LabelFwhm", 6504, 1008, Qt::AlignRight},       {"LabelFwtm", 7632, 1008, Qt::AlignRight},
};
struct Header {
    const char* caption;
    int x;
    int width;
};
constexpr Header kHeaders[8] = {{"No.", 0, 348},          {"Begin", 420, 1008},    {"End", 1548, 1008},
                                {"Centroid", 2676, 1008}, {"Integral", 3804, 888}, {"Area", 4800, 1572},
                                {"FWHM", 6504, 1008},     {"FWTM", 7632, 1008}};
constexpr int kVerticalLines[7] = {360, 1488, 2616, 3744, 4752, 6444, 7572};
constexpr int kPictureWidth = 8748;
constexpr int kMargin = 60;

const QColor kNormalText(18, 0, 0);
const QColor kMarkedText(255, 0, 255);

// The design's cells were measured for a smaller font than the desktop's: a text wider than its cell would lose its
// leading digits ("1460.83 keV" shown as "460.83 keV"), so the cell's font shrinks until the text fits.
void SetFittedText(QLabel& label, const QString& text, const QFont& font) {
    QFont fitted = font;
    // The label needs its final width before this runs. The steps end at 5 points, whether or not
    // the text fits by then. A font sized in pixels reports a point size of -1 and is left as it
    // is.
    while (QFontMetrics(fitted).horizontalAdvance(text) > label.width() && fitted.pointSizeF() > 5.0)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
    label.setFont(fitted);
    label.setText(text);
}

// Rows follow the grid's pitch of 240 twips, so row 2 starts at 276 + 480 = 756. The last two sit
// 20 and 40 twips lower than the formula would put them (3636 and 3876).
int RowTop(int row) {
    if (row == 14) {
        return 3656;
    }
    if (row == 15) {
        return 3916;
    }
    return 276 + 240 * row;
}

// The drawn grid of the table.
class RoiTablePicture : public QWidget {
public:
    explicit RoiTablePicture(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The picture is disabled, so this yields the Disabled colour that BuildControls puts in
        // its palette.
        painter.setPen(palette().color(QPalette::WindowText));
        const double scale = logicalDpiX() / 1440.0;
        // The lines are drawn for 16 rows whatever the number of ROIs; the height that
        // OrganizeRoiTable gives the widget clips the rest.
        for (int i = 0; i < 16; ++i) {
            const int y = static_cast<int>(240 * (i + 1) * scale);
            painter.drawLine(0, y, static_cast<int>(8700 * scale), y);
        }
        for (const int x : kVerticalLines) {
            const int px = static_cast<int>(x * scale);
            painter.drawLine(px, 0, px, static_cast<int>(4320 * scale));
        }
    }
};

} // namespace

RoiTableWindow::RoiTableWindow(QWidget* owner, const MainWindowHooks& hooks)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      hooks_(hooks) {
    setObjectName(QStringLiteral("RoiTableWindow"));
    // Closing deletes the window, so a pointer kept elsewhere must notice that, as the QPointer in
    // MainDisplay does.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    OrganizeRoiTable(0);
    core::State().main.bRoiTableWindowShown = true;
}

RoiTableWindow::~RoiTableWindow() {
    // Covers the end without a close event, as when the owner is destroyed while the table is
    // open.
    core::State().main.bRoiTableWindowShown = false;
}

int RoiTableWindow::Px(int twips) const {
    // A twip is 1/1440 inch. Adding 0.5 before the cut rounds non-negative values to the nearest
    // pixel: at 96 dpi 252 twips are 16.8 and become 17.
    return static_cast<int>(twips * logicalDpiX() / 1440.0 + 0.5);
}

QLabel* RoiTableWindow::Cell(int row, int column) const {
    // A negative index turns into a huge one in the cast, and at() throws for it.
    return cells_.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
}

void RoiTableWindow::BuildControls() {
    picture_ = new RoiTablePicture(this);
    picture_->setObjectName(QStringLiteral("PictureRoiTable"));
    // The labels made below are children of the picture and so are disabled with it: they take no
    // input and are painted with the Disabled colour group, the one that counts in SetRowMarked.
    picture_->setEnabled(false);
    picture_->setGeometry(Px(kMargin), Px(kMargin), Px(kPictureWidth), Px(4152));
    QPalette normal = picture_->palette();
    normal.setColor(QPalette::Disabled, QPalette::WindowText, kNormalText);
    picture_->setPalette(normal);

    QFont headerFont(QStringLiteral("MS Sans Serif"));
    headerFont.setPointSizeF(8.25);
    headerFont.setBold(true);
    for (int i = 0; i < 8; ++i) {
        auto* header = new QLabel(QString::fromUtf8(kHeaders[i].caption), picture_);
        header->setObjectName(QStringLiteral("Label(%1)").arg(i));
        header->setFont(headerFont);
        header->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        header->setGeometry(Px(kHeaders[i].x), Px(24), Px(kHeaders[i].width), Px(252));
    }
    for (int row = 0; row < kRows; ++row) {
        for (int c = 0; c < 10; ++c) {
            const Column& column = kColumns[c];
            auto* label = new QLabel(picture_);
            label->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(column.name)).arg(row));
            label->setAlignment(column.alignment | Qt::AlignTop);
            const int x = c == 5 && row == 0 ? 4800 : column.x;
            label->setGeometry(Px(x), Px(RowTop(row)), Px(column.width), Px(204));
            cells_[static_cast<size_t>(row)][static_cast<size_t>(c)] = label;
        }
        Cell(row, 0)->setText(QString::number(row + 1));
        Cell(row, 6)->setText(QStringLiteral("±"));
        SetRowMarked(row, false);
    }
}

void RoiTableWindow::SetRowMarked(int row, bool marked) {
    // RoiRowOfCursor gives -1 when no ROI holds the cursor; OrganizeRoiTable passes that on
    // unchecked and relies on this return.
    if (row < 0 || row >= kRows) {
        return;
    }
    for (QLabel* label : cells_[static_cast<size_t>(row)]) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Disabled, QPalette::WindowText, marked ? kMarkedText : kNormalText);
        palette.setColor(QPalette::Active, QPalette::WindowText, marked ? kMarkedText : kNormalText);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, marked ? kMarkedText : kNormalText);
        label->setPalette(palette);
    }
    QFont number = Cell(row, 0)->font();
    number.setBold(marked);
    Cell(row, 0)->setFont(number);
}

void RoiTableWindow::OrganizeRoiTable(int16_t nOption) {
    const core::ProgramState& state = core::State();
    const DisplayVars& d = state.display;
    const core::SpectrumRecord& spectrum = state.main.tSpectrum;
    const int v = d.nPresentation & 1;
    const auto vi = static_cast<size_t>(v);
    std::vector<RoiLimitsPair> rois;
    // The clamp keeps a stored count from running past the kRows rows of cells.
    const int count = std::clamp<int>(spectrum.nRoiCount[vi], 0, kRows);
    for (int i = 0; i < count; ++i) {
        const auto& roi = spectrum.Roi[vi][static_cast<size_t>(i)];
        rois.push_back({roi.nBegin, roi.nEnd});
    }
    const int oldRow = nMarkedRow_;
    nMarkedRow_ = RoiRowOfCursor(rois, d.nCursorColumn[vi], d.fChannelsPerColumn[vi], d.nFirstChannel[vi]);
    // A nonzero option leaves texts and size alone and recolours two rows at most, none while the
    // cursor stays in the same ROI.
    if (nOption != 0) {
        if (nMarkedRow_ != oldRow) {
            SetRowMarked(oldRow, false);
            SetRowMarked(nMarkedRow_, true);
        }
        return;
    }

    RoiTableInput in;
    in.view = v;
    in.rois = rois;
    in.mcaRow = spectrum.lData[core::row::Mca];
    // With the spectra swapped and an additional one present, the MCS view sums that row instead;
    // the caption names it only off the live screen.
    const bool trace = state.display.bSwapSpectra && state.main.bAdditionalSpectrum;
    in.integralRow = spectrum.lData[trace ? core::row::Additional : core::row::Mcs];
    in.mcaChannels = d.nChannels[1];
    in.energyAxis = spectrum.bEnergyAxis;
    in.liveAcquireScreen = IsLiveAcquireScreen();
    in.additionalCaption = trace && !in.liveAcquireScreen;
    in.channelToEnergy = hooks_.ChannelToEnergy;
    in.channelSpanToEnergy = hooks_.ChannelSpanToEnergy;
    const RoiTableContent content = BuildRoiTable(in);

    setWindowTitle(content.caption);
    picture_->resize(picture_->width(), Px(content.pictureHeightTwips));
    // The window's outer height was the picture's plus 480 twips of caption, border and margins; of these the
    // client area keeps the margins above and below the picture.
    setFixedSize(Px(kPictureWidth + 2 * kMargin), Px(content.pictureHeightTwips + 2 * kMargin));
    for (size_t row = 0; row < content.rows.size() && row < kRows; ++row) {
        const RoiTableRow& r = content.rows[row];
        const QString texts[10] = {r.no,   r.begin,     r.end,       r.centroid, r.integral,
                                   r.area, r.plusMinus, r.areaError, r.fwhm,     r.fwtm};
        for (int c = 0; c < 10; ++c) {
            QLabel& cell = *Cell(static_cast<int>(row), c);
            QFont font = cell.font();
            // The last filling may have shrunk the cell's font. Starting again from the picture's
            // size lets a shorter text grow back; otherwise cells could only get smaller.
            font.setPointSizeF(picture_->font().pointSizeF());
            SetFittedText(cell, texts[c], font);
        }
        // Clears a mark left from before; the cursor's row is marked once, after the filling.
        SetRowMarked(static_cast<int>(row), false);
    }
    // Unused rows keep their old texts but are hidden below. With three ROIs the picture is 1008
    // twips high: row 2 ends at 756 + 204 = 960 and shows, while row 3 would run from 996 to 1200.
    for (int row = static_cast<int>(content.rows.size()); row < kRows; ++row) {
        Cell(row, 6)->setText(v == 1 ? QStringLiteral("±") : QString());
    }
    // The rows past the picture's end, the first of them but for a sliver, are out of sight: hidden, they
    // are no controls cut off at its edge.
    for (int row = 0; row < kRows; ++row)
        for (QLabel* cell : cells_[static_cast<size_t>(row)])
            cell->setVisible(cell->geometry().bottom() < picture_->height());
    SetRowMarked(nMarkedRow_, true);
}

void RoiTableWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        // OrganizeRoiTable has already fixed the size in the constructor, so rect() is final here
        // and the table lands centred on its owner.
        move(owner->geometry().center() - rect().center());
        owner->activateWindow();
    }
}

void RoiTableWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange comes on gaining and on losing activation. Without the isActiveWindow test
    // the owner would also be called forward when the user turns to another program.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && parentWidget()) {
        parentWidget()->activateWindow();
    }
}

void RoiTableWindow::closeEvent(QCloseEvent* event) {
    // Deletion on close waits for the event loop, so the destructor alone would leave the state
    // saying open until then.
    core::State().main.bRoiTableWindowShown = false;
    QWidget::closeEvent(event);
}

// Qt does not pass an unhandled key event beyond a window, so it is sent on by hand. sendEvent
// delivers the same event object at once, before this returns.
void RoiTableWindow::keyPressEvent(QKeyEvent* event) {
    if (parentWidget()) {
        QApplication::sendEvent(parentWidget(), event);
    }
}

// Releases take the same way as presses, so the owner also learns when a key that it got through
// this window is let go.
void RoiTableWindow::keyReleaseEvent(QKeyEvent* event) {
    if (parentWidget()) {
        QApplication::sendEvent(parentWidget(), event);
    }
}

} // namespace display
