/*
 * Three modal-style dialogs that ask what to print, in which scale and in which arrangement. They
 * share their button and caption helpers and hand their results over through core::State().print,
 * written only when OK is clicked; Cancel leaves it untouched. The scale dialog builds on the
 * first one's result, since it changes the sign of the stored print selection. In the arrangement
 * dialog the pictures only report clicks, keys and focus by signal, and the window decides on
 * selection and frame colours.
 */
#include "printing/PrintDialogs.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/WindowPlacement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <tuple>

namespace printing {
namespace {

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Qt makes push buttons in a dialog auto-default; this turns it off for the arrangement
    // window, while FrameAboveButtons turns it on again for its three.
    button->setAutoDefault(false);
    return button;
}

// The options frame above a row of OK (the default button), Cancel and Help; Cancel and Help do their part.
// Return on a focused button presses that one.
std::tuple<QPushButton*, QPushButton*, QPushButton*> FrameAboveButtons(QDialog& dialog, QGroupBox* frame) {
    // OK is left unconnected on purpose of the split in duties: the caller connects it to its own
    // handler, which stores the choice before it accepts.
    auto* ok = MakeButton(&dialog, "CommandOk", QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = MakeButton(&dialog, "CommandCancel", QStringLiteral("Cancel"));
    auto* help = MakeButton(&dialog, "CommandHelp", QStringLiteral("Help"));
    for (QPushButton* button : {ok, cancel, help})
        button->setAutoDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(frame);
    layout->addLayout(row);
    // The dialog takes the size its contents need and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog, [&dialog] { core::SendHelpKey(dialog); });
    return {ok, cancel, help};
}

void Prepare(QDialog& dialog, const char* name, const QString& caption, int32_t helpContext) {
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setWindowTitle(caption);
    dialog.setFont(core::DialogFont(8.25));
    core::SetHelpContext(dialog, helpContext);
}

} // namespace

// ---- Print Manager

PrintManagerWindow::PrintManagerWindow(QWidget* parent) : QDialog(parent, kDialogFlags) {
    Prepare(*this, "PrintManagerWindow", QStringLiteral("Print Manager"), kPrintManagerHelpContext);
    Frame1 = new QGroupBox(QStringLiteral("Options"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    const char* options[2] = {"Print the current spectrum", "Print spectra selected from a directory"};
    const char* checks[4] = {"MCS spectrum", "MCA spectrum", "MCS spectrum", "MCA spectrum (if exists)"};
    auto* frame = new QVBoxLayout(Frame1);
    // Option i owns the check boxes 2i and 2i + 1, so option 1 has boxes 2 and 3. The two radio
    // buttons exclude each other because they share Frame1 as parent.
    for (int i = 0; i < 2; ++i) {
        OptionPrint[std::size_t(i)] = new QRadioButton(QString::fromLatin1(options[i]), Frame1);
        OptionPrint[std::size_t(i)]->setObjectName(QStringLiteral("OptionPrint(%1)").arg(i));
        frame->addWidget(OptionPrint[std::size_t(i)]);
        for (int j = 2 * i; j < 2 * i + 2; ++j) {
            auto* box = new QCheckBox(QString::fromLatin1(checks[j]), Frame1);
            box->setObjectName(QStringLiteral("CheckPrint(%1)").arg(j));
            box->setEnabled(false);
            CheckPrint[std::size_t(j)] = box;
            auto* indent = new QHBoxLayout;
            indent->addSpacing(20);
            indent->addWidget(box);
            frame->addLayout(indent);
            // clicked comes only from the user, not from setChecked, so loading the boxes below
            // runs no handler and has to set the enabled states itself.
            connect(box, &QCheckBox::clicked, this, &PrintManagerWindow::CheckPrint_Click);
        }
        connect(OptionPrint[std::size_t(i)], &QRadioButton::clicked, this,
                [this, i] { OptionPrint_Click(i); });
    }
    std::tie(CommandOk, CommandCancel, CommandHelp) = FrameAboveButtons(*this, Frame1);
    connect(CommandOk, &QPushButton::clicked, this, &PrintManagerWindow::CommandOk_Click);

    // Load: the boxes of the last OK, the current spectrum selected.
    const auto& state = core::State();
    // Whether the spectrum in memory can be printed as an amplitude spectrum; read once here and
    // used again by OptionPrint_Click.
    amplitude_ = state.main.tSpectrum.tMcaState.nMcsInputType != 0;
    // Bit n holds the tick of box n. A stored 6 ticks boxes 1 and 2 when amplitude_ is set;
    // without it box 1 stays clear and disabled, and box 0 is ticked as the one remaining choice.
    const int b = state.print.PrintManagerChecks & 0xFF;
    OptionPrint[0]->setChecked(true);
    CheckPrint[0]->setEnabled(true);
    CheckPrint[0]->setChecked((b & 1) != 0 || !amplitude_);
    if (amplitude_) {
        CheckPrint[1]->setEnabled(true);
        CheckPrint[1]->setChecked((b & 2) != 0);
    }
    CheckPrint[2]->setChecked((b & 4) != 0);
    CheckPrint[3]->setChecked((b & 8) != 0);
    adjustSize();
    core::CentreWindow(*this, parent);
}

// Disabling a pair keeps its ticks, so switching back and forth between the options loses nothing.
void PrintManagerWindow::OptionPrint_Click(int index) {
    const bool files = index == 1;
    CheckPrint[0]->setEnabled(!files);
    CheckPrint[1]->setEnabled(!files && amplitude_);
    CheckPrint[2]->setEnabled(files);
    CheckPrint[3]->setEnabled(files);
    UpdateOk();
}

void PrintManagerWindow::CheckPrint_Click() {
    UpdateOk();
}

// Only the chosen option's pair counts, because ticks in the disabled pair are still there. With
// option 1 chosen, boxes 2 and 3 decide.
void PrintManagerWindow::UpdateOk() {
    const int first = OptionPrint[0]->isChecked() ? 0 : 2;
    CommandOk->setEnabled(CheckPrint[std::size_t(first)]->isChecked() ||
                          CheckPrint[std::size_t(first + 1)]->isChecked());
}

// All four ticks are remembered for the next opening, but only the chosen pair becomes the
// selection. With boxes 0, 2 and 3 ticked, 13 is remembered; the selection is 1 for the current
// spectrum and 12 for files.
void PrintManagerWindow::CommandOk_Click() {
    auto& print = core::State().print;
    int checks = 0;
    for (int n = 0; n < 4; ++n)
        checks |= CheckPrint[std::size_t(n)]->isChecked() ? 1 << n : 0;
    print.PrintManagerChecks = static_cast<int16_t>(checks);
    print.nPrintSelection = static_cast<int16_t>(OptionPrint[0]->isChecked() ? checks & 3 : checks & 12);
    accept();
}

// ---- Scale mode

ScaleWindow::ScaleWindow(QWidget* parent) : QDialog(parent, kDialogFlags) {
    Prepare(*this, "ScaleWindow", QStringLiteral("Scale mode"), kScaleWindowHelpContext);
    Frame1 = new QGroupBox(QStringLiteral("Scale mode for printing"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frame = new QVBoxLayout(Frame1);
    const char* captions[3] = {"linear", "logarithmic", "offset linear"};
    for (int i = 0; i < 3; ++i) {
        OptionScaleMode[std::size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), Frame1);
        OptionScaleMode[std::size_t(i)]->setObjectName(QStringLiteral("OptionScaleMode(%1)").arg(i));
        frame->addWidget(OptionScaleMode[std::size_t(i)]);
    }
    std::tie(CommandOk, CommandCancel, CommandHelp) = FrameAboveButtons(*this, Frame1);
    // The tab order runs from the options to Help, Cancel and then OK, the reverse of the buttons'
    // order on screen.
    setTabOrder(OptionScaleMode[0], OptionScaleMode[1]);
    setTabOrder(OptionScaleMode[1], OptionScaleMode[2]);
    setTabOrder(OptionScaleMode[2], CommandHelp);
    setTabOrder(CommandHelp, CommandCancel);
    setTabOrder(CommandCancel, CommandOk);
    // The first option takes the focus on opening and is thereby chosen; the last choice is not shown.
    OptionScaleMode[0]->setChecked(true);
    OptionScaleMode[0]->setFocus();
    connect(CommandOk, &QPushButton::clicked, this, &ScaleWindow::CommandOk_Click);
    adjustSize();
    core::CentreWindow(*this, parent);
}

void ScaleWindow::CommandOk_Click() {
    auto& print = core::State().print;
    // The modes are stored as 0, 2 and 4, not as the option's index.
    print.PrintScaleMode = OptionScaleMode[0]->isChecked() ? 0 : OptionScaleMode[1]->isChecked() ? 2 : 4;
    // OK negates the selection, so 3 becomes -3. It must therefore be set anew before the dialog
    // is used again, or a second OK would turn the sign back.
    print.nPrintSelection = static_cast<int16_t>(-print.nPrintSelection);
    accept();
}

// ---- Arrangement

namespace {
const QColor kRed(255, 0, 0);
const QColor kDarkRed(192, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);

// Red marks the selected picture and grey the others; the darker shade of either marks the
// keyboard focus.
QColor FrameColour(bool selected, bool focused) {
    if (selected)
        return focused ? kDarkRed : kRed;
    return focused ? kGrey : kLightGrey;
}
} // namespace

ShapeSelected::ShapeSelected(QWidget* parent) : QWidget(parent), colour_(kLightGrey) {}

void ShapeSelected::SetBorderColour(QColor colour) {
    colour_ = colour;
    update();
}

void ShapeSelected::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(colour_, 2));
    // A pen two pixels wide reaches one pixel to each side of its path, so the inset of 1 keeps
    // the whole stroke inside the widget.
    painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
}

// The index must lie in 0 to 4, since paintEvent uses it unchecked to pick a sketch. Strong focus
// lets both Tab and a click reach the picture.
PictureFormat::PictureFormat(int index, QWidget* parent) : QWidget(parent), index_(index) {
    setObjectName(QStringLiteral("PictureFormat(%1)").arg(index));
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(99, 99);
}

void PictureFormat::paintEvent(QPaintEvent*) {
    // A page on a grey ground: white cells parted by grey lines.
    struct Sketch {
        bool landscape;
        int columns, rows;
    };
    // The order is that of the formats: columns times rows gives 1, 2, 4, 8 and 16 cells, which is
    // the 1 << index stored by FormatWindow::CommandOk_Click.
    constexpr Sketch kSketches[5] = {{true, 1, 1}, {false, 1, 2}, {true, 2, 2}, {false, 2, 4}, {true, 4, 4}};
    const Sketch& sketch = kSketches[index_];
    QPainter painter(this);
    painter.fillRect(rect(), QColor(160, 160, 160));
    const QRect page = sketch.landscape ? QRect(6, 20, 87, 59) : QRect(20, 6, 59, 87);
    const double w = double(page.width()) / sketch.columns;
    const double h = double(page.height()) / sketch.rows;
    for (int c = 0; c < sketch.columns; ++c)
        for (int r = 0; r < sketch.rows; ++r)
            painter.fillRect(QRectF(page.left() + c * w + 1, page.top() + r * h + 1, w - 2, h - 2),
                             Qt::white);
}

void PictureFormat::mousePressEvent(QMouseEvent*) {
    emit Clicked(index_);
}

// The base class is not called, so the key stops here and Return on a picture selects it instead
// of reaching the dialog's default handling.
void PictureFormat::keyPressEvent(QKeyEvent* event) {
    emit KeyPressed(index_, event->key());
}

void PictureFormat::focusInEvent(QFocusEvent*) {
    emit FocusChanged(index_, true);
}

void PictureFormat::focusOutEvent(QFocusEvent*) {
    emit FocusChanged(index_, false);
}

FormatWindow::FormatWindow(QWidget* parent) : QDialog(parent, kDialogFlags) {
    Prepare(*this, "FormatWindow", QStringLiteral("Arrangement"), kFormatWindowHelpContext);
    for (int n = 0; n < 5; ++n) {
        // The frame is created before its picture and so lies beneath it; being larger, it shows
        // as a border around the picture.
        auto* shape = new ShapeSelected(this);
        shape->setObjectName(QStringLiteral("ShapeSelected(%1)").arg(n));
        shape->setGeometry(15 + 120 * n, 15, 110, 110);
        Shape[std::size_t(n)] = shape;
        auto* picture = new PictureFormat(n, this);
        picture->move(20 + 120 * n, 20);
        Picture[std::size_t(n)] = picture;
        connect(picture, &PictureFormat::Clicked, this, &FormatWindow::PictureFormat_Click);
        connect(picture, &PictureFormat::KeyPressed, this, &FormatWindow::PictureFormat_Key);
        connect(picture, &PictureFormat::FocusChanged, this, &FormatWindow::PictureFormat_Focus);
    }
    CommandOk = MakeButton(this, "CommandOk", QStringLiteral("Ok"));
    CommandCancel = MakeButton(this, "CommandCancel", QStringLiteral("Cancel"));
    CommandHelp = MakeButton(this, "CommandHelp", QStringLiteral("Help"));
    core::ReturnPressesFocusedButton({CommandOk, CommandCancel, CommandHelp});
    // Window and buttons in the twips of the window's design, scaled as a pixel-based form.
    const double factor = double(core::kTwipsPerPixel) / 12.0;
    const auto scaled = [factor](int v) { return static_cast<int>(v * factor + 0.5); };
    CommandOk->setGeometry(scaled(252), scaled(108), scaled(68), scaled(22));
    CommandCancel->setGeometry(scaled(332), scaled(108), scaled(68), scaled(22));
    CommandHelp->setGeometry(scaled(412), scaled(108), scaled(68), scaled(22));
    setFixedSize(scaled(492), scaled(144));
    for (int n = 0; n < 4; ++n)
        setTabOrder(Picture[std::size_t(n)], Picture[std::size_t(n + 1)]);
    setTabOrder(Picture[4], CommandOk);
    setTabOrder(CommandOk, CommandCancel);
    setTabOrder(CommandCancel, CommandHelp);
    connect(CommandOk, &QPushButton::clicked, this, &FormatWindow::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CommandHelp, &QPushButton::clicked, this, [this] { core::SendHelpKey(*this); });

    // Only negative counts are matched here: -4 selects picture 2, while -1 or a positive count
    // selects picture 0.
    switch (core::State().print.SpectraPerPage) {
    case -2:
        nSelectedFormat = 1;
        break;
    case -4:
        nSelectedFormat = 2;
        break;
    case -8:
        nSelectedFormat = 3;
        break;
    case -16:
        nSelectedFormat = 4;
        break;
    default:
        nSelectedFormat = 0;
        break;
    }
    // Plain red, as no picture has the focus yet; PictureFormat_Focus darkens it once the focus
    // arrives.
    Shape[std::size_t(nSelectedFormat)]->SetBorderColour(kRed);
    core::CentreWindow(*this, nullptr);
}

// The old frame is cleared before nSelectedFormat changes, as its index is lost afterwards. The
// new one is dark red at once because a picture that is clicked or receives a key has the focus.
// Clicking the selected picture again ends in the same colour.
void FormatWindow::PictureFormat_Click(int index) {
    Shape[std::size_t(nSelectedFormat)]->SetBorderColour(kLightGrey);
    nSelectedFormat = static_cast<int16_t>(index);
    Shape[std::size_t(index)]->SetBorderColour(kDarkRed);
}

// The arrow keys walk along the pictures and leave the row at its ends: right from picture 4 goes
// to OK, left from picture 0 to Help. Moving the focus does not change the selection; Space or
// Return does.
void FormatWindow::PictureFormat_Key(int index, int key) {
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (index != nSelectedFormat)
            PictureFormat_Click(index);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (index < 4)
            Picture[std::size_t(index + 1)]->setFocus();
        else
            CommandOk->setFocus();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (index > 0)
            Picture[std::size_t(index - 1)]->setFocus();
        else
            CommandHelp->setFocus();
        break;
    default:
        break;
    }
}

// When the focus moves from selected picture 1 to picture 2, frame 1 goes from dark red to red and
// frame 2 from light grey to grey.
void FormatWindow::PictureFormat_Focus(int index, bool in) {
    Shape[std::size_t(index)]->SetBorderColour(FrameColour(index == nSelectedFormat, in));
}

void FormatWindow::CommandOk_Click() {
    // The index becomes a count of spectra: picture 3, with two columns of four, stores 8.
    core::State().print.SpectraPerPage = static_cast<int16_t>(1 << nSelectedFormat);
    accept();
}

} // namespace printing
