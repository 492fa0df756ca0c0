// The full spectrum-file reader under every combination of the open options (data, calibration, ROIs,
// setup; opened as a spectrum or read as a setup file), followed by the checks, the fitting, the
// confirmations and the take-over that a read file goes through. Built twice: fuzz_spectrum_file reads
// offline with an assumed model, the reader alone and fast; fuzz_spectrum_session (FUZZ_SPECTRUM_SESSION)
// reads against a simulated analyser on the manual clock whose setup was taken over at connection, the whole
// session with what is sent. Whatever the file, the program ends online with the link open or offline with it
// closed, and its tables stay inside their bounds.
#include "core/DeviceLink.h"
#include "core/ProgramState.h"
#include "core/SetupTakeOver.h"
#include "core/WindowHooks.h"
#include "platform/devlink/Devlink.h"
#include "platform/devlink/SimBackend.h"
#include "platform/devlink/SimProfiles.h"
#include "spectrum_file/SetupFileReading.h"
#include "spectrum_file/SpectrumFileReader.h"
#include "spectrum_file/SpectrumFileSeams.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>

#include <memory>
#include <optional>

namespace {

devlink::sim::Profile ProfileFor(int choice) {
    switch (choice & 3) {
    case 0:
        return devlink::sim::KibProfile();
    case 1:
        return devlink::sim::ZefProfile(devlink::Edition::Tolv);
    case 2:
        return devlink::sim::ZefProfile(devlink::Edition::Ristel);
    default:
        return devlink::sim::ZefProfile(devlink::Edition::Dalv);
    }
}

// The confirmation windows answer as the input's second byte says.
spectrum_file::ReadWindows Windows(uint8_t answers) {
    spectrum_file::ReadWindows w;
    w.ShowRemarks = [answers](const QString&, const QString&) {
        core::State().spectrumFile.bContinueConfirmed = (answers & 1) == 0;
    };
    w.ShowSafetyCheck = [answers] { core::State().spectrumFile.bContinueConfirmed = (answers & 2) == 0; };
    w.ShowShapingTimeChoice = [answers](int lo, int hi) {
        if (answers & 4)
            return; // cancelled
        core::State().spectrumFile.FileShapingTime = int16_t((answers & 8) ? hi : lo);
        core::State().spectrumFile.bContinueConfirmed = true;
    };
    w.ShowAssumedModel = [](int16_t) {};
    w.ShowUsbCharger = [](bool) {};
    return w;
}

void CheckTables(const core::SpectrumRecord& spectrum) {
    for (size_t v = 0; v < spectrum.nRoiCount.size(); ++v) {
        const int count = spectrum.nRoiCount[v];
        fuzz::Check(count >= 0 && count <= core::kMaxRois, "a ROI count beyond the table");
        for (int r = 0; r < count; ++r) {
            const core::RoiLimits roi = spectrum.Roi[v][size_t(r)];
            fuzz::Check(roi.nBegin >= 0 && roi.nBegin <= roi.nEnd && roi.nEnd < core::kMaxChannels,
                        "a ROI outside the spectrum");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Session session;
    fuzz::Input input(data, size);
    const uint8_t options = input.Byte();
    const uint8_t answers = input.Byte();
    const std::string_view file = input.Rest();

    auto& core = session.S().core;
    core.bReadData = (options & 1) != 0;
    core.bReadEnergyCalibration = (options & 2) != 0;
    core.bReadRois = (options & 4) != 0;
    core.bReadSetup = (options & 8) != 0;
    core.lCommTimeout = 1000;
    const bool applySetup = (options & 16) != 0;
#ifdef FUZZ_SPECTRUM_SESSION
    constexpr bool online = true;
#else
    constexpr bool online = false;
#endif
    const int profileChoice = options >> 6;

    fuzz::OfflineMain main;
    core::InstallMainWindow(&main);
    spectrum_file::InstallSetupFileReading(Windows(answers));

    std::optional<devlink::sim::SimBackend> backend;
    std::optional<devlink::ScopedBackend> installed;
    if (online) {
        const QString store = fuzz::Home() + QStringLiteral("/simulated analysers");
        QDir(store).removeRecursively();
        devlink::sim::Profile profile = ProfileFor(profileChoice);
        profile.initialAppTag = QStringLiteral("VLTR");
        backend.emplace(std::vector<devlink::sim::Profile>{std::move(profile)}, store);
        installed.emplace(*backend);
        core::OpenDeviceConnection(0, 0);
        fuzz::Check(core.bMcaOnline, "the simulated analyser did not connect");
        core::AdoptConnectionRecords();
        if (!core::QueryExtendedState() || !core::QueryDeviceStatus(main))
            fuzz::Fail("the simulated analyser did not answer its status");
    } else {
        session.S().main.tSpectrum.nMcaModel = profileChoice == 0 ? devlink::model::Kib : devlink::model::Zef;
    }

    const QString path = fuzz::WriteFile(QStringLiteral("fuzz.spe"), file);
    (void)spectrum_file::ReadSpectrumFile(path, applySetup);

    CheckTables(session.S().main.tSpectrum);
    if (online) {
        const bool linkOpen = backend->Connected() != nullptr;
        fuzz::Check(linkOpen == core.bMcaOnline, "online without the link, or offline with it left open");
        if (core.bMcaOnline)
            (void)devlink::COMM_CLOSE();
    }
    installed.reset();
    backend.reset();
    spectrum_file::InstallReadContinuation(nullptr);
    core::InstallMainWindow(nullptr);
    return 0;
}
