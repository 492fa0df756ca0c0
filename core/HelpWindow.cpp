#include "core/HelpWindow.h"

#include "core/ProgramState.h"
#include "core/Seams.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>
#include <map>

namespace core {
namespace {

const char* const kHelpContextProperty = "HelpContextID";
const QString kContentsPage = QStringLiteral("qrc:/help/index.html");

// help/map.txt: one "<context number> <page>[#anchor]" a line; "#" begins a comment line.
const std::map<int32_t, QString>& HelpMap() {
    static const std::map<int32_t, QString> map = [] {
        std::map<int32_t, QString> m;
        QFile file(QStringLiteral(":/help/map.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return m;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok = false;
            const int32_t context = parts.size() == 2 ? parts[0].toInt(&ok) : 0;
            if (ok)
                m[context] = parts[1];
        }
        return m;
    }();
    return map;
}

class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // While the setup sender counts down for a stable input only Esc acts.
        if (State().core.bWatchEscape)
            return true;
        const int32_t context = HelpContextOf(static_cast<QWidget*>(watched));
        if (context == 0)
            return false; // the window handles F1 itself, or passes it on
        ShowHelp(context);
        return true;
    }
};

QPointer<HelpWindow> gHelpWindow;
QPointer<QWidget> gMainWindow;

// The window that help is asked from: a modal window while one runs (it alone takes input then), else the
// main window.
QWidget* HelpOwner() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != gHelpWindow ? modal : gMainWindow.data();
}

} // namespace

void SetHelpContext(QWidget& widget, int32_t context) {
    widget.setProperty(kHelpContextProperty, context);
}

int32_t HelpContextOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const int32_t context = w->property(kHelpContextProperty).toInt();
        if (context != 0)
            return context;
    }
    return 0;
}

void InstallHelpKey() {
    static QPointer<HelpKeyFilter> filter;
    if (filter || !qApp)
        return;
    filter = new HelpKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

void SendHelpKey(QWidget& window) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

QUrl HelpPage(int32_t context) {
    const auto& map = HelpMap();
    const auto it = map.find(context);
    if (context == 0 || it == map.end())
        return QUrl(kContentsPage);
    return QUrl(QStringLiteral("qrc:/help/") + it->second);
}

// A window of its own kind that the window system keeps above the window it belongs to (ShowOver).
HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QString::fromLatin1(kMessageTitle) + QStringLiteral(" Help"));
    CommandContents = new QPushButton(QStringLiteral("&Contents"), this);
    CommandContents->setObjectName(QStringLiteral("CommandContents"));
    CommandBack = new QPushButton(QStringLiteral("&Back"), this);
    CommandBack->setObjectName(QStringLiteral("CommandBack"));
    CommandForward = new QPushButton(QStringLiteral("&Forward"), this);
    CommandForward->setObjectName(QStringLiteral("CommandForward"));
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenExternalLinks(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CommandContents);
    buttons->addWidget(CommandBack);
    buttons->addWidget(CommandForward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(Browser);

    // Return presses the focused button, as in a dialog.
    for (QPushButton* button : {CommandContents, CommandBack, CommandForward})
        button->setAutoDefault(true);
    // The page takes the keys first, so that the arrow and page keys scroll it.
    Browser->setFocus();
    CommandBack->setEnabled(false);
    CommandForward->setEnabled(false);
    connect(CommandContents, &QPushButton::clicked, this, &HelpWindow::CommandContents_Click);
    connect(CommandBack, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(CommandForward, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, CommandBack, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, CommandForward, &QPushButton::setEnabled);
    resize(640, 520);
}

void HelpWindow::ShowContext(int32_t context) {
    Browser->setSource(HelpPage(context));
}

QUrl HelpWindow::Source() const {
    return Browser->source();
}

void HelpWindow::ShowOver(QWidget* owner) {
    QWindow* ownerWindow = owner ? owner->window()->windowHandle() : nullptr;
    winId();
    QWindow* own = windowHandle();
    if (own->transientParent() != ownerWindow) {
        // Tied to the owner, the window system keeps the help above it, and a modal owner does not block it;
        // the tie reaches the window system when the window is shown.
        const QRect place = geometry();
        const bool shown = isVisible();
        if (shown)
            hide();
        own->setTransientParent(ownerWindow);
        if (shown)
            setGeometry(place);
    }
    show();
    raise();
    activateWindow();
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::CommandContents_Click() {
    ShowContext(0);
}

void OpenHelp(int32_t context) {
    if (!gHelpWindow) {
        gHelpWindow = new HelpWindow;
        // The help never keeps the program running, and goes when it is closed.
        gHelpWindow->setAttribute(Qt::WA_QuitOnClose, false);
        gHelpWindow->setAttribute(Qt::WA_DeleteOnClose, true);
    }
    gHelpWindow->ShowContext(context);
    gHelpWindow->ShowOver(HelpOwner());
}

HelpWindow* CurrentHelpWindow() {
    return gHelpWindow;
}

void CloseHelp() {
    delete gHelpWindow;
}

void InstallHelpWindow(QWidget* mainWindow) {
    gMainWindow = mainWindow;
    InstallHelpHandler(OpenHelp);
}

} // namespace core
