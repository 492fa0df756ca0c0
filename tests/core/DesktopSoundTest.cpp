// The desktop's event sounds and the beep that stands in where no sound server answers.
#include "core/DesktopSound.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DesktopSound, EachSoundPlaysItsThemeEventAndABeepOnlyWhenTheServerFails) {
    const struct {
        core::Sound sound;
        const char* event;
        int answer; // of the sound server: 0 played
        int beeps;
    } cases[] = {
        {core::Sound::Warning, "dialog-warning", 0, 0},
        {core::Sound::Short, "bell", 0, 0},
        {core::Sound::Warning, "dialog-warning", -1, 1}, // no sound server, or no such sound in the theme
        {core::Sound::Short, "bell", -9, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> played;
        int beeps = 0;
        core::PlayEventSound(
            c.sound,
            [&](const char* id) {
                played.emplace_back(id);
                return c.answer;
            },
            [&] { ++beeps; });
        EXPECT_EQ(played, std::vector<std::string>{c.event});
        EXPECT_EQ(beeps, c.beeps) << c.event << " answered " << c.answer;
    }
}

TEST(DesktopSound, TheDesktopHandlerBeepsForEachSoundWhereNoSoundServerAnswers) {
    // A sound library without a usable driver is what a machine without a sound server offers.
    const QByteArray saved = qgetenv("CANBERRA_DRIVER");
    qputenv("CANBERRA_DRIVER", "none-here");
    int beeps = 0;
    const core::SoundHandler handler = core::DesktopSoundHandler([&] { ++beeps; });
    handler(core::Sound::Warning);
    EXPECT_EQ(beeps, 1);
    handler(core::Sound::Short);
    handler(core::Sound::Warning);
    EXPECT_EQ(beeps, 3) << "the handler keeps working after the first failure";
    if (saved.isNull())
        qunsetenv("CANBERRA_DRIVER");
    else
        qputenv("CANBERRA_DRIVER", saved);
}

} // namespace
