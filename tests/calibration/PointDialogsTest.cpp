// The graphical calibration's two questions: the energy of a point and the peak position.
#include "calibration/PointDialogs.h"
#include "tests/support/Fixtures.h"
#include "tests/support/UserInput.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using calibration::ECal4Window;
using calibration::ECal5Window;

class PointDialogsTest : public testing_support::VeltraTest {
protected:
    static bool IsRed(const QLineEdit* box) {
        return box->palette().color(QPalette::Text) == QColor(Qt::red);
    }
    static void Type(QComboBox* box, const char* keys) {
        testing_support::TypeInto(*box, QString::fromLatin1(keys));
    }
};

TEST_F(PointDialogsTest, TheEnergyOpensOnItsReferenceLineAndIsTakenAsANumber) {
    struct Case {
        float stored;
        int row;
        const char* text;
    };
    for (const Case& c :
         {Case{1460.83F, 8, " 1460.830"}, Case{100, 0, "  100.000"}, Case{59.541F, 1, "   59.541"}}) {
        ECal4Window d(c.stored, nullptr);
        EXPECT_EQ(d.ComboEnergy->currentIndex(), c.row);
        EXPECT_EQ(d.ComboEnergy->currentText().toStdString(), c.text);
        EXPECT_TRUE(d.CommandOk->isEnabled());
    }

    ECal4Window d(0, nullptr);
    d.show();
    EXPECT_EQ(d.ComboEnergy->count(), 9);
    // A picked row reads as its energy, the nuclide ignored.
    d.ComboEnergy->setCurrentIndex(6);
    EXPECT_EQ(d.ComboEnergy->currentText(), "  661.657 (Cs137)");
    QTest::keyClick(d.CommandOk, Qt::Key_Space);
    EXPECT_EQ(d.fManKev, 661.657F);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(PointDialogsTest, TheEnergyBoxTakesDigitsAndOnePointAndRefusesTenThousand) {
    ECal4Window d(0, nullptr);
    d.show();
    QLineEdit* box = d.ComboEnergy->lineEdit();
    Type(d.ComboEnergy, "12a,3.4.5");
    EXPECT_EQ(box->text(), "123.45"); // no "," for "." here, one point only
    Type(d.ComboEnergy, "9999.999");
    EXPECT_FALSE(IsRed(box));
    EXPECT_TRUE(d.CommandOk->isEnabled());
    Type(d.ComboEnergy, "10000");
    EXPECT_TRUE(IsRed(box));
    EXPECT_FALSE(d.CommandOk->isEnabled());
    // Neither Esc nor the close box ends the question.
    QTest::keyClick(&d, Qt::Key_Escape);
    d.close();
    EXPECT_TRUE(d.isVisible());
}

TEST_F(PointDialogsTest, ATypedEnergyReplacesTheShownOneAndReturnTakesIt) {
    struct Case {
        float shown;
        const char* typed;
        float taken;
    };
    // The box opens with "    0.000" or a reference line's energy; a click into it selects the text.
    for (const Case& c :
         {Case{0, "661.657\n", 661.657F}, Case{661.657F, "59.541\n", 59.541F}, Case{0, "1,5\n", 15}}) {
        SCOPED_TRACE(c.typed);
        ECal4Window d(c.shown, nullptr);
        d.show();
        Type(d.ComboEnergy, c.typed);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.fManKev, c.taken);
    }

    // Leaving the box rewrites the energy with three decimals, right-aligned in nine characters.
    ECal4Window d(0, nullptr);
    d.show();
    Type(d.ComboEnergy, "7.5\t");
    EXPECT_FALSE(d.ComboEnergy->hasFocus());
    EXPECT_EQ(d.ComboEnergy->currentText(), "    7.500");
}

TEST_F(PointDialogsTest, ThePeakPositionOpensOnCentroid) {
    for (const bool cursor : {false, true}) {
        ECal5Window d(nullptr);
        d.show();
        EXPECT_TRUE(d.OptionPeakPosition[1]->isChecked());
        if (cursor)
            QTest::keyClick(d.OptionPeakPosition[0], Qt::Key_Space);
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(d.CommandOk, Qt::Key_Space);
        EXPECT_EQ(d.bCentroid, !cursor);
        EXPECT_FALSE(d.isVisible());
    }
}

} // namespace
