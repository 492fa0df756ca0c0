// The target dialog of the automatic fine gain, typed into as an inspector does: what it offers, what it
// lets through, when OK is possible, and what it returns.
#include "visual_view/TargetCentroidWindow.h"
#include "setup_dialogs/NumericBox.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using visual_view::TargetCentroidWindow;

namespace {

// Drives the target dialog through real key, focus and close events and reads its public widgets
// back. The fixture's two helpers supply the typing and the colour check; each test builds its own
// dialogs from a start target, a lower and an upper bound and a flag choosing channels or keV.
// Edits are judged while typing, by text colour and OK button, whereas the one-decimal rewriting
// waits until the box is left.
class TargetDialogTest : public testing_support::VeltraTest {
protected:
    static void Type(TargetCentroidWindow& d, const QString& text) {
        // Empty text is sent as one backspace, so the box still gets a keystroke.
        testing_support::TypeInto(*d.TextTargetCentroid, text.isEmpty() ? QStringLiteral("\b") : text);
    }
    static bool Red(const TargetCentroidWindow& d) {
        return d.TextTargetCentroid->palette().color(QPalette::Text) == QColor(Qt::red);
    }
};

} // namespace

TEST_F(TargetDialogTest, OffersTheTargetWithOneDecimalInTheAxisUnit) {
    TargetCentroidWindow channels(nullptr, 105, 105, 195, false, 1003);
    EXPECT_EQ(channels.windowTitle(), "Automatic fine gain setup");
    EXPECT_EQ(channels.TextTargetCentroid->text(), "105.0");
    EXPECT_EQ(channels.LabelUnit->text(), "Ch");
    EXPECT_EQ(channels.Label->text(), "Target centroid:");
    EXPECT_TRUE(channels.CommandOk->isEnabled());
    EXPECT_EQ(channels.TextTargetCentroid->maxLength(), 7);

    // With the unit flag set the label changes to keV, and 661.66 is rounded, not cut, to 661.7.
    TargetCentroidWindow energy(nullptr, 661.66F, 650, 670, true, 1003);
    EXPECT_EQ(energy.TextTargetCentroid->text(), "661.7");
    EXPECT_EQ(energy.LabelUnit->text(), "keV");
}

TEST_F(TargetDialogTest, TypingTakesDigitsAndOnePointAndChecksTheBoundsWithATwentiethToSpare) {
    TargetCentroidWindow d(nullptr, 150, 105, 195, false, 1003);
    d.show();
    Type(d, QStringLiteral("12,5"));
    EXPECT_EQ(d.TextTargetCentroid->text(), "12.5") << "a comma becomes a point";
    EXPECT_FALSE(d.CommandOk->isEnabled());
    EXPECT_TRUE(Red(d));
    // The 12.5 typed before must be replaced, not appended to, for 16.04 to come out.
    Type(d, QStringLiteral("1a-6.0.4"));
    EXPECT_EQ(d.TextTargetCentroid->text(), "16.04") << "letters, the minus and a second point are refused";

    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"195.04", true}, {"195.06", false}, {"104.95", true}, {"104.94", false}, {"150", true}};
    // For bounds 105 and 195 the accepted range is 104.95 to 195.05. The valid 150 comes last
    // because the focus check below works on the text it leaves.
    for (const auto& c : cases) {
        Type(d, QString::fromLatin1(c.text));
        EXPECT_EQ(d.CommandOk->isEnabled(), c.ok) << c.text;
        EXPECT_EQ(Red(d), !c.ok) << c.text;
    }
    // Leaving the box writes the value with one decimal.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(d.TextTargetCentroid, &out);
    EXPECT_EQ(d.TextTargetCentroid->text(), "150.0");
}

TEST_F(TargetDialogTest, OkReturnsTheTypedTargetAndCancelNothing) {
    {
        TargetCentroidWindow d(nullptr, 150, 105, 195, false, 1003);
        d.show();
        // Return takes the box as typed; a click on OK would first leave the box, which rewrites it.
        Type(d, QStringLiteral("195.04\n"));
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // One decimal would have made this 195.0, so the match proves that Return skipped the
        // rewriting.
        EXPECT_FLOAT_EQ(d.Target(), 195.04F) << "used as typed, beyond the bound";
    }
    {
        TargetCentroidWindow d(nullptr, 150, 105, 195, false, 1003);
        d.show();
        Type(d, QStringLiteral("120"));
        // 120 lies within the bounds, so only the cancelling keeps the target at the initial 150.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FLOAT_EQ(d.Target(), 150);
    }
}
