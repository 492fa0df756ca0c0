/*
 * Works out the gain steps and the texts of the amplifier window from values passed in, keeping no
 * state of its own. Fine gains are whole ten-thousandths, so stepping and comparing stay exact,
 * and they become decimals only in the hint texts. The caller passes the maximum fine gain to the
 * stepping and to the hints, and both must get the same one to agree.
 */
#include "visual_view/AmplifierRules.h"

#include "core/EnergyCalibration.h"
#include "core/TextHelpers.h"

#include <algorithm>
#include <array>

namespace visual_view {

namespace {
// The order is the order of the ring, so a new gain must go in at its place by size.
constexpr std::array<int16_t, 9> kCoarseGains{2, 5, 10, 20, 50, 100, 200, 500, 1000};

QString FineText(int32_t fineGain) {
    return core::FormatWithPoint(fineGain / 10000.0, QStringLiteral("0.0000"));
}
} // namespace

bool IsListedCoarseGain(int16_t gain) {
    return std::find(kCoarseGains.begin(), kCoarseGains.end(), gain) != kCoarseGains.end();
}

// Going down adds n - 1 instead of subtracting 1, which keeps the index from turning negative:
// from 2, (0 + 8) % 9 gives 1000. Going up from 1000, (8 + 1) % 9 gives 2.
int16_t NextCoarseGain(int16_t gain, bool up) {
    const auto it = std::find(kCoarseGains.begin(), kCoarseGains.end(), gain);
    if (it == kCoarseGains.end()) {
        return gain;
    }
    const auto n = static_cast<std::ptrdiff_t>(kCoarseGains.size());
    const std::ptrdiff_t i = it - kCoarseGains.begin();
    return kCoarseGains[static_cast<size_t>((i + (up ? 1 : n - 1)) % n)];
}

int32_t MaxFineGain(int16_t coarseGain, bool zef) {
    if (zef) {
        return 65000;
    }
    return coarseGain == 1000 ? 10000 : 15000;
}

// Example going up in steps of 1: 10010 sets the step to 10, 10100 sets it to 100, and the next
// gain is 10200. A refused step leaves gain and step size untouched.
bool StepFineGain(int32_t& fineGain, int16_t& step, bool up, int32_t maxFineGain) {
    const int32_t next = up ? fineGain + step : fineGain - step;
    if (up ? next > maxFineGain : next < kMinFineGain) {
        return false;
    }
    fineGain = next;
    if (next % 10 != 0) {
        step = 1;
    } else if (next % 100 != 0) {
        step = 10;
    } else if (step == 10 && next % 1000 != 0) {
        step = 100;
    }
    return true;
}

std::pair<QString, QString> GainHints(const GainHintInput& in) {
    // The order decides: an external amplifier hides the other hints, and a running automatic
    // adjustment hides the key hints.
    if (in.externalAmplifier) {
        return {QStringLiteral("Adjust the external amplifier"),
                QStringLiteral("and after that press F4 for restart.")};
    }
    if (in.autoGainRunning) {
        return {QStringLiteral("Fine gain is being adjusted automatically"),
                QStringLiteral("Fine gain = ") + FineText(in.fineGain)};
    }
    // Without the coarse-gain feature its keys stay off, and so does its line.
    const QString coarse = in.coarseGainFeature
                               ? QStringLiteral("Change coarse gain ") + QString::number(in.coarseGain) +
                                     QStringLiteral(" with space bar")
                               : QString();
    QString fine;
    if (in.fineGain > kMinFineGain && in.fineGain < in.maxFineGain) {
        fine = QStringLiteral("Change fine gain ") + FineText(in.fineGain) + QStringLiteral(" with - or +");
    } else if (in.fineGain == kMinFineGain) {
        fine = QStringLiteral("Change fine gain 0.5000 with + ");
    } else {
        // Also taken by a gain above the maximum, such as 12000 when the maximum is 10000: only
        // down is offered.
        fine = QStringLiteral("Change fine gain ") + FineText(in.fineGain) + QStringLiteral(" with -");
    }
    return {coarse, fine};
}

QString TooWideText() {
    return QStringLiteral("(ROI>249Ch)");
}

QString NoRoiText() {
    return QStringLiteral("(ROI?)");
}

QString CentroidText(float centroid, bool energyAxis) {
    if (centroid == 0) {
        // The escapes keep the last two question marks and the bracket from being read as a
        // trigraph.
        return QStringLiteral("(\?\?\?)");
    }
    if (energyAxis) {
        return core::FormatWithPoint(static_cast<double>(core::ChannelToEnergy(centroid)),
                                     QStringLiteral(" 0.00")) +
               QStringLiteral(" keV");
    }
    return core::FormatWithPoint(static_cast<double>(centroid), QStringLiteral(" 0.00"));
}

// Both limits belong to the range: 10 and 249 are offered, 9 and 250 are not.
bool OffersAutoGain(int width, bool externalAmplifier) {
    return width >= kMinAutoGainWidth && width <= kMaxCentroidWidth && !externalAmplifier;
}

} // namespace visual_view
