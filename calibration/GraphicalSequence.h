#pragma once
// The graphical calibration's sequence: the user is led point by point, each point an energy (asked) and a
// channel (the cursor, or the centroid of the ROI under it), and accepts two or three points. The window
// supplies the questions, the cursor, the sound and the prompt through the callbacks; the sequence holds the
// state, the points and the key rules.
#include "calibration/ECalRules.h"

#include <QString>

#include <array>
#include <functional>

namespace calibration {

// The steps of the sequence, as nCalibrationState numbers them.
namespace step {
inline constexpr int ThreePoints = 0;
inline constexpr int AwaitChannel1 = 1;
inline constexpr int AwaitChannel2 = 2;
inline constexpr int TwoPoints = 3;
inline constexpr int AwaitChannel3 = 4;
} // namespace step

// The window's function keys in a step: F1 Help, F4 Redo, F5 3rd, F6 VFS, F11 Ok, F12 Esc.
struct SequenceKeys {
    bool help = true;
    bool redo = false;
    bool third = false;
    bool vfs = true;
    bool ok = false;
    bool esc = true;
};
[[nodiscard]] SequenceKeys KeysOf(int calibrationState, bool calibrationOk);

// The panel's result line: "E = 3.000 * N + 0.000 - 1.000E-3 * N²".
[[nodiscard]] QString PanelFormula(const std::array<float, 3>& coefficients);
inline const QString kNotCalculated = QStringLiteral("Not calculated.");
inline const QString kNoMeaningfulCalibration = QStringLiteral("No meaningful calibration.");

class GraphicalSequence {
public:
    struct Io {
        std::function<float(int point, float current)> AskEnergy; // never cancelled
        std::function<bool(int point)> AskCentroid;               // true for "Centroid"
        std::function<float()> RoiCentroid;                       // 0 outside every ROI
        std::function<float()> CursorChannel;
        std::function<void()> Sound;
        std::function<void(const QString&)> ShowTip; // lines broken by a carriage return
        std::function<void()> ShowCalibrationInfo;   // the panel and the keys, from this sequence
        std::function<void()> Close;
    };

    GraphicalSequence(Io io, int adcChannels) : io_(std::move(io)), adcChannels_(adcChannels) {}

    // The working copy's points (a stored third point kept as the default of its energy), two in use.
    void Load(const ECalWorkingCopy& copy);
    // The first step, run once by the window's timer.
    void FirstStep();
    void RedoKeyPressed();
    void ThirdPointKeyPressed();
    // True when the points were accepted into `copy` (the window then closes).
    bool OkKeyPressed(ECalWorkingCopy& copy);

    [[nodiscard]] bool ComputeCalibration();
    [[nodiscard]] SequenceKeys Keys() {
        return KeysOf(nCalibrationState, Computable() && ComputeCalibration());
    }

    [[nodiscard]] int State() const { return nCalibrationState; }
    [[nodiscard]] int PointCount() const { return nPointCount; }
    [[nodiscard]] const std::array<float, 3>& Channels() const { return fPointChannel; }
    [[nodiscard]] const std::array<float, 3>& Energies() const { return fPointEnergy; }
    [[nodiscard]] const std::array<float, 3>& Coefficients() const { return fCoefficients; }
    // The result line of the panel, and whether it reports a failure.
    [[nodiscard]] QString ResultText(bool& failed);

private:
    [[nodiscard]] bool Computable() const {
        return nCalibrationState == step::TwoPoints || nCalibrationState == step::ThreePoints;
    }
    void AskPointEnergy(int point);
    void TakePointChannel(int point);
    void Prompt(const QString& tip);
    void AskFirstEnergy(bool redo);
    void Info();

    Io io_;
    int adcChannels_;
    int nCalibrationState = step::AwaitChannel1;
    int nPointCount = 2;
    std::array<float, 3> fPointChannel{};
    std::array<float, 3> fPointEnergy{};
    std::array<float, 3> fCoefficients{};
};

} // namespace calibration
