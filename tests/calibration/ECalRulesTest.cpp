// The energy calibration dialog's arithmetic: the working copy's two ways to a calibration, the formula line,
// the commit into the record, the reference lines and the point order.
#include "calibration/ECalRules.h"

#include <gtest/gtest.h>

namespace {

using calibration::ECalWorkingCopy;

// Builds the working copy that CalibrateFromPoints reads: channels in `ch`, their energies at the
// same index in `kev`. With two points the third entry is a filler 0.
ECalWorkingCopy Points(std::array<float, 3> ch, std::array<float, 3> kev, int count) {
    ECalWorkingCopy c;
    // Written as they stand: no ordering for the stored points.
    calibration::StorePoints(c, ch, kev, 2);
    // The case's own count goes in after the store call, which was told 2. So a three-point case
    // keeps the order in which the table gives it, such as 100, 1000, 500.
    c.nTempECalPoints = float(count);
    return c;
}

// E = -0.001 c^2 + 3 c at three channels.
float Bent(float c) {
    // The peak is where 3 - 0.002 c = 0, at channel 1500: beyond a 1024-channel axis, but inside
    // one of 4096. The three points used below are 290 keV at 100, 2000 keV at 1000 and 1250 keV
    // at 500.
    return -0.001F * c * c + 3.0F * c;
}

// Runs CalibrateFromPoints over usable and refused point sets, and FormulaText on the usable ones.
// The two bent-line cases hold the same points and differ only in the ADC channels, which shows
// that a curve must rise over the whole axis in use.
TEST(ECalRules, CalibrationFromPointsAndItsFormula) {
    struct Case {
        const char* name;
        ECalWorkingCopy copy;
        int adcChannels;
        bool ok;
        // The coefficients expected after the call. A refused case with a slope other than 0 is
        // one whose coefficients were worked out before the refusal and stay in the copy.
        float slope, offset, square;
        const char* formula; // for a usable calibration
    };
    // With an offset, for example: (350 - 150) / (300 - 100) = 1 keV per channel, and 150 - 1 *
    // 100 = 50 keV. The flat case gives 0.9 / 1000 = 0.0009, just under the lowest usable slope of
    // 0.001.
    const Case cases[] = {
        {"two points", Points({100, 200, 0}, {300, 600, 0}, 2), 4096, true, 3, 0, 0,
         "E = 3.000 keV/Ch * N + 0.000 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2"},
        {"two points with an offset", Points({100, 300, 0}, {150, 350, 0}, 2), 4096, true, 1, 50, 0,
         "E = 1.000 keV/Ch * N + 50.000 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2"},
        {"equal channels", Points({100, 100, 0}, {300, 600, 0}, 2), 4096, false, 0, 0, 0, ""},
        {"slope below 0.001", Points({0, 1000, 0}, {0, 0.9F, 0}, 2), 4096, false, 0.0009F, 0, 0, ""},
        {"bent line turning down inside 4096 channels",
         Points({100, 1000, 500}, {Bent(100), Bent(1000), Bent(500)}, 3), 4096, false, 3, 0, -0.001F, ""},
        {"bent line rising over 1024 channels",
         Points({100, 1000, 500}, {Bent(100), Bent(1000), Bent(500)}, 3), 1024, true, 3, 0, -0.001F, nullptr},
        {"reset calibration", ECalWorkingCopy{}, 4096, false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CalibrateFromPoints writes its coefficients into its argument, and the table is const.
        ECalWorkingCopy copy = c.copy;
        EXPECT_EQ(calibration::CalibrateFromPoints(copy, c.adcChannels), c.ok);
        if (c.ok || c.slope != 0) {
            EXPECT_NEAR(copy.fTempECalActSlope, c.slope, 1e-4);
            EXPECT_NEAR(copy.fTempECalActOffset, c.offset, 2e-3);
            EXPECT_NEAR(copy.fTempECalActSquare, c.square, 1e-7);
        } else {
            // Refused before any arithmetic: the fresh coefficients stay 0.
            EXPECT_EQ(copy.fTempECalActSlope, 0);
            EXPECT_EQ(copy.fTempECalActOffset, 0);
            EXPECT_EQ(copy.fTempECalActSquare, 0);
        }
        // A null formula leaves the text unchecked, and the empty texts of the refused cases are
        // never compared.
        if (c.ok && c.formula) {
            EXPECT_EQ(calibration::FormulaText(copy).toStdString(), c.formula);
        }
    }
}

// Fills the coefficients directly, without a calibration run, since FormulaText needs only these
// three. It writes the sign as the operator between the terms and the magnitude after it.
TEST(ECalRules, FormulaSignsAndTheMissingText) {
    struct Case {
        float slope, offset, square;
        const char* formula;
    };
    // The offset is shown with three decimals and the square term with a mantissa of three
    // decimals, so 0.000012344 becomes 1.234E-5. Its sign moves into the operator in the same way
    // as that of the offset.
    const Case cases[] = {
        {0.5F, -12.25F, 0, "E = 0.500 keV/Ch * N - 12.250 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2"},
        {0.5F, -0.001F, 0, "E = 0.500 keV/Ch * N - 0.001 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2"},
        // Not below -0.0009: written after " + " as it formats.
        {0.5F, -0.0009F, 0, "E = 0.500 keV/Ch * N + -0.001 keV + 0.000E+0 keV/Ch\u00b2 * N\u00b2"},
        {0.367F, 1.5F, -0.000012344F, "E = 0.367 keV/Ch * N + 1.500 keV - 1.234E-5 keV/Ch\u00b2 * N\u00b2"},
        {0.367F, 1.5F, 0.000012344F, "E = 0.367 keV/Ch * N + 1.500 keV + 1.234E-5 keV/Ch\u00b2 * N\u00b2"},
    };
    for (const Case& c : cases) {
        ECalWorkingCopy copy;
        copy.fTempECalActSlope = c.slope;
        copy.fTempECalActOffset = c.offset;
        copy.fTempECalActSquare = c.square;
        EXPECT_EQ(calibration::FormulaText(copy).toStdString(), c.formula);
    }
    // ECalWindowTest expects the same wording in LabelECal, so a change of the text has to be made
    // in both places.
    EXPECT_EQ(calibration::kCalibrationMissing, "Energy calibration is missing or not meaningful!");
}

// The slope limit is inclusive: 0.0009 is refused and 0.001 accepted. A refusal must not disturb
// the calibration already in the copy.
TEST(ECalRules, TypedCoefficientsBecomeTheCalibrationFromASlopeOf0001) {
    ECalWorkingCopy copy;
    // Values unlike the typed ones, so that the checks can tell a coefficient left alone from one
    // overwritten.
    copy.fTempECalActSlope = 7;
    copy.fTempECalActOffset = 8;
    copy.fTempECalActSquare = 9;
    copy.fTempECalInpSlope = 0.0009F;
    copy.fTempECalInpOffset = -4;
    EXPECT_FALSE(calibration::CalibrateFromCoefficients(copy));
    EXPECT_EQ(copy.fTempECalActSlope, 7); // left as it was
    EXPECT_EQ(copy.fTempECalActSquare, 9);
    copy.fTempECalInpSlope = 0.001F;
    EXPECT_TRUE(calibration::CalibrateFromCoefficients(copy));
    EXPECT_EQ(copy.fTempECalActSlope, 0.001F);
    EXPECT_EQ(copy.fTempECalActOffset, -4);
    // The 9 from above has to go: typed coefficients describe a straight line, and a leftover
    // square term would bend it.
    EXPECT_EQ(copy.fTempECalActSquare, 0);
}

TEST(ECalRules, CommitStoresTheMethodAndTheStraightLineThroughPoints1And2) {
    // The line through points 1 and 2 has the slope 900 / 800 = 1.125 and the offset 100 - 112.5 =
    // -12.5. At channel 500 it gives 550 keV, while point 3 says 520, so the active curve is bent
    // and differs from the fit line.
    ECalWorkingCopy copy = Points({100, 900, 500}, {100, 1000, 520}, 3);
    copy.fTempECalInpSlope = 0.25F;
    copy.fTempECalInpOffset = 3;
    ASSERT_TRUE(calibration::CalibrateFromPoints(copy, 4096));
    struct Case {
        int method;
        float fitSlope, fitOffset;
    };
    // Pairs and graphical: the line through (100, 100) and (900, 1000); typed: the typed coefficients.
    for (const Case& c : {Case{0, 1.125F, -12.5F}, Case{1, 1.125F, -12.5F}, Case{2, 0.25F, 3}}) {
        SCOPED_TRACE(c.method);
        // A new record for each method, so that no value from the round before can satisfy a
        // check.
        core::SpectrumRecord s;
        calibration::CommitWorkingCopy(copy, c.method, true, 4096, s);
        EXPECT_EQ(s.nECalMethod, c.method);
        EXPECT_EQ(s.nECalPoints, 3);
        EXPECT_TRUE(s.bEnergyAxis);
        EXPECT_EQ(s.fECalManCh, (std::array<float, 3>{100, 900, 500}));
        EXPECT_EQ(s.fECalManKev, (std::array<float, 3>{100, 1000, 520}));
        // The commit takes over the active coefficients as they stand, whatever the method. Even
        // for method 2 they remain the three-point result computed above; only the fit
        // coefficients depend on the method.
        EXPECT_EQ(s.fECalActSlope, copy.fTempECalActSlope);
        EXPECT_EQ(s.fECalActSquare, copy.fTempECalActSquare);
        EXPECT_EQ(s.fECalInpSlope, 0.25F);
        EXPECT_NEAR(s.fECalFitSlope, c.fitSlope, 1e-5);
        EXPECT_NEAR(s.fECalFitOffset, c.fitOffset, 1e-3);
    }
}

TEST(ECalRules, ReferenceLinesAndTheirRows) {
    // Row 0 is the empty choice. The energies are right-aligned in nine characters with three
    // decimals, and the nuclide follows in brackets.
    const char* texts[] = {"    0.000",         "   59.541 (Am241)", "  122.061 (Co57)",
                           "  185.730 (U235)",  "  208.000 (Pu241)", "  609.310 (Ra226)",
                           "  661.657 (Cs137)", " 1332.492 (Co60)",  " 1460.830 (K40)"};
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(calibration::ReferenceLineText(row).toStdString(), texts[row]);
    }
    EXPECT_EQ(calibration::ReferenceRowOf(661.657F), 6);
    EXPECT_EQ(calibration::ReferenceRowOf(208.0F), 4);
    // A near miss selects nothing: 661.0 is not rounded to the Cs137 line, and row 0 doubles as
    // the answer for no match.
    EXPECT_EQ(calibration::ReferenceRowOf(661.0F), 0);
    EXPECT_EQ(calibration::EnergyText(661.657F).toStdString(), "  661.657");
    // Reading stops at the nuclide, skips blanks even inside the number, and gives 0 for an empty
    // text.
    EXPECT_EQ(calibration::ReadNumber(QStringLiteral("  661.657 (Cs137)")), 661.657);
    EXPECT_EQ(calibration::ReadNumber(QStringLiteral(" 1 460.8")), 1460.8);
    EXPECT_EQ(calibration::ReadNumber(QString()), 0.0);
}

// Goes through all six orders of three channels. With the lowest and highest in places 1 and 2,
// the straight line through these two spans the widest stretch.
TEST(ECalRules, ThreePointsAreOrderedLowestHighestMiddle) {
    struct Case {
        std::array<float, 3> in, out;
    };
    const Case cases[] = {
        {{800, 200, 500}, {200, 800, 500}}, {{200, 800, 500}, {200, 800, 500}},
        {{500, 200, 800}, {200, 800, 500}}, {{200, 500, 800}, {200, 800, 500}},
        {{800, 500, 200}, {200, 800, 500}}, {{500, 800, 200}, {200, 800, 500}},
    };
    for (const Case& c : cases) {
        std::array<float, 3> ch = c.in;
        // Energies of twice the channel reveal a swap made in one array but not in the other.
        std::array<float, 3> kev{c.in[0] * 2, c.in[1] * 2, c.in[2] * 2}; // each energy follows its channel
        calibration::OrderPointsByChannel(ch, kev);
        EXPECT_EQ(ch, c.out);
        EXPECT_EQ(kev, (std::array<float, 3>{c.out[0] * 2, c.out[1] * 2, c.out[2] * 2}));
    }
}

} // namespace
