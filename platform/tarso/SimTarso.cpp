/*
 * Simulates a counter without a timer or thread: its trace catches up with the clock when a caller
 * stops it, changes its settings or asks for state or data. AdvanceTo does that catching up,
 * adding random counts channel by channel and copying each finished sweep to completed_ before the
 * next one reuses trace_. Callers reach the detector through CurrentDetector, where an installed
 * one takes precedence over the default built from the environment.
 */
#include "platform/tarso/SimTarso.h"

#include "platform/Clock.h"
#include "platform/tarso/Tarso.h"

#include <QStringList>
#include <algorithm>
#include <string>

namespace tarso {
namespace {

SimTarso* gInstalled = nullptr;

int64_t NowMs() {
    return platform::GetClock().NowMs();
}

} // namespace

SimTarso::SimTarso(QString port, double rate, uint64_t seed)
    : port_(std::move(port)), rate_(rate), rng_(seed), trace_(size_t(channels_)),
      completed_(size_t(channels_)) {}

std::unique_ptr<SimTarso> SimTarso::FromEnvironment() {
    if (!qEnvironmentVariableIsSet("VELTRA_TARSO"))
        return std::make_unique<SimTarso>();
    const QString setting = qEnvironmentVariable("VELTRA_TARSO").trimmed();
    if (setting.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return nullptr;
    const QStringList parts = setting.split(QLatin1Char(':'));
    double rate = 3.5;
    double lagSeconds = 0;
    // Part 0 is the port, so "COM5:rate=12:lag=5" gives port COM5, 12 counts per second and a lag
    // of 5000 ms. A part that fails to parse leaves its default standing.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0).trimmed().toLower();
        bool ok = false;
        const double value = parts[i].section(QLatin1Char('='), 1).toDouble(&ok);
        if (key == QLatin1String("rate") && ok && value >= 0)
            rate = value;
        else if (key == QLatin1String("lag") && ok && value >= 0)
            lagSeconds = value;
        else
            qWarning("VELTRA_TARSO: \"%s\" not understood", qPrintable(parts[i]));
    }
    auto detector = std::make_unique<SimTarso>(parts[0].trimmed().toUpper(), rate);
    detector->SetLagMs(static_cast<int64_t>(lagSeconds * 1000.0));
    return detector;
}

std::vector<std::string> SimTarso::Calls(std::initializer_list<std::string_view> only) const {
    std::vector<std::string> out;
    for (const std::string& call : log_) {
        const std::string_view routine = std::string_view(call).substr(0, call.find('('));
        if (only.size() == 0 || std::find(only.begin(), only.end(), routine) != only.end())
            out.push_back(call);
    }
    return out;
}

bool SimTarso::Open(QString& port) {
    if (fault_ == Fault::Absent)
        return false;
    // The driver answers with the port's own spelling.
    if (port.trimmed().compare(port_, Qt::CaseInsensitive) != 0)
        return false;
    port = port_;
    open_ = true;
    return true;
}

void SimTarso::Close() {
    open_ = false;
    running_ = false;
    sweepComplete_ = false;
}

void SimTarso::SetChannels(int channels) {
    if (!open_ || channels < 1)
        return;
    // The time up to now is counted under the old channel count first. channels_ and the size of
    // trace_ then change together, because AdvanceTo derives its index into the trace from
    // channels_.
    AdvanceTo(NowMs());
    running_ = false;
    channels_ = channels;
    trace_.assign(size_t(channels), 0);
    completed_.assign(size_t(channels), 0);
}

void SimTarso::SetDwellSeconds(int seconds) {
    if (!open_ || seconds < 1)
        return;
    AdvanceTo(NowMs());
    running_ = false;
    dwellSeconds_ = seconds;
}

void SimTarso::Start(int32_t stamp, int32_t sweeps) {
    if (!open_)
        return;
    std::fill(trace_.begin(), trace_.end(), 0u);
    stamp_ = stamp;
    // Both 0 and 1 mean a single sweep; 3 leaves two to follow the running one.
    sweepsLeft_ = sweeps < 0 ? -1 : std::max(0, sweeps - 1);
    sweepStartMs_ = countedToMs_ = NowMs();
    sweepComplete_ = false;
    running_ = true;
}

void SimTarso::Stop() {
    AdvanceTo(NowMs());
    running_ = false;
}

int32_t SimTarso::State() {
    if (!open_)
        return 0;
    AdvanceTo(NowMs());
    // A sweep ending at 10000 ms with a lag of 5000 ms is reported from 15000 ms on, until its
    // data are fetched.
    const bool complete = sweepComplete_ && NowMs() >= completeFromMs_;
    return (running_ ? state::Counting : 0) | (complete ? state::SweepComplete : 0);
}

void SimTarso::Data(uint32_t* buffer, int channelsPerPoint, int points, int mode) {
    if (!buffer || points <= 0)
        return;
    // Zeroed before the checks below, so a closed detector yields zeros and not stale buffer
    // contents.
    std::fill_n(buffer, points, 0u);
    if (!open_ || channelsPerPoint < 1)
        return;
    AdvanceTo(NowMs());
    const std::vector<uint32_t>& source = mode == kCompletedSweep ? completed_ : trace_;
    if (mode == kCompletedSweep)
        sweepComplete_ = false; // the completed sweep has been fetched
    for (int p = 0; p < points; ++p) {
        uint64_t sum = 0;
        for (int k = 0; k < channelsPerPoint; ++k) {
            // Channels past the end add nothing: with 1024 channels at 300 per point, the fourth
            // point sums only channels 900 to 1023.
            const int64_t c = int64_t(p) * channelsPerPoint + k;
            if (c < int64_t(source.size()))
                sum += source[size_t(c)];
        }
        buffer[p] = uint32_t(std::min<uint64_t>(sum, 0xFFFFFFFFu));
    }
}

void SimTarso::AdvanceTo(int64_t nowMs) {
    // The counted time still moves on, so a frozen stretch is not filled in afterwards if the
    // fault is lifted.
    if (fault_ == Fault::StopsCounting) {
        countedToMs_ = nowMs;
        return;
    }
    const int64_t dwellMs = int64_t(dwellSeconds_) * 1000;
    const int64_t sweepMs = dwellMs * channels_;
    // One turn per sweep. If several ended since the last call, completed_ is left holding the
    // latest.
    while (running_ && countedToMs_ < nowMs) {
        const int64_t sweepEnd = sweepStartMs_ + sweepMs;
        const int64_t end = std::min(nowMs, sweepEnd);
        // Splits the time at channel borders. With a dwell of 1000 ms, a start at 0 and counts up
        // to 2500, advancing to 4200 adds 500 ms to channel 2, 1000 ms to channel 3 and 200 ms to
        // channel 4.
        for (int64_t t = countedToMs_; t < end;) {
            const int64_t channel = (t - sweepStartMs_) / dwellMs;
            const int64_t part = std::min(sweepStartMs_ + (channel + 1) * dwellMs, end) - t;
            const double mean = rate_ * double(part) / 1000.0;
            if (mean > 0)
                trace_[size_t(channel)] += rng_.Poisson(mean);
            t += part;
        }
        countedToMs_ = end;
        if (end < sweepEnd)
            break;
        completed_ = trace_;
        sweepComplete_ = true;
        completeFromMs_ = sweepEnd + lagMs_;
        // The last sweep leaves its counts in trace_, so they can still be read after the run
        // ends.
        if (sweepsLeft_ == 0) {
            running_ = false;
            break;
        }
        if (sweepsLeft_ > 0)
            --sweepsLeft_;
        std::fill(trace_.begin(), trace_.end(), 0u);
        // The next sweep starts where this one ended, not at the time of the call, so infrequent
        // polling loses no counting time.
        sweepStartMs_ = sweepEnd;
    }
}

SimTarso* CurrentDetector() {
    if (gInstalled)
        return gInstalled;
    // Built on the first call that finds nothing installed, then kept: later changes to the
    // environment variable have no effect.
    static std::unique_ptr<SimTarso> detector = SimTarso::FromEnvironment();
    return detector.get();
}

void InstallDetector(SimTarso* detector) {
    gInstalled = detector;
}

// Remembers what was installed before, so scopes can nest provided they end in reverse order. The
// detector is not owned and must outlive the scope.
ScopedDetector::ScopedDetector(SimTarso& detector) : previous_(gInstalled) {
    gInstalled = &detector;
}
ScopedDetector::~ScopedDetector() {
    gInstalled = previous_;
}

} // namespace tarso
