#pragma once
// Simulated analysers on the manual clock in a private home, reached through the device library's routines.
#include "platform/devlink/DeviceBackend.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/FaultInjector.h"
#include "platform/devlink/SimBackend.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QStandardPaths>
#include <cstring>
#include <memory>
#include <optional>

namespace devlink::testing {

inline LinkParameters SilentLink(int16_t deviceNumber = 0) {
    LinkParameters p;
    std::memset(&p, 0, sizeof p);
    p.nSize = sizeof p;
    p.nDeviceNumber = deviceNumber;
    p.nFixedValue4 = -1;
    p.nFixedValue6 = int16_t(0x9718);
    p.nFixedValue8 = -1;
    p.nFixedValue10 = 0x1002;
    p.nNoDialog = -1;
    p.nFixedValue14 = -1;
    p.nPortCode = -1;
    std::memset(p.sHelpFile, ' ', sizeof p.sHelpFile);
    p.sHelpFile[0] = '\0';
    p.lFixedValue284 = 1050;
    return p;
}

class SimTest : public testing_support::VeltraTest {
protected:
    std::unique_ptr<sim::SimBackend> backend;
    std::optional<ScopedBackend> installed;

    void Use(std::vector<sim::Profile> profiles) {
        installed.reset();
        backend = std::make_unique<sim::SimBackend>(std::move(profiles));
        installed.emplace(*backend);
    }
    void Use(sim::Profile profile) { Use(std::vector<sim::Profile>{std::move(profile)}); }
    // The same, with analysers fresh from the factory: what earlier ones left in the store is forgotten.
    void UseFresh(sim::Profile profile) {
        installed.reset();
        backend.reset();
        QDir(StoreDirectory()).removeRecursively();
        Use(std::move(profile));
    }
    static QString StoreDirectory() {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/simulated analysers");
    }

    // Opens the link silently; returns the record as the library filled it.
    LinkParameters Open(int16_t deviceNumber = 0) {
        LinkParameters p = SilentLink(deviceNumber);
        EXPECT_NE(COMM_INIT_SELECT(p, 1000, 4, 0), 0);
        return p;
    }
    sim::SimAnalyser& Analyser() { return *backend->Connected(); }

    ~SimTest() override {
        installed.reset();
        backend.reset(); // writes its files while the private home still exists
    }
};

} // namespace devlink::testing
