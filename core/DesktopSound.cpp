#include "core/DesktopSound.h"

#include <QApplication>

#include <alsa/error.h>
#include <canberra.h>

#include <memory>
#include <utility>

namespace core {
namespace {

// The sound library's sound card driver reports a machine without a sound card on the console, line by line,
// at every sound; the beep stands in there, so its reports are dropped.
void DropSoundCardReport(const char*, int, const char*, int, const char*, ...) {}

// One connection to the sound server for the life of the program; none when it cannot be opened.
class SoundServer {
public:
    SoundServer() {
        snd_lib_error_set_handler(DropSoundCardReport);
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            return;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Veltra for Inspectors", nullptr);
        if (ca_context_open(context_) != CA_SUCCESS) {
            ca_context_destroy(context_);
            context_ = nullptr;
        }
    }
    ~SoundServer() {
        if (context_)
            ca_context_destroy(context_);
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    int Play(const char* eventId) {
        if (!context_)
            return CA_ERROR_NOTAVAILABLE;
        return ca_context_play(context_, 0, CA_PROP_EVENT_ID, eventId, nullptr);
    }

private:
    ca_context* context_ = nullptr;
};

} // namespace

const char* EventSoundId(Sound sound) {
    return sound == Sound::Short ? "bell" : "dialog-warning";
}

void PlayEventSound(Sound sound, const std::function<int(const char*)>& play, const std::function<void()>& beep) {
    if (play(EventSoundId(sound)) != 0)
        beep();
}

SoundHandler DesktopSoundHandler(std::function<void()> beep) {
    if (!beep)
        beep = [] { QApplication::beep(); };
    // Opened at the first sound, so that a program that never sounds never talks to the sound server.
    auto server = std::make_shared<std::unique_ptr<SoundServer>>();
    return [server, beep = std::move(beep)](Sound sound) {
        if (!*server)
            *server = std::make_unique<SoundServer>();
        PlayEventSound(
            sound, [&](const char* id) { return (*server)->Play(id); }, beep);
    };
}

} // namespace core
