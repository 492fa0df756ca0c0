#pragma once
// The simulated analysers as the device library sees them: a set of analysers on their ports, the port
// selection, and the link to the one that is open. The link costs time on the program's clock: each call
// moves its bytes at the link's baud rate and waits for the analyser to work on it; a call that would take
// longer than the link's time-out fails with reply::TimedOut after the time-out has passed.
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/SimAnalyser.h"

#include <memory>
#include <vector>

namespace devlink::sim {

class SimBackend final : public Backend {
public:
    explicit SimBackend(std::vector<Profile> profiles, const QString& storeDirectory = {});
    ~SimBackend() override;
    // The analysers that VELTRA_SIM names, or the default one.
    static std::unique_ptr<SimBackend> FromEnvironment();

    int32_t Execute(Call& call) override;

    [[nodiscard]] size_t Count() const { return analysers_.size(); }
    SimAnalyser& Analyser(size_t index) { return *analysers_[index]; }
    // The analyser the link is open to, or nullptr.
    SimAnalyser* Connected() { return open_ < 0 ? nullptr : analysers_[size_t(open_)].get(); }
    [[nodiscard]] std::vector<PortChoice> Ports() const;
    [[nodiscard]] int32_t TimeoutMs() const { return timeoutMs_; }
    // Whether calls cost their link time on the clock (on by default).
    void SetChargeLinkTime(bool charge) { chargeLinkTime_ = charge; }

private:
    int32_t Open(Call& call);
    void Close();
    [[nodiscard]] double TransferMs(const Call& call) const;
    void Wait(double ms);

    std::vector<std::unique_ptr<SimAnalyser>> analysers_;
    int open_ = -1;
    int32_t timeoutMs_ = 1000;
    int32_t latencyMs_ = 16;
    bool chargeLinkTime_ = true;
    double owedMs_ = 0; // link time below a whole millisecond, carried to the next call
};

} // namespace devlink::sim
