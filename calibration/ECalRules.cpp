/*
 * Carries a calibration from the spectrum record through the working copy and back.
 * LoadWorkingCopy fills the copy, the dialogs edit its points or typed coefficients, and one of
 * the two Calibrate functions derives the fTempECalAct values from them. CommitWorkingCopy takes
 * those values as they stand, so a calibration has to succeed before it is called. The text
 * functions serve the same dialogs, and ReadNumber can read back what EnergyText and ChannelText
 * write.
 */
#include "calibration/ECalRules.h"

#include "core/EnergyCalibration.h"
#include "core/Rounding.h"
#include "core/TextHelpers.h"

#include <cmath>
#include <utility>

namespace calibration {

int ECalWorkingCopy::Points() const {
    return int(core::RoundHalfEven(double(nTempECalPoints)));
}

ECalWorkingCopy LoadWorkingCopy(const core::SpectrumRecord& s) {
    ECalWorkingCopy c;
    c.fTempECalManCh1 = s.fECalManCh[0];
    c.fTempECalManCh2 = s.fECalManCh[1];
    c.fTempECalManCh3 = s.fECalManCh[2];
    c.fTempECalManKev1 = s.fECalManKev[0];
    c.fTempECalManKev2 = s.fECalManKev[1];
    c.fTempECalManKev3 = s.fECalManKev[2];
    c.fTempECalInpSlope = s.fECalInpSlope;
    c.fTempECalInpOffset = s.fECalInpOffset;
    c.fTempECalActSlope = s.fECalActSlope;
    c.fTempECalActOffset = s.fECalActOffset;
    c.fTempECalActSquare = s.fECalActSquare;
    c.nTempECalPoints = float(s.nECalPoints);
    return c;
}

bool CalibrateFromPoints(ECalWorkingCopy& c, int adcChannels) {
    std::array<float, 3> k{};
    const std::array<float, 3> channels{c.fTempECalManCh1, c.fTempECalManCh2, c.fTempECalManCh3};
    const std::array<float, 3> energies{c.fTempECalManKev1, c.fTempECalManKev2, c.fTempECalManKev3};
    const bool ok = core::ComputeEnergyCalibration(k, channels, energies, c.Points(), adcChannels);
    c.fTempECalActSlope = k[0];
    c.fTempECalActOffset = k[1];
    c.fTempECalActSquare = k[2];
    return ok;
}

bool CalibrateFromCoefficients(ECalWorkingCopy& c) {
    // Returning before any assignment keeps the earlier fTempECalAct values, whereas
    // CalibrateFromPoints overwrites them even when it fails.
    if (c.fTempECalInpSlope < 0.001F)
        return false;
    c.fTempECalActSlope = c.fTempECalInpSlope;
    c.fTempECalActOffset = c.fTempECalInpOffset;
    // Typed coefficients describe a straight line, so a quadratic term left by an earlier
    // three-point calibration must be cleared or it would stay in the formula and the record.
    c.fTempECalActSquare = 0;
    return true;
}

QString FormulaText(const ECalWorkingCopy& c) {
    return FormulaWithUnits(
        {c.fTempECalActSlope, c.fTempECalActOffset, c.fTempECalActSquare},
        {QStringLiteral(" keV/Ch"), QStringLiteral(" keV"), QStringLiteral(" keV/Ch\u00b2")});
}

QString FormulaWithUnits(const std::array<float, 3>& k, const std::array<QString, 3>& units) {
    const QString three = QStringLiteral("0.000");
    const QString scientific = QStringLiteral("0.000E+");
    // A clearly negative offset is written as a minus and its absolute value: -1.5 reads " * N -
    // 1.500", not " * N + -1.500". The quadratic term is treated likewise.
    QString text = QStringLiteral("E = ") + core::FormatWithPoint(double(k[0]), three) + units[0];
    if (k[1] < -0.0009F)
        text += QStringLiteral(" * N - ") + core::FormatWithPoint(std::fabs(double(k[1])), three);
    else
        text += QStringLiteral(" * N + ") + core::FormatWithPoint(double(k[1]), three);
    text += units[1];
    if (k[2] < 0)
        text += QStringLiteral(" - ") + core::FormatWithPoint(std::fabs(double(k[2])), scientific);
    else
        text += QStringLiteral(" + ") + core::FormatWithPoint(double(k[2]), scientific);
    return text + units[2] + QStringLiteral(" * N\u00b2");
}

void CommitWorkingCopy(const ECalWorkingCopy& c, int methodNumber, bool energyAxis, int adcChannels,
                       core::SpectrumRecord& s) {
    s.fECalManCh = {c.fTempECalManCh1, c.fTempECalManCh2, c.fTempECalManCh3};
    s.fECalManKev = {c.fTempECalManKev1, c.fTempECalManKev2, c.fTempECalManKev3};
    s.fECalInpSlope = c.fTempECalInpSlope;
    s.fECalInpOffset = c.fTempECalInpOffset;
    s.fECalActSlope = c.fTempECalActSlope;
    s.fECalActOffset = c.fTempECalActOffset;
    s.fECalActSquare = c.fTempECalActSquare;
    s.nECalPoints = int16_t(c.Points());
    s.bEnergyAxis = energyAxis;
    // Any number other than Pairs or Graphical is stored as Coefficients, so the record only ever
    // receives 0, 1 or 2.
    s.nECalMethod = int16_t(methodNumber == method::Pairs       ? method::Pairs
                            : methodNumber == method::Graphical ? method::Graphical
                                                                : method::Coefficients);
    // Both branches read the record's fields, not the copy's, so they must follow the assignments
    // above.
    if (s.nECalMethod == method::Coefficients) {
        s.fECalFitSlope = s.fECalInpSlope;
        s.fECalFitOffset = s.fECalInpOffset;
    } else {
        // Seeded with the stored fit, so a value the call leaves unwritten goes back unchanged.
        // The count is fixed at 2, whatever nECalPoints says.
        std::array<float, 2> fit{s.fECalFitSlope, s.fECalFitOffset};
        // Only the straight line is wanted here; whether it is usable does not matter.
        (void)core::ComputeEnergyCalibration(fit, s.fECalManCh, s.fECalManKev, 2, adcChannels);
        s.fECalFitSlope = fit[0];
        s.fECalFitOffset = fit[1];
    }
}

QString ReferenceLineText(int row) {
    // Rows run from 0 to 8. Anything else throws std::out_of_range, a negative row too, as it
    // turns into a huge size_t.
    const ReferenceLine& line = kReferenceLines.at(size_t(row));
    QString text = EnergyText(line.energy);
    if (*line.nuclide != '\0')
        text += QStringLiteral(" (%1)").arg(QString::fromLatin1(line.nuclide));
    return text;
}

int ReferenceRowOf(float energy) {
    for (size_t row = 0; row < kReferenceLines.size(); ++row) {
        // The floats are compared exactly: 661.657F finds row 6, but 661.66F finds nothing. Since
        // an energy of 0 also gives row 0, the result does not tell the two cases apart.
        if (kReferenceLines[row].energy == energy)
            return int(row);
    }
    return 0;
}

QString EnergyText(float energy) {
    return core::FormatWithPoint(double(energy), QStringLiteral("0.000")).rightJustified(9, QLatin1Char(' '));
}

QString ChannelText(float channel) {
    return core::FormatWithPoint(double(channel), QStringLiteral("0.00"));
}

// Blanks are dropped first, then a leading minus, digits and one point are kept up to the first
// other character. "  661.657 (Cs137)" thus gives 661.657, "1.2.3" gives 1.2, and "1,5" gives 1,
// as a comma ends the number. An empty text or a lone "-" fails the conversion and gives 0.
double ReadNumber(const QString& text) {
    QString number;
    for (const QChar ch : text) {
        if (ch != QLatin1Char(' '))
            number.append(ch);
    }
    qsizetype i = 0;
    QString kept;
    if (i < number.size() && number[i] == QLatin1Char('-'))
        kept.append(number[i++]);
    bool point = false;
    for (; i < number.size(); ++i) {
        const QChar ch = number[i];
        // isDigit also accepts the digits of other scripts; the bound leaves just 0 to 9.
        if (ch.isDigit() && ch.unicode() < 128) {
            kept.append(ch);
        } else if (ch == QLatin1Char('.') && !point) {
            point = true;
            kept.append(ch);
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = kept.toDouble(&ok);
    return ok ? value : 0.0;
}

void StorePoints(ECalWorkingCopy& c, std::array<float, 3> ch, std::array<float, 3> kev, int count) {
    // Two points keep their given order. Sorting them with the unused third would turn channels
    // {100, 900, 0} into {0, 900, 100} and put the unused point first.
    if (count == 3)
        OrderPointsByChannel(ch, kev);
    c.fTempECalManCh1 = ch[0];
    c.fTempECalManCh2 = ch[1];
    c.fTempECalManCh3 = ch[2];
    c.fTempECalManKev1 = kev[0];
    c.fTempECalManKev2 = kev[1];
    c.fTempECalManKev3 = kev[2];
    c.nTempECalPoints = float(count);
}

void OrderPointsByChannel(std::array<float, 3>& ch, std::array<float, 3>& kev) {
    auto swap = [&](size_t a, size_t b) {
        std::swap(ch[a], ch[b]);
        std::swap(kev[a], kev[b]);
    };
    // The larger of the last two goes second, then the lowest goes first. The last comparison is
    // needed because the value pushed out of first place may be the highest: {900, 100, 500}
    // becomes {900, 500, 100}, then {100, 500, 900}, then {100, 900, 500}. Equal channels stay
    // where they are.
    if (ch[2] > ch[1])
        swap(1, 2);
    if (ch[2] < ch[0])
        swap(0, 2);
    if (ch[2] > ch[1])
        swap(1, 2);
}

} // namespace calibration
