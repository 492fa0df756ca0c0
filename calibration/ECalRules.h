#pragma once
// The energy calibration dialogs' arithmetic and texts: the working copy the method dialogs edit, its two
// ways of becoming a calibration, the formula line, the reference lines and the point order.
#include "core/SpectrumRecord.h"

#include <QString>

#include <array>

namespace calibration {

// The calibration dialog's working copy; nTempECalPoints is 2 or 3, kept as a float and rounded wherever it
// is passed on.
struct ECalWorkingCopy {
    float fTempECalManCh1 = 0;
    float fTempECalManCh2 = 0;
    float fTempECalManCh3 = 0;
    float fTempECalManKev1 = 0;
    float fTempECalManKev2 = 0;
    float fTempECalManKev3 = 0;
    float fTempECalInpSlope = 0;
    float fTempECalInpOffset = 0;
    float fTempECalActSlope = 0;
    float fTempECalActOffset = 0;
    float fTempECalActSquare = 0;
    float nTempECalPoints = 2;

    [[nodiscard]] int Points() const;
};

// The methods, numbered as the dialog's option buttons and as nECalMethod stores them.
namespace method {
inline constexpr int Pairs = 0;
inline constexpr int Graphical = 1;
inline constexpr int Coefficients = 2;
} // namespace method

inline const QString kCalibrationMissing = QStringLiteral("Energy calibration is missing or not meaningful!");

[[nodiscard]] ECalWorkingCopy LoadWorkingCopy(const core::SpectrumRecord& spectrum);
// The calibration of the working copy's points (slope, offset, quadratic term written whatever the outcome).
[[nodiscard]] bool CalibrateFromPoints(ECalWorkingCopy& copy, int adcChannels);
// The typed coefficients as the calibration, refused below a slope of 0.001.
[[nodiscard]] bool CalibrateFromCoefficients(ECalWorkingCopy& copy);
// "E = 3.000 keV/Ch * N + 0.000 keV + 0.000E+0 keV/Ch² * N²" for the working copy's calibration.
[[nodiscard]] QString FormulaText(const ECalWorkingCopy& copy);
// The same for coefficients (slope, offset, quadratic term), the units given by the caller: slope, offset,
// quadratic term ("" for the graphical window's panel).
[[nodiscard]] QString FormulaWithUnits(const std::array<float, 3>& k, const std::array<QString, 3>& units);
// The working copy into the record, with the straight line through points 1 and 2 as the fit.
void CommitWorkingCopy(const ECalWorkingCopy& copy, int methodNumber, bool energyAxis, int adcChannels,
                       core::SpectrumRecord& spectrum);

struct ReferenceLine {
    float energy;
    const char* nuclide; // empty for the first row
};
inline constexpr std::array<ReferenceLine, 9> kReferenceLines{{{0.0F, ""},
                                                               {59.541F, "Am241"},
                                                               {122.061F, "Co57"},
                                                               {185.730F, "U235"},
                                                               {208.000F, "Pu241"},
                                                               {609.310F, "Ra226"},
                                                               {661.657F, "Cs137"},
                                                               {1332.492F, "Co60"},
                                                               {1460.830F, "K40"}}};
// "  661.657 (Cs137)".
[[nodiscard]] QString ReferenceLineText(int row);
// The row of a stored energy; 0 when it is no reference line.
[[nodiscard]] int ReferenceRowOf(float energy);
// An energy as an energy box shows it: "0.000", right-aligned in nine characters.
[[nodiscard]] QString EnergyText(float energy);
// A channel as a channel box shows it: "0.00".
[[nodiscard]] QString ChannelText(float channel);
// The number a box's text starts with, blanks ignored; 0 for none.
[[nodiscard]] double ReadNumber(const QString& text);

// Points into the working copy: with three, ordered by channel first (OrderPointsByChannel); all three are
// written also when two are in use.
void StorePoints(ECalWorkingCopy& copy, std::array<float, 3> channels, std::array<float, 3> energies,
                 int count);

// Three points by channel, each energy moving with its channel: the lowest first, the highest second, the
// middle one third.
void OrderPointsByChannel(std::array<float, 3>& channels, std::array<float, 3>& energies);

} // namespace calibration
