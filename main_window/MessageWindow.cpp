#include "main_window/MessageWindow.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/Seams.h"
#include "core/Sounds.h"
#include "core/UiSeams.h"
#include "core/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace main_window {
namespace {

using core::PixelsToTwips;
using core::TwipsToPixels;

constexpr int kDesignWidthTwips = 5715;
constexpr int kDesignHeightTwips = 2010;
constexpr int kLabelLeftTwips = 960;
constexpr int kLabelTopTwips = 240;
constexpr int kIconLeftTwips = 240;
constexpr int kIconTopTwips = 240;
constexpr int kCheckHeightTwips = 312;
constexpr int kButtonWidthTwips = 1212;
constexpr int kButtonHeightTwips = 372;
constexpr int kExtraWidthTwips = 1320;
constexpr int kMinWidthTwips = 5784;
constexpr int kExtraHeightTwips = 1700;
constexpr int kMinHeightTwips = 1900;
constexpr int kCheckRowTwips = 360;
constexpr int kCheckGapTwips = 720;
constexpr int kButtonsFromBottomTwips = 900;

QLabel* MakeIcon(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap) {
    auto* icon = new QLabel(parent);
    icon->setObjectName(QString::fromLatin1(name));
    icon->setPixmap(parent->style()->standardIcon(pixmap).pixmap(32, 32));
    icon->setGeometry(TwipsToPixels(kIconLeftTwips), TwipsToPixels(kIconTopTwips), 32, 32);
    return icon;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(core::DialogFont(9.75));
    // Return presses the focused button, as in a dialog.
    button->setAutoDefault(true);
    button->resize(TwipsToPixels(kButtonWidthTwips), TwipsToPixels(kButtonHeightTwips));
    return button;
}

// The lines of a message, each no wider than `width` pixels: a longer one (a long path) breaks after the last
// "/" or blank within the width, or where the width ends when it holds none.
QString FitLines(const QString& text, const QFontMetrics& metrics, int width) {
    // Measured as the label sizes itself: its width is the line's rounded up, where the advance rounds to the
    // nearest pixel and so may fall short by one.
    const auto widthOf = [&metrics](const QString& line) {
        return metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, line).width();
    };
    QStringList fitted;
    for (QString line : text.split(QLatin1Char('\n'))) {
        while (line.size() > 1 && widthOf(line) > width) {
            qsizetype fits = 1;
            while (fits < line.size() && widthOf(line.left(fits + 1)) <= width)
                ++fits;
            qsizetype cut = fits;
            for (qsizetype i = fits - 1; i > 0; --i) {
                const QChar c = line[i];
                if (c == QLatin1Char('/') || c == QLatin1Char(' ')) {
                    cut = i + 1;
                    break;
                }
            }
            fitted << line.left(cut);
            line.remove(0, cut);
        }
        fitted << line;
    }
    return fitted.join(QLatin1Char('\n'));
}

} // namespace

MessageWindow::MessageWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("MessageWindow"));
    LabelMessage = new QLabel(this);
    LabelMessage->setObjectName(QStringLiteral("LabelMessage"));
    LabelMessage->setFont(core::DialogFont(9.75));
    LabelMessage->move(TwipsToPixels(kLabelLeftTwips), TwipsToPixels(kLabelTopTwips));
    PictureIcon0 = MakeIcon(this, "PictureIcon(0)", QStyle::SP_MessageBoxWarning);
    PictureIcon1 = MakeIcon(this, "PictureIcon(1)", QStyle::SP_MessageBoxInformation);
    PictureIcon1->hide();
    CheckNoMore = new QCheckBox(QStringLiteral("Do no more display this message in this session."), this);
    CheckNoMore->setObjectName(QStringLiteral("CheckNoMore"));
    CheckNoMore->setFont(core::DialogFont(8.25, true));
    CheckNoMore->adjustSize();
    CheckNoMore->setGeometry(TwipsToPixels(kLabelLeftTwips), 0, CheckNoMore->width(),
                             TwipsToPixels(kCheckHeightTwips));
    CheckNoMore->hide();
    CommandOk = MakeButton(this, "CommandOk", "Ok");
    CommandCancel = MakeButton(this, "CommandCancel", "Cancel");
    CommandCancel->hide();
    CommandHelp = MakeButton(this, "CommandHelp", "Help");
    connect(CommandOk, &QPushButton::clicked, this, &MessageWindow::CommandOk_Click);
    connect(CommandCancel, &QPushButton::clicked, this, &MessageWindow::CommandCancel_Click);
    connect(CommandHelp, &QPushButton::clicked, this, &MessageWindow::CommandHelp_Click);
    setFixedSize(TwipsToPixels(kDesignWidthTwips - core::kBorderTwips),
                 TwipsToPixels(kDesignHeightTwips - core::kBorderTwips - core::kCaptionTwips));
    // The window takes the keyboard when it comes: OK has it, so that Return answers as in a message box.
    CommandOk->setFocus();

    // Load
    core::CentreWindow(*this, mainWindow_);
    setWindowTitle(QString::fromLatin1(core::kMessageTitle));
    core::State().main.bMessageWindowShown = true;
}

MessageWindow::~MessageWindow() {
    if (!unloaded_)
        core::State().main.bMessageWindowShown = false;
}

void MessageWindow::CheckBox(bool visible) {
    CheckNoMore->setVisible(visible);
    checkBoxOffered_ = visible;
}

void MessageWindow::CancelButton(bool visible) {
    CommandCancel->setVisible(visible);
    cancelButtonOffered_ = visible;
}

void MessageWindow::ThatIcon(int16_t icon) {
    if (icon != 0 && icon != 1)
        return;
    PictureIcon0->setVisible(icon == 0);
    PictureIcon1->setVisible(icon == 1);
}

void MessageWindow::SetMessage(const QString& message) {
    if (message == message_)
        return;
    message_ = message;
    QString shown = message;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The window grows with its text only as far as the screen holds it.
    if (const QScreen* room = screen()) {
        // A window not yet shown has no frame to measure until it exists.
        if (!testAttribute(Qt::WA_WState_Created))
            create();
        const QMargins frame = core::FrameMargins(*this);
        const int width = room->availableGeometry().width() - frame.left() - frame.right() -
                          TwipsToPixels(kExtraWidthTwips - core::kBorderTwips);
        shown = FitLines(shown, QFontMetrics(LabelMessage->font()), width);
    }
    LabelMessage->setText(shown);
    LabelMessage_Change();
}

void MessageWindow::LabelMessage_Change() {
    const QSizeF size = core::SizeAroundLabel(*LabelMessage, QSizeF(kExtraWidthTwips, kExtraHeightTwips),
                                              QSizeF(kMinWidthTwips, kMinHeightTwips));
    const double labelH = PixelsToTwips(LabelMessage->height());
    double width = size.width();
    double height = size.height();
    if (checkBoxOffered_) {
        // The check box needs more than the designed width under our fonts. It starts where the message
        // does, so the window holds it as it holds the message.
        width = std::max(width, PixelsToTwips(CheckNoMore->width()) + kExtraWidthTwips);
        height += kCheckHeightTwips + kCheckRowTwips;
        CheckNoMore->move(CheckNoMore->x(), TwipsToPixels(kLabelTopTwips + labelH + kCheckGapTwips));
    }
    // The sizes are those of the whole window; its inside lacks the border and the caption bar.
    setFixedSize(TwipsToPixels(width - core::kBorderTwips),
                 TwipsToPixels(height - core::kBorderTwips - core::kCaptionTwips));
    const int buttonTop = TwipsToPixels(height - kButtonsFromBottomTwips);
    const double half = (width - core::kBorderTwips) / 2;
    if (cancelButtonOffered_) {
        CommandOk->move(TwipsToPixels(half - 1918), buttonTop);
        CommandCancel->move(TwipsToPixels(half - 606), buttonTop);
        CommandHelp->move(TwipsToPixels(half + 706), buttonTop);
    } else {
        CommandOk->move(TwipsToPixels(half - 1312), buttonTop);
        CommandCancel->move(CommandCancel->x(), buttonTop);
        CommandHelp->move(TwipsToPixels(half + 100), buttonTop);
    }
    core::CentreWindow(*this, mainWindow_);
    core::KeepWithinScreen(*this);
}

void MessageWindow::Unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    core::State().main.bMessageWindowShown = false;
    const bool hadKeyboard = isActiveWindow();
    hide();
    // The keys go back to the main window, as when a message box closes.
    if (hadKeyboard && mainWindow_)
        mainWindow_->activateWindow();
    emit Unloaded();
    deleteLater();
}

void MessageWindow::closeEvent(QCloseEvent* event) {
    // No close box: only OK, Cancel or the program dismiss it.
    if (event->spontaneous())
        event->ignore();
}

// Return answers by OK wherever the focus is but on another button, which Return presses itself; Esc as
// well, or by Cancel where it is offered.
void MessageWindow::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CommandOk->click();
        break;
    case Qt::Key_Escape:
        (cancelButtonOffered_ ? CommandCancel : CommandOk)->click();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MessageWindow::CommandOk_Click() {
    const bool noMore = checkBoxOffered_ && CheckNoMore->checkState() != Qt::Unchecked;
    AcknowledgeMessage(core::HelpContextOf(this), noMore);
    Unload();
}

void MessageWindow::CommandCancel_Click() {
    NoOperation();
    Unload();
}

void MessageWindow::CommandHelp_Click() {
    core::SendHelpKey(*this);
}

MessageWindowService::MessageWindowService(QWidget* mainWindow) : mainWindow_(mainWindow) {
    InstallMessageWindowHost(this);
}

MessageWindowService::~MessageWindowService() {
    InstallMessageWindowHost(nullptr);
    delete window_;
}

void MessageWindowService::Show(const SpecialMessage& message) {
    if (!window_) {
        window_ = new MessageWindow(mainWindow_);
        QObject::connect(window_, &MessageWindow::Unloaded, window_, [this] { window_ = nullptr; });
    }
    MessageWindow& w = *window_;
    w.CommandCancel->setVisible(true);
    w.CancelButton(message.cancelButton);
    w.ThatIcon(message.icon);
    w.CheckBox(message.checkBox);
    if (message.text != w.Message()) {
        core::PlayWarningSound();
        core::LogShownText(w.windowTitle(), message.helpContext, message.text);
    }
    w.SetMessage(message.text);
    core::SetHelpContext(w, message.helpContext);
    if (!w.isVisible()) {
        // It comes up with the keyboard, as a message does, OK focused.
        w.show();
        w.activateWindow();
    }
}

int32_t MessageWindowService::HelpContext() const {
    return window_ ? core::HelpContextOf(window_) : 0;
}

void MessageWindowService::Unload() {
    if (window_)
        window_->Unload();
}

} // namespace main_window
