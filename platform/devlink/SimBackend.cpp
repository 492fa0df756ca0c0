/*
 * Stands in for the link to a set of simulated analysers: it opens one of them, answers the
 * link-level routines itself and passes the other calls to the opened analyser. Such a call is
 * first priced in milliseconds, then a random draw may break it or delay its answer, and the
 * program's clock is moved on before the analyser handles it. The index of the open analyser is
 * the shared state: it is negative while nothing is connected, and the transfer time may be
 * computed only while it is valid.
 */
#include "platform/devlink/SimBackend.h"

#include "platform/Clock.h"
#include "platform/devlink/Devlink.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace devlink::sim {
namespace {

constexpr double kProbeMs = 120; // asking one port whether an analyser answers there

bool IsUsb(int16_t portCode) {
    return portCode == port::UsbPlain || portCode == port::Usb || portCode == port::UsbRs485 ||
           portCode == port::UsbMcaArray;
}

// Time of one request and its answer beside the bytes themselves: USB frames, the serial line's turnaround,
// the network's round trip.
double OverheadMs(int16_t portCode) {
    if (IsUsb(portCode))
        return 0.5;
    return portCode == port::Ethernet ? 0.3 : 2.0;
}

} // namespace

// The order of the profiles fixes each analyser's index, which the port list, the port selection
// and the open connection all share.
SimBackend::SimBackend(std::vector<Profile> profiles, const QString& storeDirectory) {
    for (Profile& p : profiles)
        analysers_.push_back(std::make_unique<SimAnalyser>(std::move(p), storeDirectory));
}

// An analyser still connected is told that its link closed before it is destroyed.
SimBackend::~SimBackend() {
    Close();
}

std::unique_ptr<SimBackend> SimBackend::FromEnvironment() {
    auto backend = std::make_unique<SimBackend>(ProfilesFromEnvironment());
    if (qEnvironmentVariableIsSet("VELTRA_SIM_LINK")) {
        const std::optional<LinkQuality> quality = ParseLinkQuality(qEnvironmentVariable("VELTRA_SIM_LINK"));
        if (quality)
            backend->SetLinkQuality(*quality);
        else
            qWarning("VELTRA_SIM_LINK: not understood");
    }
    return backend;
}

// Reads settings such as "slow=3,timeouts=0.05,seed=7". One bad part rejects the whole text, an
// empty text gives the defaults, and a repeated key takes its last value.
std::optional<LinkQuality> ParseLinkQuality(const QString& setting) {
    LinkQuality q;
    for (const QString& part : setting.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Catches both a part without an equals sign and one with nothing before it.
        if (eq <= 0)
            return std::nullopt;
        const QString key = part.left(eq).trimmed();
        bool ok = false;
        const double value = part.mid(eq + 1).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < 0)
            return std::nullopt;
        if (key == QLatin1String("slow") && value >= 1)
            q.slowdown = value;
        else if (key == QLatin1String("timeouts") && value <= 1)
            q.timeoutRate = value;
        else if (key == QLatin1String("errors") && value <= 1)
            q.errorRate = value;
        else if (key == QLatin1String("seed") && value <= 4294967295.0)
            q.seed = uint32_t(value);
        else
            return std::nullopt;
    }
    return q;
}

void SimBackend::SetLinkQuality(const LinkQuality& quality) {
    quality_ = quality;
    // Reseeding restarts the draws, so the same seed and the same calls lose the same transfers
    // again.
    noise_.seed(quality.seed);
}

std::vector<PortChoice> SimBackend::Ports() const {
    std::vector<PortChoice> ports;
    for (const auto& a : analysers_) {
        const Profile& p = a->GetProfile();
        ports.push_back({p.portCode, p.baudRate, PortText(p.portCode),
                         QStringLiteral("%1, serial number %2").arg(p.Name()).arg(p.serialNumber),
                         p.serialNumber});
    }
    return ports;
}

void SimBackend::Wait(double ms) {
    if (!chargeLinkTime_ || ms <= 0)
        return;
    // The clock sleeps in whole milliseconds, so the fraction is carried over: two waits of 0.6 ms
    // sleep 0 and then 1 ms, leaving 0.2 ms owed.
    owedMs_ += ms;
    const auto whole = int64_t(std::floor(owedMs_));
    if (whole > 0) {
        owedMs_ -= double(whole);
        platform::GetClock().Sleep(whole);
    }
}

double SimBackend::TransferMs(const Call& call) const {
    const Profile& p = analysers_[size_t(open_)]->GetProfile();
    const double bytes = 6.0 + 2.0 * call.argCount + 4.0 + double(call.data.size() + call.data2.size());
    // Ten bit times per byte: a call with two arguments and no data counts 14 bytes, which at
    // 38400 baud take about 3.6 ms before the overhead. A baud rate of zero is raised to 1 to
    // avoid dividing by it.
    return bytes * 10.0 / std::max(1, p.baudRate) * 1000.0 + OverheadMs(p.portCode);
}

int32_t SimBackend::Open(Call& call) {
    if (call.data.size() != sizeof(LinkParameters))
        return 0;
    LinkParameters params;
    std::memcpy(&params, call.data.data(), sizeof params);
    // The old connection goes before the new one is chosen, so a failed opening leaves nothing
    // connected.
    Close();
    if (call.Arg(0) > 0)
        timeoutMs_ = int32_t(call.Arg(0));
    const auto owner = uintptr_t(call.Arg(2));
    int chosen = -1;
    if (params.nNoDialog == 0 && owner != 0) {
        const std::optional<int> choice = SelectPort(Ports(), owner);
        if (!choice || *choice < 0 || size_t(*choice) >= analysers_.size())
            return 0;
        chosen = *choice;
        Wait(kProbeMs);
    } else {
        // A silent opening probes the ports until the analyser with that number answers.
        for (size_t i = 0; i < analysers_.size() && chosen < 0; ++i) {
            Wait(kProbeMs);
            // Device number 0 accepts the first analyser. Each port tried costs a probe, so
            // finding the third takes 360 ms.
            if (params.nDeviceNumber == 0 || analysers_[i]->SerialNumber() == uint16_t(params.nDeviceNumber))
                chosen = int(i);
        }
        if (chosen < 0)
            return 0;
    }
    open_ = chosen;
    const Profile& p = analysers_[size_t(open_)]->GetProfile();
    // The caller's parameters are overwritten with the port and baud rate actually opened.
    params.nPortCode = p.portCode;
    params.lBaudRate = p.baudRate;
    std::memcpy(call.data.data(), &params, sizeof params);
    analysers_[size_t(open_)]->LinkOpened(IsUsb(p.portCode));
    return 1;
}

void SimBackend::Close() {
    if (open_ < 0)
        return;
    analysers_[size_t(open_)]->LinkClosed();
    open_ = -1;
}

int32_t SimBackend::Execute(Call& call) {
    SimAnalyser* analyser = Connected();
    const bool usb = analyser && IsUsb(analyser->GetProfile().portCode);
    switch (call.routine) {
    case Routine::CommInitSelect:
        return Open(call);
    case Routine::CommClose:
        Close();
        return reply::Done;
    case Routine::SetTimeout:
        if (call.Arg(0) < 1 || call.Arg(0) > 3600000)
            return reply::BadArgument;
        timeoutMs_ = int32_t(call.Arg(0));
        return reply::Done;
    case Routine::GetCommParam: {
        if (call.data.size() != sizeof(CommParameter))
            return reply::BadArgument;
        CommParameter param;
        std::memcpy(&param, call.data.data(), sizeof param);
        // The record is filled in even without a connection or for another parameter, then with a
        // value of 0 marked as not valid.
        const bool known = analyser && param.nParameter == kCommParameterBaudRate;
        param.nValid = known ? 1 : 0;
        param.lValue = known ? analyser->GetProfile().baudRate : 0;
        std::memcpy(call.data.data(), &param, sizeof param);
        return analyser ? reply::Done : reply::NotConnected;
    }
    case Routine::IsCurrentUsbPort:
        return usb ? -1 : 0;
    case Routine::GetCurrentLatencyTimer:
        if (!usb || call.data.size() != sizeof(int32_t))
            return 0;
        std::memcpy(call.data.data(), &latencyMs_, sizeof latencyMs_);
        return -1;
    case Routine::SetCurrentLatencyTimer:
        if (!usb || call.Arg(0) < 1 || call.Arg(0) > 255)
            return 0;
        latencyMs_ = int32_t(call.Arg(0));
        return -1;
    default:
        break;
    }
    if (!analyser) {
        // These routines return a value instead of a reply code, so without a connection they give
        // 0.
        const bool valueRoutine = call.routine == Routine::GetUsbCharger ||
                                  call.routine == Routine::GetUsbChargerState ||
                                  call.routine == Routine::OscilloscopeReset;
        return valueRoutine ? 0 : reply::NotConnected;
    }
    // The slowdown stretches the transfer only, not the analyser's own working time.
    const double wireMs = TransferMs(call) * std::max(1.0, quality_.slowdown);
    const double ms = wireMs + double(analyser->ProcessingMs(call));
    enum class Loss { None, Broken, Late };
    Loss loss = Loss::None;
    if (quality_.errorRate > 0 || quality_.timeoutRate > 0) {
        // One draw decides both losses: with errors 0.1 and timeouts 0.2, a draw of 0.05 breaks
        // the call, 0.25 makes it late and 0.5 lets it through. A link with both rates at zero
        // draws nothing.
        const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(noise_);
        if (draw < quality_.errorRate)
            loss = Loss::Broken;
        else if (draw < quality_.errorRate + quality_.timeoutRate)
            loss = Loss::Late;
    }
    if (loss == Loss::Broken) {
        // The request arrived garbled: the analyser ignores it and the library reports the broken transfer.
        Wait(std::min(wireMs, double(timeoutMs_)));
        return call.routine == Routine::OscilloscopeReset ? 0 : reply::LinkError;
    }
    if (ms > timeoutMs_ || loss == Loss::Late) {
        // The analyser still does what it was told; only its answer comes too late and is lost.
        Wait(timeoutMs_);
        // The analyser writes its answer into copies, so the caller's buffers stay as they were
        // after a timeout.
        std::vector<std::byte> scratch(call.data.begin(), call.data.end());
        std::vector<std::byte> scratch2(call.data2.begin(), call.data2.end());
        Call late = call;
        late.data = scratch;
        late.data2 = scratch2;
        analyser->Handle(late);
        return call.routine == Routine::OscilloscopeReset ? 0 : reply::TimedOut;
    }
    // The wait comes first because the analyser catches up with the clock when asked; its answer
    // then includes the time the call took.
    Wait(ms);
    return analyser->Handle(call);
}

} // namespace devlink::sim
