/*
 * Leads the user through two or three calibration points as a state machine driven by key presses.
 * Load seeds the points and FirstStep asks for the first energy; after that each OK press takes
 * the awaited channel, moves nCalibrationState on, refreshes the panel through Info and prompts
 * for the next key. The points live in the sequence's own arrays and reach the working copy only
 * when a calibrating set is accepted.
 */
#include "calibration/GraphicalSequence.h"

#include "core/EnergyCalibration.h"
#include "core/TextHelpers.h"

#include <cmath>

namespace calibration {

namespace {

const QString kCr = QStringLiteral("\r");

QString ChannelPrompt(int point) {
    return QStringLiteral("Move cursor to channel %1").arg(point) + kCr + QStringLiteral("and press F11.");
}

QString Failed() {
    return kNoMeaningfulCalibration + kCr + kCr + QStringLiteral("Press F4 to redo.");
}

} // namespace

// While a channel is awaited, ok is on whatever calibrationOk says, because that key takes the
// channel. Redo needs a finished set of points, and a third point can be added only to a set of
// two.
SequenceKeys KeysOf(int calibrationState, bool calibrationOk) {
    SequenceKeys keys;
    switch (calibrationState) {
    case step::TwoPoints:
        keys.redo = true;
        keys.third = true;
        keys.ok = calibrationOk;
        break;
    case step::ThreePoints:
        keys.redo = true;
        keys.ok = calibrationOk;
        break;
    default: // a channel is awaited
        keys.ok = true;
        break;
    }
    return keys;
}

QString PanelFormula(const std::array<float, 3>& k) {
    // The empty braces make three empty unit strings.
    return FormulaWithUnits(k, {});
}

void GraphicalSequence::Load(const ECalWorkingCopy& c) {
    // A third point left over in a two-point copy is replaced by zeros, so it is not offered as
    // the default when a third energy is asked for.
    const bool third = c.Points() > 2;
    fPointChannel = {c.fTempECalManCh1, c.fTempECalManCh2, third ? c.fTempECalManCh3 : 0.0F};
    fPointEnergy = {c.fTempECalManKev1, c.fTempECalManKev2, third ? c.fTempECalManKev3 : 0.0F};
    fCoefficients = {c.fTempECalActSlope, c.fTempECalActOffset, c.fTempECalActSquare};
    nPointCount = 2;
    nCalibrationState = step::AwaitChannel1;
}

bool GraphicalSequence::ComputeCalibration() {
    // Overwrites fCoefficients. Keys() and ResultText() come through here too once the points are
    // complete, so they are not mere queries.
    return core::ComputeEnergyCalibration(fCoefficients, fPointChannel, fPointEnergy, nPointCount,
                                          adcChannels_);
}

QString GraphicalSequence::ResultText(bool& failed) {
    failed = false;
    // While a channel is awaited the arrays mix new and previous values, so no result is worked
    // out from them.
    if (!Computable())
        return kNotCalculated;
    if (ComputeCalibration())
        return PanelFormula(fCoefficients);
    failed = true;
    return kNoMeaningfulCalibration;
}

void GraphicalSequence::Info() {
    // ShowCalibrationInfo and Close may be left empty. The other callbacks are called unchecked,
    // and an empty std::function would throw std::bad_function_call.
    if (io_.ShowCalibrationInfo)
        io_.ShowCalibrationInfo();
}

void GraphicalSequence::Prompt(const QString& tip) {
    io_.Sound();
    io_.ShowTip(tip);
}

// Points are numbered from 1, the arrays from 0. The current energy is passed along as the value
// to start from.
void GraphicalSequence::AskPointEnergy(int point) {
    fPointEnergy[size_t(point - 1)] = io_.AskEnergy(point, fPointEnergy[size_t(point - 1)]);
}

void GraphicalSequence::TakePointChannel(int point) {
    const float centroid = io_.RoiCentroid();
    // Zero means there is no ROI, so no question is asked. With a centroid of 512.4 and the cursor
    // at 510, choosing the centroid stores 512.4 and declining it stores 510.
    if (centroid != 0.0F) {
        io_.Sound();
        if (io_.AskCentroid(point)) {
            fPointChannel[size_t(point - 1)] = centroid;
            return;
        }
    }
    fPointChannel[size_t(point - 1)] = io_.CursorChannel();
}

void GraphicalSequence::AskFirstEnergy(bool redo) {
    io_.Sound();
    // A redo after three points goes back to two; the third point's energy stays in the array and
    // is offered again if F5 is pressed.
    if (redo)
        nPointCount = 2;
    AskPointEnergy(1);
    // Refreshed before the state returns to 1: until channel 1 is taken the panel shows the previous
    // channels with the new first energy.
    Info();
    nCalibrationState = step::AwaitChannel1;
    Prompt(ChannelPrompt(1));
}

void GraphicalSequence::FirstStep() {
    AskFirstEnergy(false);
}

void GraphicalSequence::RedoKeyPressed() {
    AskFirstEnergy(true);
}

void GraphicalSequence::ThirdPointKeyPressed() {
    io_.Sound();
    nPointCount = 3;
    AskPointEnergy(3);
    // Set before Info, so that Keys() and ResultText() do not calibrate with a third point whose
    // channel is still to come.
    nCalibrationState = step::AwaitChannel3;
    Info();
    Prompt(ChannelPrompt(3));
}

bool GraphicalSequence::OkKeyPressed(ECalWorkingCopy& copy) {
    switch (nCalibrationState) {
    case step::AwaitChannel1:
        TakePointChannel(1);
        Info();
        io_.Sound();
        AskPointEnergy(2);
        nCalibrationState = step::AwaitChannel2;
        Info();
        Prompt(ChannelPrompt(2));
        return false;
    case step::AwaitChannel2:
        TakePointChannel(2);
        // Set before Info, because only in this state do Keys() and ResultText() work out the
        // two-point result.
        nCalibrationState = step::TwoPoints;
        Info();
        Prompt(ComputeCalibration() ? QStringLiteral("Press F5 to define 3rd point,") + kCr +
                                          QStringLiteral("F11 to accept or  F4 to redo.")
                                    : Failed());
        return false;
    case step::AwaitChannel3:
        TakePointChannel(3);
        nCalibrationState = step::ThreePoints;
        Info();
        Prompt(ComputeCalibration() ? QStringLiteral("Press F11 to accept or  F4 to redo.") : Failed());
        return false;
    default:
        break;
    }
    // Accepting is refused unless the points calibrate, whoever calls.
    if (!ComputeCalibration())
        return false;
    if (nPointCount == 3)
        OrderPointsByChannel(fPointChannel, fPointEnergy); // the panel shows them so until the window closes
    // Only the points and their count are handed over; the coefficients are recalculated by
    // ECalWindow once the window has closed. StorePoints sorts three points by the same rule,
    // which changes nothing here.
    StorePoints(copy, fPointChannel, fPointEnergy, nPointCount);
    if (io_.Close)
        io_.Close();
    return true;
}

} // namespace calibration
