#pragma once
// The simulated analysers as the device library sees them: a set of analysers on their ports, the port
// selection, and the link to the one that is open. The link costs time on the program's clock: each call
// moves its bytes at the link's baud rate and waits for the analyser to work on it; a call that would take
// longer than the link's time-out fails with reply::TimedOut after the time-out has passed.
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/SimAnalyser.h"

#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace devlink::sim {

// A link worse than the cable's own: slower by a factor, and losing calls at the given rates. A lost answer
// (time-out) comes after the analyser did what it was told; a broken call (link error) never reached it.
// Which calls are lost is drawn from a seeded generator, so a run repeats. VELTRA_SIM_LINK sets it for the
// program: "slow=4,timeouts=0.01,errors=0.001,seed=7" (each part optional).
struct LinkQuality {
    double slowdown = 1;
    double timeoutRate = 0;
    double errorRate = 0;
    uint32_t seed = 1;
};
std::optional<LinkQuality> ParseLinkQuality(const QString& setting);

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
    void SetLinkQuality(const LinkQuality& quality);
    [[nodiscard]] const LinkQuality& GetLinkQuality() const { return quality_; }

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
    LinkQuality quality_;
    std::mt19937 noise_{1};
};

} // namespace devlink::sim
