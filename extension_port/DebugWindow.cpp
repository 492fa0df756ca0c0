#include "extension_port/DebugWindow.h"
#include "extension_port/ExtPortWindows.h"

#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "core/TextHelpers.h"
#include "core/WindowHooks.h"
#include "core/WindowPlacement.h"
#include "extension_port/DebugInfoText.h"
#include "platform/zef_tools/ZefTools.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace extension_port {

DebugWindow::DebugWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("DebugWindow"));
    setWindowTitle(QStringLiteral("MCA-ZEF debug information"));
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    core::SetHelpContext(*this, kHelpContext);
    SSTabGroups = new QTabWidget(this);
    SSTabGroups->setObjectName(QStringLiteral("SSTabGroups"));
    QFont mono(QStringLiteral("Courier New"), 9);
    mono.setStyleHint(QFont::Monospace);
    const auto page = [&](const QString& name, const QString& caption) {
        auto* tab = new QWidget;
        SSTabGroups->addTab(tab, caption);
        auto* text = new QPlainTextEdit(tab);
        // The page keeps its box inside it at any size of the window.
        auto* fill = new QVBoxLayout(tab);
        fill->addWidget(text);
        text->setObjectName(name);
        text->setReadOnly(true);
        text->setFont(mono);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return text;
    };
    TextInfo1 = page(QStringLiteral("TextInfo1"), QStringLiteral("Info 1"));
    TextInfo2 = page(QStringLiteral("TextInfo2"), QStringLiteral("Info 2"));
    TextInfo2->setPlainText(QStringLiteral("Text2\r\n"));
    TextInfo2->hide();
    connect(SSTabGroups, &QTabWidget::currentChanged, this, &DebugWindow::SSTabGroups_Click);

    // A quarter of the screen's width, its whole height, at its right edge; once shown, with its frame.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const int width = area.width() / 4;
        setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    }
    UpdateDebugInfo();
    core::State().main.bDebugWindowShown = true;
}

DebugWindow::~DebugWindow() {
    core::State().main.bDebugWindowShown = false;
}

void DebugWindow::UpdateDebugInfo() {
    const auto& st = core::State();
    const auto& s = st.main.tSpectrum;
    if (SSTabGroups->currentIndex() == 1) {
        if (uint32_t(s.tMcaStateZef.lFeatureFlags) & devlink::feature::DebugText) {
            std::array<char, 1000> buffer{};
            (void)zef_tools::GetMcaZefDebugInfo(buffer.data(), int32_t(buffer.size()));
            // Without a NUL the whole buffer is the text.
            const QString text =
                core::TrimAtNull(QString::fromLatin1(buffer.data(), qsizetype(buffer.size())));
            TextInfo2->setPlainText(text + QStringLiteral("\r\n"));
        }
        return;
    }
    DebugRecords r;
    r.commParam = st.core.tCommParameter;
    r.state = s.tMcaState;
    r.power = s.tMcaPower;
    r.system = s.tMcaSystemData;
    r.zef = s.tMcaStateZef;
    r.zefEx = s.tMcaStateZefEx;
    r.zefEx2 = s.tMcaStateZefEx2;
    TextInfo1->setPlainText(DebugInfo1Text(r));
}

QString DebugWindow::InfoText() const {
    // The text boxes hold line feeds; the texts are kept with CR LF, as they were set.
    const auto crlf = [](QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); };
    return crlf(TextInfo1->toPlainText()) + crlf(TextInfo2->toPlainText());
}

void DebugWindow::SSTabGroups_Click(int tab) {
    TextInfo1->setVisible(tab == 0);
    TextInfo2->setVisible(tab == 1);
    UpdateDebugInfo();
}

bool DebugWindow::event(QEvent* e) {
    // The keys stay with the main window.
    if (e->type() == QEvent::WindowActivate)
        if (auto* main = core::MainWindow())
            main->TakeFocus();
    return QDialog::event(e);
}

void DebugWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FitToScreen();
}

void DebugWindow::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // The desktop tells its frame only after the window is shown: the fit is made again for it once.
    if (isVisible() && !fitting_ && core::FrameMargins(*this) != fittedFrame_)
        FitToScreen();
}

int DebugWindow::LongestLine() const {
    int longest = 0;
    for (const QPlainTextEdit* text : {TextInfo1, TextInfo2})
        for (const QString& line : text->toPlainText().split(QLatin1Char('\n')))
            longest = std::max(longest, text->fontMetrics().horizontalAdvance(line));
    return longest;
}

void DebugWindow::FitToScreen() {
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    fitting_ = true;
    const QRect area = screen->availableGeometry();
    const QMargins frame = core::FrameMargins(*this);
    const int sides = frame.left() + frame.right();
    // The lines do not wrap, so that the values stand in their columns: the window is as wide as the longest
    // line needs beside everything around the text, a quarter of the screen at least.
    const int room = TextInfo1->viewport()->width() - 2 * int(TextInfo1->document()->documentMargin());
    const int needed = width() + LongestLine() - room + TextInfo1->cursorWidth();
    const int inner =
        std::clamp(std::max(area.width() / 4 - sides, needed), 1, std::max(1, area.width() - sides));
    setGeometry(area.right() + 1 - frame.right() - inner, area.top() + frame.top(), inner,
                std::max(1, area.height() - frame.top() - frame.bottom()));
    fittedFrame_ = frame;
    fitting_ = false;
}

void DebugWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    SSTabGroups->setGeometry(rect());
    // 288 twips below the tab control's top: the boxes sit on the pages, which begin under the tab row.
    const int tabRow = SSTabGroups->tabBar()->height();
    const int edge = core::TwipsToPixels(24), top = std::max(0, core::TwipsToPixels(288) - tabRow);
    for (QPlainTextEdit* text : {TextInfo1, TextInfo2})
        text->parentWidget()->layout()->setContentsMargins(edge, top, edge, edge);
}

void DebugWindow::closeEvent(QCloseEvent* e) {
    core::State().main.bDebugWindowShown = false;
    QDialog::closeEvent(e);
}

// The keys belong to the main window.
void DebugWindow::keyPressEvent(QKeyEvent* e) {
    ForwardKey(*e);
}

void DebugWindow::keyReleaseEvent(QKeyEvent* e) {
    ForwardKey(*e);
}

// A modeless window ends by closing, so that it goes with its flag.
void DebugWindow::reject() {
    close();
}

} // namespace extension_port
