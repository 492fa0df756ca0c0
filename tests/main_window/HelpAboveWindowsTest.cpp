// Help asked for in a modal window, by F1 or by the window's Help button, as a person asks for it: the help
// window opens over that window at its topic, has the keyboard while the modal window runs, scrolls and
// closes by its keys, and the window it was asked from stays open.
#include "core/HelpWindow.h"
#include "core/ToolbarLayout.h"
#include "tests/support/SetupDialogFixture.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <string>
#include <vector>

namespace {

using testing_support::UserInput;

class HelpAboveWindows : public testing_support::ToolWindowsTest {
protected:
    void SetUp() override {
        ToolWindowsTest::SetUp();
        core::InstallHelpKey();
    }
    void TearDown() override {
        core::CloseHelp();
        ToolWindowsTest::TearDown();
    }
    // The program started with the help window and a modal dialog run as exec() runs it: shown application
    // modal, and given the keyboard. The test works the dialog while it is shown.
    void StartWithHelp() {
        // Stabilising, so that its area and time can be set too.
        StartLastUsed(devlink::sim::DefaultProfile(), [] {
            ASSERT_EQ(devlink::QORN_SET_STABILISATION(int16_t(0x8384), 850, 950), 0);
            ASSERT_EQ(devlink::QORN_SET_STAB_PARAM(30, 5000), 0);
        });
        window->show();
        QApplication::setActiveWindow(window.get());
        core::InstallHelpWindow(window.get());
        core::InstallModalHandler([this](QDialog& dialog) {
            if (dialog.windowModality() == Qt::NonModal)
                dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            if (!inside.empty()) {
                auto work = std::move(inside.front());
                inside.erase(inside.begin());
                work(dialog);
            }
            if (dialog.isVisible())
                dialog.reject();
            return dialog.result();
        });
    }

    // The help over `owner`, at the page of `context`, with the keyboard, and taking keys while `owner` stays
    // open: End scrolls a long page to its end, Esc closes the help.
    static void ExpectHelpAbove(UserInput& input, QWidget& owner, int context, const std::string& how) {
        SCOPED_TRACE(how);
        QCoreApplication::processEvents();
        QPointer<core::HelpWindow> help = core::CurrentHelpWindow();
        ASSERT_NE(help, nullptr) << "no help window";
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->Source().toString().toStdString(), core::HelpPage(context).toString().toStdString());
        EXPECT_TRUE(help->isActiveWindow());
        EXPECT_EQ(QApplication::activeWindow(), help);
        ASSERT_NE(help->windowHandle(), nullptr);
        EXPECT_EQ(help->windowHandle()->transientParent(), owner.windowHandle())
            << "the help does not belong to the window it was asked from";
        auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("Browser"));
        ASSERT_NE(browser, nullptr);
        QScrollBar* bar = browser->verticalScrollBar();
        bar->setValue(0);
        input.Key(Qt::Key_End);
        if (bar->maximum() > 0) {
            EXPECT_EQ(bar->value(), bar->maximum()) << "End does not reach the help's page";
        }
        input.Key(Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(help && help->isVisible()) << "Esc does not close the help";
        EXPECT_TRUE(owner.isVisible()) << "the window the help was asked from closed";
        if (owner.isModal()) {
            EXPECT_EQ(QApplication::activeModalWidget(), &owner);
        }
        if (help)
            help->close();
        // The window system gives the keyboard back to the window under the closed one.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(&owner);
    }

    // Asks for help in the dialog by F1, then by its Help button when it has one.
    static void AskForHelpIn(UserInput& input, QWidget& dialog, int context) {
        input.Key(Qt::Key_F1);
        ExpectHelpAbove(input, dialog, context, "F1");
        if (auto* button = dialog.findChild<QPushButton*>(QStringLiteral("CommandHelp"));
            button && button->isVisible()) {
            input.Click(*button);
            ExpectHelpAbove(input, dialog, context, "Help button");
        }
    }

    std::vector<std::function<void(QDialog&)>> inside;
};

// A way to a modal window: the menu command, then in each window on the way the buttons pressed (reached by
// Tab, pressed by Space), the last of which opens the next window.
struct Way {
    const char* command;
    std::vector<std::vector<const char*>> clicks;
    const char* window;
    int context;
};

TEST_F(HelpAboveWindows, HelpFromEachModalWindowOpensAboveItAndTakesTheKeys) {
    const Way ways[] = {
        {"CmdSetupAmplifier", {{"CommandAdvanced", "CommandTriggerThreshold"}}, "TriggerThrWndw", 1161},
        {"CmdSetupMca", {{"CommandThr"}}, "VisualThresholdWindow", 1001},
        {"CmdSetupMca", {{"CommandLldUld"}}, "DiscriminatorWindow", 1002},
        {"CmdSetupMca", {}, "McaWindow", 1152},
        {"CmdSetupAmplifier", {}, "AmplifierZefWindow", 1160},
        {"CmdSetupAmplifier", {{"CommandAdvanced", "CommandDacOffset"}}, "HistogramWindow", 1162},
        {"CmdSetupAmplifier", {{"CommandAmplifier"}}, "VisualAmplifierWindow", 1003},
        {"CmdSetupAmplifier", {{"CommandPzc"}}, "PZCWindow", 1156},
        {"CmdSetupHighVoltage", {}, "HighVoltageWindow", 1150},
        {"CmdSetupMcs", {}, "McsWindow", 1550},
        {"CmdSetupGating", {}, "GatingWindow", 1555},
        {"CmdSetupStabilization", {}, "StabWindow", 1170},
        {"CmdSetupStabilization", {{"CommandParameter"}}, "StabPresetWindow", 1171},
        {"CmdSetupRepeatMode", {}, "RepeatWindow", 1551},
        {"CmdSetupExtension", {}, "ExtWindow", 12110},
        {"CmdSetupInspection", {}, "InspectionWindow", 10500},
        {"CmdFileConnect2", {}, "Connect2Dialog", 1501},
        {"CmdAnalysisECalibration", {}, "ECalWindow", 1700},
        {"CmdAnalysisSmooth", {}, "SmoothWindow", 2310},
        {"CmdHelpAbout", {}, "InfoWindow", 2311},
    };
    StartWithHelp();
    UserInput input;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.window);
        bool reached = false;
        for (const auto& level : way.clicks)
            inside.push_back([level, &input](QDialog& d) {
                for (const char* name : level) {
                    auto* button = d.findChild<QPushButton*>(QString::fromLatin1(name));
                    ASSERT_NE(button, nullptr) << name;
                    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
                    ASSERT_TRUE(input.TabTo(*button)) << name;
                    input.Key(Qt::Key_Space);
                }
            });
        inside.push_back([&](QDialog& d) {
            reached = true;
            EXPECT_EQ(d.objectName(), QString::fromLatin1(way.window));
            AskForHelpIn(input, d, way.context);
        });
        Command(way.command);
        EXPECT_TRUE(reached) << "the window was not reached";
        inside.clear();
        EXPECT_EQ(core::CurrentHelpWindow(), nullptr);
    }
}

// A message's F1 and its Help button open the help over the message, which stays open for its answer.
TEST_F(HelpAboveWindows, AMessagesF1AndHelpButtonOpenTheHelpAboveTheMessage) {
    StartWithHelp();
    UserInput input;
    for (const bool byF1 : {true, false}) {
        const char* way = byF1 ? "F1" : "Help button";
        SCOPED_TRACE(way);
        S().core.sRecentFiles = {home.path() + QStringLiteral("/gone.spe"), {}, {}, {}};
        window->BuildRecentFilesMenu();
        bool asked = false;
        input.AnswerNext({{Qt::Key_Return}}, [&](QWidget& w) {
            auto* box = qobject_cast<QMessageBox*>(&w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "Cannot find this spectrum file.");
            QAbstractButton* help = box->button(QMessageBox::Help);
            ASSERT_NE(help, nullptr);
            if (byF1) {
                input.Key(Qt::Key_F1);
            } else {
                ASSERT_TRUE(input.TabTo(*help));
                input.Key(Qt::Key_Space);
            }
            if (!box->isVisible()) {
                // Opened again out of the answer's reach: OK answers it, so that the test ends.
                QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
                FAIL() << way << " closed the message";
            }
            ExpectHelpAbove(input, *box, 10003, way);
            asked = true;
            // Then OK answers.
            EXPECT_TRUE(input.TabTo(*box->button(QMessageBox::Ok)));
        });
        Command("CmdFileFiles(0)");
        EXPECT_TRUE(asked);
        EXPECT_TRUE(input.AllAnswered());
        EXPECT_EQ(input.modalWindows, QStringList{"Cannot find this spectrum file."});
        input.modalWindows.clear();
    }
}

// Help > Contents and the toolbar's Help Contents button open the help at its table of contents, above the
// main window; the poll goes on meanwhile.
TEST_F(HelpAboveWindows, HelpContentsOpensTheTableOfContentsFromTheMenuAndTheToolbar) {
    // The toolbar shown, cut down to the buttons of the help menu (on the 800 pixel screen of the test the
    // whole toolbar hides its last buttons behind its extension arrow).
    core::SettingsStore toolbar(QStringLiteral("Veltra for Inspectors"));
    toolbar.SetText(QStringLiteral("Display Appearance"), QStringLiteral("Toolbar on/off"),
                    QStringLiteral("On"));
    toolbar.SetBytes(QStringLiteral("Display Appearance"), QStringLiteral("Toolbar buttons"),
                     core::LayoutBytes({129, 130, 131}));
    ASSERT_TRUE(toolbar.Save());
    StartWithHelp();
    QAction* contents = nullptr;
    for (QAction* entry : window->Popup(QStringLiteral("PopupHelp"))->actions())
        if (entry->objectName() == QLatin1String("CmdHelpContents"))
            contents = entry;
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->text(), "&Contents");
    // The toolbar is shown, and arranged as the settings say, once the start has ended.
    const auto button = [&] {
        return qobject_cast<QToolButton*>(window->Toolbar->widgetForAction(contents));
    };
    for (int i = 0; i < 1000 && !(button() && button()->isVisible()); ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(button() && button()->isVisible()) << "the toolbar shows no Help Contents button";
    ASSERT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->toolTip(), "Help Contents");
    UserInput input;
    for (const bool byMenu : {true, false}) {
        const char* way = byMenu ? "Help > Contents" : "the toolbar's button";
        window->TimerComm->start();
        if (byMenu)
            contents->trigger();
        else
            input.Click(*button());
        EXPECT_TRUE(window->TimerComm->isActive()) << way << " stopped the poll";
        ExpectHelpAbove(input, *window, 0, way);
    }
}

} // namespace
