#include "core/HelpWindow.h"
#include "core/ProgramState.h"
#include "setup_dialogs/CharacterRules.h"
#include "setup_dialogs/EditBox.h"
#include "setup_dialogs/NumericBox.h"
#include "setup_dialogs/OkGate.h"
#include "setup_dialogs/SetupDialog.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

namespace {

using setup_dialogs::NumericBox;
using setup_dialogs::OkGate;
using setup_dialogs::SetupDialog;

// A setup dialog with one box, counting how often its close handling runs.
class ProbeDialog : public SetupDialog {
public:
    explicit ProbeDialog(bool byTimer = false)
        : SetupDialog(nullptr, QStringLiteral("ProbeWindow"), QStringLiteral("Probe setup"), 4711) {
        auto* layout = new QVBoxLayout(this);
        Box = new NumericBox(QStringLiteral("TextValue"), this, {.decimals = true});
        Other = new NumericBox(QStringLiteral("TextOther"), this);
        CommandOk = new QPushButton(QStringLiteral("OK"), this);
        CommandCancel = new QPushButton(QStringLiteral("Cancel"), this);
        CommandHelp = new QPushButton(QStringLiteral("Help"), this);
        for (QWidget* w : std::initializer_list<QWidget*>{Box, Other, CommandOk, CommandCancel, CommandHelp})
            layout->addWidget(w);
        UseButtons(CommandOk, CommandCancel, CommandHelp);
        connect(CommandOk, &QPushButton::clicked, this, &QDialog::accept);
        UnloadByTimer(byTimer);
    }
    NumericBox* Box;
    NumericBox* Other;
    QPushButton* CommandOk;
    QPushButton* CommandCancel;
    QPushButton* CommandHelp;
    int unloads = 0;
    bool onlineAtUnload = true;

protected:
    void Form_Unload() override {
        ++unloads;
        onlineAtUnload = core::State().core.bMcaOnline;
    }
};

class DialogToolkitTest : public testing_support::VeltraTest {
protected:
    static bool IsRed(const QLineEdit* box) {
        return box->palette().color(QPalette::Text) == QColor(Qt::red);
    }
    static void Type(QLineEdit* box, const QString& keys) { testing_support::TypeInto(*box, keys); }
};

TEST_F(DialogToolkitTest, TypedAndPastedTextKeepsOnlyWhatANumberHolds) {
    struct Case {
        NumericBox::Accepts accepts;
        QString typed;
        QString expected;
    };
    const Case cases[] = {
        {{}, QStringLiteral("12a3"), QStringLiteral("123")},
        {{}, QStringLiteral("1.5"), QStringLiteral("15")},
        {{}, QStringLiteral("-7"), QStringLiteral("7")},
        {{.decimals = true}, QStringLiteral("7,5"), QStringLiteral("7.5")},
        {{.decimals = true}, QStringLiteral("1.2.3"), QStringLiteral("1.23")}, // the second "." is dropped
        {{.decimals = true}, QStringLiteral("1,2,"), QStringLiteral("1.2")},
        {{.decimals = true, .minus = true}, QStringLiteral("-1-2.5"), QStringLiteral("-12.5")},
        {{.minus = true}, QStringLiteral("3-"), QStringLiteral("3")},
    };
    QWidget host;
    for (const Case& c : cases) {
        NumericBox box(QStringLiteral("TextValue"), &host, c.accepts);
        host.show();
        box.show();
        Type(&box, c.typed);
        EXPECT_EQ(box.text(), c.expected) << c.typed.toStdString();
    }
    // A paste keeps its digits; a paste that would bring a second "." is refused as a whole.
    NumericBox box(QStringLiteral("TextValue"), &host, {.decimals = true});
    box.setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral(" 1 2a,5 V"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.text(), "12.5");
    QGuiApplication::clipboard()->setText(QStringLiteral("3.4"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.text(), "12.5");
}

// The typing limit is for typing: a value the program puts in is shown whole, and typing never makes a text
// longer than the limit or than it was.
TEST_F(DialogToolkitTest, TextTheProgramSetsIsNeverCutAndTypingKeepsTheLimit) {
    QWidget host;
    NumericBox box(QStringLiteral("TextValue"), &host, {.decimals = true});
    box.setMaxLength(5);
    host.show();
    box.setText(QStringLiteral("1234.56"));
    EXPECT_EQ(box.text(), "1234.56");
    EXPECT_DOUBLE_EQ(box.Value(), 1234.56);
    EXPECT_EQ(box.maxLength(), 5);

    box.setFocus();
    box.end(false);
    QTest::keyClick(&box, Qt::Key_7);
    EXPECT_EQ(box.text(), "1234.56") << "no longer than it was";
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), "1234");
    QTest::keyClicks(&box, QStringLiteral("567"));
    EXPECT_EQ(box.text(), "12345") << "it shortened to the limit as it was edited";

    Type(&box, QStringLiteral("9876543"));
    EXPECT_EQ(box.text(), "98765");
    testing_support::EnterBox(box);
    QGuiApplication::clipboard()->setText(QStringLiteral("1234567"));
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.text(), "12345") << "a paste is cut to the limit";

    // Text the program sets is taken as it stands, as stored texts are.
    NumericBox digits(QStringLiteral("TextValue"), &host);
    digits.setMaxLength(2);
    digits.setText(QStringLiteral("12a3"));
    EXPECT_EQ(digits.text(), "12a3");
    EXPECT_DOUBLE_EQ(digits.Value(), 12);
}

// A "." typed while the text holds one is dropped, also when the point lies in the selection the key would
// replace; a "," counts as ".".
TEST_F(DialogToolkitTest, ATypedPointIsDroppedWhileTheTextHoldsOne) {
    struct Case {
        const char* name;
        QString text;
        int selectFrom, selectLength; // -1: the cursor at the end, nothing selected
        Qt::Key key;
        QString expected;
    };
    const Case cases[] = {
        {"all selected", "12.5", 0, 4, Qt::Key_Period, "12.5"},
        {"all selected, comma", "12.5", 0, 4, Qt::Key_Comma, "12.5"},
        {"the point selected", "12.5", 2, 2, Qt::Key_Period, "12.5"},
        {"nothing selected", "12.5", -1, 0, Qt::Key_Period, "12.5"},
        {"no point yet, all selected", "125", 0, 3, Qt::Key_Period, "."},
        {"no point yet", "125", -1, 0, Qt::Key_Comma, "125."},
        {"a digit over the selection", "12.5", 0, 4, Qt::Key_7, "7"},
    };
    QWidget host;
    NumericBox box(QStringLiteral("TextValue"), &host, {.decimals = true});
    host.show();
    for (const Case& c : cases) {
        box.setText(c.text);
        box.setFocus();
        if (c.selectFrom < 0)
            box.end(false);
        else
            box.setSelection(c.selectFrom, c.selectLength);
        QTest::keyClick(&box, c.key);
        EXPECT_EQ(box.text(), c.expected) << c.name;
    }
}

TEST_F(DialogToolkitTest, TheRangeIsCheckedOnEveryChangeAndRaisesTheFlagOfTheBox) {
    ProbeDialog d;
    OkGate gate;
    gate.AddButton(d.CommandOk);
    d.Box->setText(QStringLiteral("61"));
    d.Box->SetRange(std::nullopt, 60);
    d.Box->ReportTo(gate, QStringLiteral("threshold"));
    // Text set before the range came: checked as the range is given.
    EXPECT_TRUE(IsRed(d.Box));
    EXPECT_FALSE(d.CommandOk->isEnabled());

    struct Case {
        QString text;
        bool valid;
    };
    const Case cases[] = {{"60", true}, {"60.1", false}, {"", true},
                          {"0", true},  {"999", false},  {"7.", true}};
    for (const Case& c : cases) {
        d.Box->setText(c.text); // text the program sets
        EXPECT_EQ(d.Box->InRange(), c.valid) << c.text.toStdString();
        EXPECT_EQ(IsRed(d.Box), !c.valid) << c.text.toStdString();
        EXPECT_EQ(d.CommandOk->isEnabled(), c.valid) << c.text.toStdString();
    }
    // Two boxes, two flags: OK waits for both.
    d.Other->SetRange(1, 10);
    d.Other->ReportTo(gate, QStringLiteral("ULD"));
    d.Box->setText(QStringLiteral("99"));
    d.Other->setText(QStringLiteral("0"));
    d.Box->setText(QStringLiteral("5"));
    EXPECT_FALSE(d.CommandOk->isEnabled());
    EXPECT_TRUE(gate.HasError(QStringLiteral("ULD")));
    d.Other->setText(QStringLiteral("10"));
    EXPECT_TRUE(d.CommandOk->isEnabled());
    // A flag of the dialog's own, with a button that has its own condition too.
    QPushButton visual;
    bool online = false;
    gate.AddButton(&visual, [&] { return online; });
    EXPECT_FALSE(visual.isEnabled());
    online = true;
    gate.Update();
    EXPECT_TRUE(visual.isEnabled());
    int changes = 0;
    gate.OnChange([&] { ++changes; });
    gate.SetError(QStringLiteral("LLD>=ULD"), true);
    EXPECT_FALSE(d.CommandOk->isEnabled());
    EXPECT_FALSE(visual.isEnabled());
    gate.SetError(QStringLiteral("LLD>=ULD"), false);
    EXPECT_TRUE(d.CommandOk->isEnabled());
    EXPECT_EQ(changes, 2);
}

TEST_F(DialogToolkitTest, TheBoxSelectsAllOnFocusAndRepairsWhenTheFocusLeaves) {
    ProbeDialog d;
    d.Box->SetRepair([](const QString& t) {
        return t.isEmpty() ? QStringLiteral("0.5") : QString::number(NumericBox::NumberOf(t), 'f', 1);
    });
    d.show();
    QApplication::setActiveWindow(&d);
    d.Box->setText(QStringLiteral("12.5"));
    d.Other->setFocus();
    d.Box->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.Box->selectedText(), "12.5");
    QTest::keyClick(d.Box, Qt::Key_Backspace);
    EXPECT_EQ(d.Box->text(), "");
    d.Other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(d.Box->text(), "0.5");
    d.Box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(d.Box, QStringLiteral("7"));
    d.Other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(d.Box->text(), "7.0");
    // Another window taking the focus is no leaving of the box.
    d.Box->setFocus(Qt::TabFocusReason);
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    d.Box->setText(QStringLiteral("7"));
    QApplication::sendEvent(d.Box, &away);
    EXPECT_EQ(d.Box->text(), "7");
    d.done(QDialog::Rejected);
}

TEST_F(DialogToolkitTest, NumbersAreReadLikeTheProgramReadsThem) {
    struct Case {
        QString text;
        double value;
        int32_t rounded;
    };
    const Case cases[] = {{"", 0, 0},        {"-", 0, 0},     {".", 0, 0},        {"12", 12, 12},
                          {"2.5", 2.5, 2},   {"3.5", 3.5, 4}, {"-2.5", -2.5, -2}, {"7.", 7, 7},
                          {"0.05", 0.05, 0}, {"12a3", 12, 0}, {"1.2.3", 1.2, 0}};
    QWidget host;
    NumericBox box(QStringLiteral("TextValue"), &host, {.decimals = true, .minus = true});
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NumericBox::NumberOf(c.text), c.value) << c.text.toStdString();
        if (NumericBox::NumberOf(c.text) == c.value && !c.text.contains(QLatin1Char('a')) &&
            c.text.count(QLatin1Char('.')) < 2) {
            box.setText(c.text);
            EXPECT_EQ(box.RoundedValue(), c.rounded) << c.text.toStdString();
        }
    }
}

TEST_F(DialogToolkitTest, EscAndTheCloseBoxActAsCancelUnlessCancelIsDisabled) {
    for (const bool closeBox : {false, true}) {
        ProbeDialog d;
        d.show();
        auto tryClose = [&] {
            if (closeBox)
                d.close();
            else
                QTest::keyClick(&d, Qt::Key_Escape);
        };
        d.CommandCancel->setEnabled(false); // busy
        tryClose();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.unloads, 0);
        d.CommandCancel->setEnabled(true);
        tryClose();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(d.unloads, 1);
    }
}

TEST_F(DialogToolkitTest, HelpSendsF1WithTheDialogsContext) {
    core::InstallHelpKey();
    ProbeDialog d;
    d.show();
    QTest::mouseClick(d.CommandHelp, Qt::LeftButton);
    EXPECT_EQ(seams.helpContexts, std::vector<int>{4711});
    EXPECT_EQ(core::HelpContextOf(d.Box), 4711);
    EXPECT_TRUE(d.isVisible());
    d.done(QDialog::Rejected);
}

TEST_F(DialogToolkitTest, QornOfflineClosesOnceAndLiftsTheRefusal) {
    // At once.
    {
        S().core.bMcaOnline = true;
        ProbeDialog d;
        d.show();
        d.CommandCancel->setEnabled(false);
        d.QORNOffline();
        EXPECT_FALSE(S().core.bMcaOnline);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.unloads, 1);
        EXPECT_FALSE(d.onlineAtUnload);
        // A second failure, and a late Esc, run nothing again.
        d.QORNOffline();
        d.reject();
        EXPECT_EQ(d.unloads, 1);
    }
    // Through TimerUnload: the handler that failed finishes first, then the dialog closes, even while busy.
    {
        S().core.bMcaOnline = true;
        ProbeDialog d(true);
        d.show();
        d.CommandCancel->setEnabled(false);
        {
            setup_dialogs::WaitCursor wait;
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            d.QORNOffline();
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        d.QORNOffline();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.TimerUnload->isActive());
        EXPECT_EQ(d.TimerUnload->interval(), 1);
        EXPECT_EQ(d.unloads, 0);
        EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, 5000));
        EXPECT_EQ(d.unloads, 1);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    // Closed by the person before the timer came: the close handling still runs once.
    {
        ProbeDialog d(true);
        d.show();
        d.CommandCancel->setEnabled(false);
        d.QORNOffline();
        d.close();
        EXPECT_FALSE(d.isVisible());
        EXPECT_FALSE(d.TimerUnload->isActive());
        EXPECT_EQ(d.unloads, 1);
    }
}

using MakeBox = std::function<setup_dialogs::EditBox*(QWidget*)>;

// A numeric box, and the box for the beginning of a numbered file name (three characters).
MakeBox NumberBox(NumericBox::Accepts accepts) {
    return [accepts](QWidget* host) { return new NumericBox(QStringLiteral("TextValue"), host, accepts); };
}
setup_dialogs::EditBox* NameBeginBox(QWidget* host) {
    auto* box = new setup_dialogs::EditBox(host);
    box->SetTypingRule(new setup_dialogs::FileNameBeginValidator(box));
    box->setMaxLength(3);
    box->SetSelectOnEntry(true);
    return box;
}

// A shown window with the keyboard, which takes one box of each case in turn.
class BoxHost {
public:
    BoxHost() {
        new QVBoxLayout(&window_);
        window_.show();
        QApplication::setActiveWindow(&window_);
    }
    std::unique_ptr<setup_dialogs::EditBox> Add(const MakeBox& make, const QString& text) {
        std::unique_ptr<setup_dialogs::EditBox> box(make(&window_));
        window_.layout()->addWidget(box.get());
        box->show();
        box->setText(text);
        return box;
    }

private:
    QWidget window_;
};

// A text the program put in may hold what its box's rule refuses: typing beside it goes on, the rule judges
// only what is typed, and what is typed is refused or reshaped as in any other text.
TEST_F(DialogToolkitTest, EveryTypingRuleJudgesWhatIsTypedBesideAKeptText) {
    using setup_dialogs::EditBox;
    using setup_dialogs::Typed;
    using testing_support::Stroke;
    auto typed = [](Typed rule, int limit) {
        return [rule, limit](QWidget* host) {
            auto* box = new EditBox(host);
            box->SetTypingRule(new setup_dialogs::TypedValidator(rule, nullptr));
            box->setMaxLength(limit);
            return box;
        };
    };
    struct Case {
        const char* name;
        MakeBox make;
        QString kept;
        std::vector<Stroke> moves;
        QString keys;
        QString expected;
    };
    const std::vector<Stroke> end{{Qt::Key_End}};
    const std::vector<Stroke> start{{Qt::Key_Home}};
    const Case cases[] = {
        {"digits after a letter", typed(Typed::Digits, 4), "12a", end, "4", "12a4"},
        {"a letter still refused", typed(Typed::Digits, 4), "12a", end, "x", "12a"},
        {"deleting beside the letter",
         typed(Typed::Digits, 4),
         "12a",
         {{Qt::Key_Home}, {Qt::Key_Delete}},
         "",
         "2a"},
        {"an ID takes its letters in upper case", typed(Typed::Id, 4), "a-1", end, "b-", "a-1B"},
        {"a name-safe text with a blank", typed(Typed::NameSafe, 4), "A B", end, " C", "A BC"},
        {"a slash in a text without", typed(Typed::NoSlash, 10), "x/y", start, "Z/", "Zx/y"},
        {"a point in a file name begin", NameBeginBox, "x.y", end, ".q", "x.Q"},
        {"a letter in a number", NumberBox({.decimals = true}), "12a3", end, "4", "12a34"},
        {"a point beside a kept one", NumberBox({.decimals = true}), "1.2a", end, ",", "1.2a"},
        {"a minus in a number without", NumberBox({}), "-5", end, "6-", "-56"},
        {"a minus before a number", NumberBox({.minus = true}), "5", start, "-", "-5"},
        {"a second minus", NumberBox({.minus = true}), "-5", start, "-", "-5"},
    };
    BoxHost host;
    testing_support::UserInput input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<EditBox> box = host.Add(c.make, c.kept);
        testing_support::EnterBox(*box);
        for (const Stroke& s : c.moves)
            input.Key(s.key, s.modifiers);
        testing_support::TypeText(c.keys);
        EXPECT_EQ(box->text(), c.expected);
    }
}

// Entering a box selects its text. A key the box's rule refuses leaves the text and its selection as they
// were, so that the next key still replaces it; a paste over it keeps what the rule takes, and one of nothing
// but refused characters leaves the box as it was too.
TEST_F(DialogToolkitTest, ARefusedKeyOverTheSelectedTextLeavesTheBoxAsItWas) {
    struct Case {
        const char* name;
        MakeBox make;
        QString shown;
        QString refused; // typed key by key, each over the selection
        QString pasted;  // over the selection
        QString afterPaste;
        QString typed; // over the selection
    };
    const Case cases[] = {
        {"a whole number", NumberBox({}), "750", "a.-, ", "1x2", "12", "9"},
        {"a number with decimals", NumberBox({.decimals = true}), "12.5", "a-x", "3,x", "3.", "7"},
        {"a signed number with decimals", NumberBox({.decimals = true, .minus = true}), "-0.3", "a+", "x-1",
         "-1", "4"},
        {"the beginning of a file name", NameBeginBox, "RPT", ".* /", "a.b", "AB", "x"},
    };
    BoxHost host;
    testing_support::UserInput input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<setup_dialogs::EditBox> box = host.Add(c.make, c.shown);
        for (const QChar key : c.refused) {
            SCOPED_TRACE(QString(key).toStdString());
            testing_support::EnterBox(*box);
            input.Key(Qt::Key_Home);
            input.Key(Qt::Key_End, Qt::ShiftModifier);
            ASSERT_EQ(box->selectedText(), c.shown);
            testing_support::TypeText(QString(key));
            EXPECT_EQ(box->text(), c.shown);
            EXPECT_EQ(box->selectedText(), c.shown);
        }
        QGuiApplication::clipboard()->setText(QStringLiteral(" *?"));
        input.Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), c.shown) << "a paste of refused characters";
        EXPECT_EQ(box->selectedText(), c.shown);
        testing_support::TypeText(c.typed);
        EXPECT_EQ(box->text(), c.typed.toUpper()) << "the key after a refused one";
        input.Key(Qt::Key_Home);
        input.Key(Qt::Key_End, Qt::ShiftModifier);
        QGuiApplication::clipboard()->setText(c.pasted);
        input.Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), c.afterPaste);
    }
}

TEST_F(DialogToolkitTest, CharacterRulesRefuseAChangeThatBringsAForbiddenCharacter) {
    using setup_dialogs::Typed;
    struct Case {
        Typed rule;
        QString text;
        bool accepted;
        QString result;
    };
    const Case cases[] = {
        {Typed::Digits, "0815", true, "0815"}, {Typed::Digits, "08a", false, ""},
        {Typed::Id, "ab12", true, "AB12"},     {Typed::Id, "a-1", false, ""},
        {Typed::NoSlash, "a b", true, "a b"},  {Typed::NoSlash, "a/b", false, ""},
        {Typed::NameSafe, "F-1", true, "F-1"}, {Typed::NameSafe, "F:1", false, ""},
        {Typed::Any, "/:?", true, "/:?"},
    };
    for (const Case& c : cases) {
        setup_dialogs::TypedValidator validator(c.rule, nullptr);
        QString text = c.text;
        int position = 0;
        const bool accepted = validator.validate(text, position) == QValidator::Acceptable;
        EXPECT_EQ(accepted, c.accepted) << c.text.toStdString();
        if (accepted) {
            EXPECT_EQ(text, c.result);
        }
    }
}

} // namespace
