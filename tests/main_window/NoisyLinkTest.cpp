// An hour-long measurement through a slow or noisy link to the simulated analyser, driven by the poll timer
// on the manual clock: it ends with the complete spectrum in memory or with the program offline, and never
// with counts that the analyser did not measure.
#include "platform/devlink/SimBackend.h"
#include "tests/main_window/MeasurementFixture.h"

#include <cstdio>

namespace {

using namespace measurement_test;

class NoisyLinkTest : public MeasurementTest {
protected:
    // The analyser's own counts of one row, read past the program over a clean link.
    std::vector<uint32_t> AnalyserRow(int16_t selector, int channels) {
        std::vector<uint32_t> row(size_t(channels), 0);
        for (int first = 0; first < channels; first += devlink::kSpectrumBlock) {
            uint32_t values[devlink::kSpectrumBlock];
            EXPECT_EQ(devlink::QORN_QUERY_SPECTRA_EX(int16_t(first), 1, selector, values), 0);
            for (int k = 0; k < devlink::kSpectrumBlock && first + k < channels; ++k)
                row[size_t(first + k)] = values[k];
        }
        return row;
    }
    std::vector<uint32_t> MemoryRow(int row, int channels) {
        const auto data = S().main.tSpectrum.lData[row];
        return std::vector<uint32_t>(data.begin(), data.begin() + channels);
    }
};

TEST_F(NoisyLinkTest, AnHourLongMeasurementEndsCompleteOrOfflineButNeverWithWrongCounts) {
    constexpr int kMcsChannels = 360; // of 10 s each: one hour
    constexpr int kAdcChannels = 1024;
    const struct {
        const char* name;
        devlink::sim::LinkQuality quality;
    } cases[] = {
        {"slow link", {8.0, 0, 0, 1}},
        {"rarely noisy link", {2.0, 0.00002, 0.00002, 3}},
        {"noisy link", {1.0, 0.0005, 0.0005, 5}},
    };
    int completed = 0, offline = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        UseAnalyser(devlink::sim::DefaultProfile());
        PrepareAnalyser(kAdcChannels, kMcsChannels);
        Open();
        ASSERT_EQ(devlink::QORN_SET_TIME_PER_CHANNELZEF(100000), 0);
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
        Start();
        seams.AllowAnyMessage(); // the offline handling's own messages
        backend->SetLinkQuality(c.quality);

        Key(Qt::Key_F4);
        const int64_t end = clock.NowMs() + 3600 * 1000 + 10000;
        while (clock.NowMs() < end && S().core.bMcaOnline && S().main.bAcquiring)
            Tick();
        const bool online = S().core.bMcaOnline;
        std::printf("[ link     ] %s: %s after %lld s, %zu calls\n", c.name, online ? "complete" : "offline",
                    static_cast<long long>((clock.NowMs() - end) / 1000 + 3610), injector->Log().size());

        // What the analyser measured, read over a clean link once its hour is over.
        backend->SetLinkQuality({});
        clock.Advance(std::max<int64_t>(0, end - clock.NowMs()));
        if (!online) {
            EXPECT_EQ(backend->Connected(), nullptr) << "offline with the link left open";
            Open();
        }
        const std::vector<uint32_t> mcs = AnalyserRow(devlink::selector::Mcs, kMcsChannels);
        const std::vector<uint32_t> amplitude = AnalyserRow(devlink::selector::Amplitude, kAdcChannels);
        const std::vector<uint32_t> memoryMcs = MemoryRow(core::row::Mcs, kMcsChannels);
        const std::vector<uint32_t> memoryAmplitude = MemoryRow(core::row::Mca, kAdcChannels);
        if (online) {
            ++completed;
            EXPECT_FALSE(S().main.bAcquiring) << "the hour is over";
            EXPECT_EQ(memoryMcs, mcs) << "the complete MCS spectrum";
            EXPECT_EQ(memoryAmplitude, amplitude) << "the complete amplitude spectrum";
        } else {
            ++offline;
            const bool empty =
                std::all_of(memoryMcs.begin(), memoryMcs.end(), [](uint32_t v) { return v == 0; }) &&
                std::all_of(memoryAmplitude.begin(), memoryAmplitude.end(),
                            [](uint32_t v) { return v == 0; });
            EXPECT_TRUE(empty || (memoryMcs == mcs && memoryAmplitude == amplitude))
                << "offline, the memory holds no part of a transfer";
        }
        ASSERT_EQ(devlink::COMM_CLOSE(), 0);
    }
    EXPECT_GE(completed, 1);
    EXPECT_GE(offline, 1);
}

} // namespace
