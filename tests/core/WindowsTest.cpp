/*
 * Exercises the small helper windows of the core: progress, prompt and help windows, the warning
 * sounds and the main toolbar. The progress and prompt tests first create a service object on the
 * main window, and free functions or a task object then make that service's window appear, change
 * and go. Without a living service the same calls run but open nothing. Results are read from the
 * window itself, from the shared state behind S(), or from the seams, which record sounds and help
 * numbers in call order.
 */
#include "core/HelpWindow.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/Sounds.h"
#include "core/TipWindow.h"
#include "core/ToolbarButtons.h"
#include "core/WaitWindow.h"
#include "core/WindowPlacement.h"
#include "tests/support/Fixtures.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>

#include <set>

namespace {

class CoreWindowsTest : public testing_support::VeltraTest {
protected:
    CoreWindowsTest() {
        mainWindow.setGeometry(100, 100, 640, 480);
        mainWindow.show();
    }
    // Centre of a window in global coordinates.
    static QPoint Centre(const QWidget& w) { return w.frameGeometry().center(); }

    // As a fixture member it outlives the services that the test bodies create on the stack with a
    // pointer to it.
    QWidget mainWindow;
};

TEST_F(CoreWindowsTest, SoundsGoThroughTheSoundSeam) {
    core::PlayWarningSound();
    core::PlayShortSound();
    // The vectors are compared element by element, so a swapped order or an extra sound fails as
    // well.
    EXPECT_EQ(seams.sounds, (std::vector<core::Sound>{core::Sound::Warning, core::Sound::Short}));
}

TEST_F(CoreWindowsTest, ProgressWindowAdvancesToItsMaximumAndGoesWithTheTask) {
    // The service has to exist before the task starts, or the task has no window. The inner block
    // ends the task while the service still lives, so the last check sees the window go with the
    // task and not with the service.
    core::WaitWindowService service(&mainWindow);
    {
        core::ProgressTask task(QStringLiteral("Writing spectrum file."), 3);
        core::WaitWindow* w = service.Window();
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->Label->text(), "Writing spectrum file.");
        // At 15 twips per pixel 4800 / 15 = 320 and 840 / 15 = 56.
        EXPECT_EQ(w->size(), QSize(320, 56)); // 4800 x 840 twips
        auto* bar = w->findChild<QProgressBar*>("ProgressBar");
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->value(), 0);
        // Five increments against a maximum of 3: the value has to stop at 3.
        for (int i = 0; i < 5; ++i)
            task.Increment();
        EXPECT_EQ(w->Value(), 3.0f) << "the bar never overflows";
        EXPECT_EQ(bar->value(), 3);
        EXPECT_EQ(bar->maximum(), 3);
        // The value may also go back and may be fractional; the window keeps 1.5 although a
        // QProgressBar holds whole numbers.
        task.SetValue(1.5f);
        EXPECT_EQ(w->Value(), 1.5f);
        // The distance is |dx| + |dy|, so 2 allows one pixel of rounding in each direction.
        EXPECT_LE((Centre(*w) - Centre(mainWindow)).manhattanLength(), 2) << "centred over the main window";
    }
    EXPECT_FALSE(service.Window()) << "unloaded when the task ends";
}

TEST_F(CoreWindowsTest, ProgressTaskWithoutWindowShowsNothing) {
    const auto shown = [] {
        QWidgetList visible;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                visible << w;
        return visible;
    };
    const QWidgetList before = shown();
    // Proves that the list does find visible windows; two empty lists would compare equal and show
    // nothing.
    ASSERT_TRUE(before.contains(&mainWindow));
    // A window layer that has ended takes its window with it.
    { core::WaitWindowService ended(&mainWindow); }
    core::ProgressTask task(QStringLiteral("Reading spectrum file."), 10);
    task.Increment();
    task.SetLabel(QStringLiteral("Writing spectrum file."));
    EXPECT_EQ(shown(), before);
}

TEST_F(CoreWindowsTest, PromptWindowShowsResizesAndHides) {
    core::TipWindowService service(&mainWindow);
    core::HideTip(); // nothing shown: nothing happens
    EXPECT_FALSE(S().core.TipShown);

    core::ShowTip(QStringLiteral("To save spectrum press F5."));
    core::TipWindow* w = service.Window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(S().core.TipShown);
    EXPECT_EQ(w->LabelTip->text(), "To save spectrum press F5.");
    // A copy, because the next prompt resizes this same window.
    const QSize shortSize = w->size();
    EXPECT_LE((Centre(*w) - Centre(mainWindow)).manhattanLength(), 2);
    // Hand and text are centred in height.
    EXPECT_NEAR(w->PictureHand->geometry().center().y(), w->height() / 2, 1);
    EXPECT_NEAR(w->LabelTip->geometry().center().y(), w->height() / 2, 1);

    core::ShowTip(
        QStringLiteral("Waiting 30 seconds until the input signal is stable. Please do not touch the "
                       "analyser meanwhile."));
    EXPECT_EQ(service.Window(), w) << "one window only";
    EXPECT_GT(w->width(), shortSize.width());
    // The window is the label's width plus 1320 twips, 88 pixels at 15 twips per pixel. Going
    // through twips and back repeats the rounding of the conversion functions.
    EXPECT_EQ(w->width(), core::TwipsToPixels(core::PixelsToTwips(w->LabelTip->width()) + 1320));
    EXPECT_LE((Centre(*w) - Centre(mainWindow)).manhattanLength(), 2) << "centred again";

    core::HideTip();
    EXPECT_FALSE(service.Window());
    EXPECT_FALSE(S().core.TipShown);
}

TEST_F(CoreWindowsTest, ShortPromptKeepsTheMinimumSize) {
    core::TipWindowService service(&mainWindow);
    core::ShowTip(QStringLiteral("F4"));
    const core::TipWindow* w = service.Window();
    EXPECT_EQ(w->width(), core::TwipsToPixels(2052));
    const double labelHeight = core::PixelsToTwips(w->LabelTip->height());
    // The label gets 1100 twips of extra height, but the window is not lower than 1300 twips. The
    // minimum therefore decides for labels under 200 twips, about 13 pixels.
    EXPECT_EQ(w->height(), core::TwipsToPixels(std::max(labelHeight + 1100, 1300.0)));
}

TEST_F(CoreWindowsTest, PromptWindowPassesFunctionKeysOnToTheMainWindow) {
    std::vector<std::tuple<QEvent::Type, int, Qt::KeyboardModifiers>> received;
    // A click with Ctrl also sends events for the Ctrl key itself; the filter on F4 keeps them out
    // of the count below.
    core::InstallTipKeyHandler([&](QKeyEvent& e) {
        if (e.key() == Qt::Key_F4)
            received.emplace_back(e.type(), e.key(), e.modifiers());
    });
    core::TipWindowService service(&mainWindow);
    core::ShowTip(QStringLiteral("To start measurement press F4."));
    QTest::keyClick(service.Window(), Qt::Key_F4);
    QTest::keyClick(service.Window(), Qt::Key_F4, Qt::ControlModifier);
    // The handler refers to the local vector, so it has to be removed before the test returns.
    core::InstallTipKeyHandler(nullptr);

    // Two clicks of one press and one release each. ASSERT stops here on a wrong count, before the
    // elements are indexed.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0], std::make_tuple(QEvent::KeyPress, int(Qt::Key_F4), Qt::KeyboardModifiers()));
    EXPECT_EQ(received[1], std::make_tuple(QEvent::KeyRelease, int(Qt::Key_F4), Qt::KeyboardModifiers()));
    EXPECT_EQ(received[2],
              std::make_tuple(QEvent::KeyPress, int(Qt::Key_F4), Qt::KeyboardModifiers(Qt::ControlModifier)));
}

TEST_F(CoreWindowsTest, PromptWithoutWindowOnlyKeepsItsText) {
    core::ShowTip(QStringLiteral("Read setup file or do setup."));
    EXPECT_EQ(S().core.sTipText, "Read setup file or do setup.");
    EXPECT_FALSE(S().core.TipShown);
}

TEST_F(CoreWindowsTest, HelpWindowOpensThePageOfAContextNumber) {
    core::OpenHelp(10012);
    core::HelpWindow* w = core::CurrentHelpWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Source(), QUrl("qrc:/help/message-window.html#slow-clock"));
    auto* browser = w->findChild<QTextBrowser*>("Browser");
    EXPECT_TRUE(browser->toPlainText().contains("Increase the processor clock"));

    core::OpenHelp(999999);
    EXPECT_EQ(core::CurrentHelpWindow(), w) << "one help window";
    EXPECT_EQ(w->Source(), QUrl("qrc:/help/index.html")) << "an unknown number opens the contents";
    EXPECT_TRUE(browser->toPlainText().contains("Contents"));

    // Number 2310 leads to the smoothing page. Going to the contents and back again shows that the
    // button's jump is entered in the history.
    core::OpenHelp(2310);
    QTest::mouseClick(w->findChild<QPushButton*>("CommandContents"), Qt::LeftButton);
    EXPECT_EQ(w->Source(), QUrl("qrc:/help/index.html"));
    QTest::mouseClick(w->findChild<QPushButton*>("CommandBack"), Qt::LeftButton);
    EXPECT_EQ(w->Source(), QUrl("qrc:/help/smoothing.html"));
    core::CloseHelp();
    EXPECT_FALSE(core::CurrentHelpWindow());
}

TEST_F(CoreWindowsTest, EveryMappedHelpPageExists) {
    for (const int32_t context : {0, 10006, 10007, 10008, 10012, 10013, 10405, 2310, 2311}) {
        const QUrl page = core::HelpPage(context);
        // The path of a qrc URL with a colon in front is the resource's file name. path() leaves
        // out the part after '#', so the anchor within a page is not checked here.
        EXPECT_TRUE(QFile::exists(":" + page.path())) << context << " " << page.toString().toStdString();
    }
    // Unknown numbers open the contents page, which exists, so the existence checks alone would
    // also pass with an unread map.
    EXPECT_NE(core::HelpPage(10013), core::HelpPage(0));

    // The whole map: each number names one page, and that page is there. Windows of several folders choose
    // their numbers; a number given twice silently opened the first page only.
    QFile map(QStringLiteral(":/help/map.txt"));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly | QIODevice::Text));
    std::set<int> seen;
    while (!map.atEnd()) {
        const QString line = QString::fromUtf8(map.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The number is the text before the first blank; toInt() gives 0 where that is no number.
        const int context = line.section(' ', 0, 0).toInt();
        EXPECT_TRUE(seen.insert(context).second) << "context " << context << " is mapped twice";
        const QUrl page = core::HelpPage(context);
        EXPECT_TRUE(QFile::exists(":" + page.path())) << context << " " << page.toString().toStdString();
    }
    // An empty map would skip the loop and pass, so a minimum count is asked for.
    EXPECT_GT(seen.size(), 50u);
}

TEST_F(CoreWindowsTest, F1OpensTheHelpOfTheWindowItIsPressedIn) {
    core::InstallHelpKey();
    QWidget window;
    core::SetHelpContext(window, 4242);
    auto* inner = new QLabel("x", &window);
    window.show();
    // The key goes to the label, which has no number of its own; the number set on the window
    // around it has to be found.
    QTest::keyClick(inner, Qt::Key_F1);
    QTest::keyClick(&window, Qt::Key_F1, Qt::ShiftModifier); // not the help key
    EXPECT_EQ(seams.helpContexts, std::vector<int>{4242});

    QWidget noContext;
    noContext.show();
    QTest::keyClick(&noContext, Qt::Key_F1);
    EXPECT_EQ(seams.helpContexts.size(), 1u) << "a window without number keeps F1 for itself";
}

TEST_F(CoreWindowsTest, ToolbarGetsItsThirtyTwoItems) {
    QToolBar toolbar;
    QAction ownConnect(QStringLiteral("&Connect MCA"));
    ownConnect.setObjectName("CmdFileConnect");
    // The lookup offers an existing action for one key and null for the others, and those still
    // get an item with their key as object name.
    core::BuildToolbarButtons(toolbar, core::ToolbarImages(), [&](const QString& key) {
        return key == "CmdFileConnect" ? &ownConnect : nullptr;
    });
    const QList<QAction*> items = toolbar.actions();
    ASSERT_EQ(items.size(), 32);
    EXPECT_TRUE(items[9]->isSeparator());
    EXPECT_TRUE(items[22]->isSeparator());
    EXPECT_TRUE(items[28]->isSeparator());
    EXPECT_EQ(items[7], &ownConnect) << "the menu command's own action";
    // The tool tip is the action's text without the '&' that marks the menu shortcut.
    EXPECT_EQ(ownConnect.toolTip(), "Connect MCA");
    EXPECT_EQ(ownConnect.statusTip(), "Connect / Disconnect");
    EXPECT_EQ(items[0]->objectName(), "CmdFileOpen");
    EXPECT_EQ(items[31]->objectName(), "CmdHelpAbout");
    EXPECT_EQ(items[31]->toolTip(), "About");
    EXPECT_FALSE(items[0]->icon().isNull());
    EXPECT_EQ(core::ToolbarImages().size(), 30);
}

} // namespace
