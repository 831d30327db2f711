#include "platform/desktop/DesktopSound.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/DebugOutput.h"
#include "platform/desktop/DesktopIdentity.h"
#include "platform/desktop/DesktopLibraries.h"
#include "platform/desktop/ServiceThread.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Utf.h"

namespace platform {
namespace {

// Every sound has this id, so that cancelling it stops whatever plays.
constexpr std::uint32_t kSoundId = 1;

void Debug(const std::string& text) { OutputDebugStringW(FromUtf8("desktop sound: " + text + "\n")); }

// Whether a sound server or a sound card may be there: PulseAudio's socket
// (also PipeWire's), a server named in $PULSE_SERVER, or an ALSA playback
// device. Without any, libcanberra is not even started: looking for its
// drivers costs more than a message's whole processing.
bool SoundServiceThere() {
    std::error_code error;
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') {
        std::string_view named(server);
        if (named.substr(0, 5) != "unix:") return true;
        return std::filesystem::exists(std::string(named.substr(5)), error);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", error)) return true;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

struct Request {
    std::string file;  // "" stops the sound
    bool loop = false;
    std::string appName;
    std::uint64_t number = 0;
};

class DesktopSound {
public:
    static DesktopSound& Instance() {
        static DesktopSound sound;
        return sound;
    }

    // Hands the request to the thread (a newer one replaces one not yet
    // taken) and returns its number.
    std::uint64_t Ask(Request request) {
        std::lock_guard lock(mutex_);
        // Nothing has played: there is nothing to stop.
        if (!worker_.Started() && request.file.empty()) return asked_;
        if (!worker_.Started()) worker_.Start([this] { Run(); });
        request.number = ++asked_;
        next_ = std::move(request);
        changed_.notify_all();
        return asked_;
    }

    // Waits until sound `number` ended or a later request replaced it.
    void WaitForEnd(std::uint64_t number) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_ >= number || asked_ > number; });
    }

    std::size_t Pending() {
        std::lock_guard lock(mutex_);
        return (next_.has_value() ? 1 : 0) + (carrying_ ? 1 : 0);
    }

    ~DesktopSound() {
        worker_.End([this] {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        });
    }

private:
    DesktopSound() = default;

    void Run() {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || next_.has_value() || replay_; });
                if (stopping_) break;
                if (next_.has_value()) {
                    request = std::move(*next_);
                    next_.reset();
                } else {
                    request = current_;
                }
                replay_ = false;
                carrying_ = true;
            }
            Carry(request);
            std::lock_guard lock(mutex_);
            carrying_ = false;
        }
        if (context_ != nullptr) ca_->ca_context_destroy(context_);
        context_ = nullptr;
    }

    void Carry(const Request& request) {
        if (context_ != nullptr) ca_->ca_context_cancel(context_, kSoundId);
        if (request.file.empty()) {
            End(request.number);
            return;
        }
        if (context_ == nullptr && !Open(request.appName)) {
            End(request.number);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            current_ = request;
        }
        const CanberraCalls& ca = *ca_;
        ca_proplist* properties = nullptr;
        ca.ca_proplist_create(&properties);
        ca.ca_proplist_sets(properties, CA_PROP_MEDIA_FILENAME, request.file.c_str());
        ca.ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
        // The device's files change under the same name; nothing is kept.
        ca.ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
        auto* played = new Played{this, request.number, request.loop};
        int result = ShouldFail("ca_context_play")
                         ? CA_ERROR_NOTAVAILABLE
                         : ca.ca_context_play_full(context_, kSoundId, properties, &DesktopSound::OnFinished, played);
        ca.ca_proplist_destroy(properties);
        if (result != CA_SUCCESS) {
            delete played;
            Debug(request.file + ": " + ca.ca_strerror(result));
            // A server that went away is looked for again at the next sound.
            if (result != CA_ERROR_NOTFOUND && result != CA_ERROR_CORRUPT) {
                ca.ca_context_destroy(context_);
                context_ = nullptr;
            }
            End(request.number);
        }
    }

    bool Open(const std::string& appName) {
        if (ShouldFail("ca_context_create")) {
            Debug("no sound service: failure injected");
            return false;
        }
        if (ca_ == nullptr) ca_ = LoadCanberra();
        if (ca_ == nullptr) {
            Debug("no sound service: libcanberra cannot be loaded");
            return false;
        }
        const CanberraCalls& ca = *ca_;
        ca_context* context = nullptr;
        int result = ca.ca_context_create(&context);
        if (result == CA_SUCCESS) {
            ca.ca_context_change_props(context, CA_PROP_APPLICATION_NAME, appName.c_str(), nullptr);
            result = ca.ca_context_open(context);
            if (result != CA_SUCCESS) ca.ca_context_destroy(context);
        }
        if (result != CA_SUCCESS) {
            Debug(std::string("no sound service: ") + ca.ca_strerror(result));
            return false;
        }
        context_ = context;
        return true;
    }

    struct Played {
        DesktopSound* sound;
        std::uint64_t number;
        bool loop;
    };

    // Called on libcanberra's own thread when a sound ends.
    static void OnFinished(ca_context* /*context*/, std::uint32_t /*id*/, int errorCode, void* data) {
        std::unique_ptr<Played> played(static_cast<Played*>(data));
        DesktopSound* sound = played->sound;
        std::lock_guard lock(sound->mutex_);
        bool stillCurrent = sound->current_.number == played->number && !sound->next_.has_value();
        if (errorCode == CA_SUCCESS && played->loop && stillCurrent && !sound->stopping_) {
            sound->replay_ = true;
        } else {
            if (errorCode != CA_SUCCESS && errorCode != CA_ERROR_CANCELED) {
                Debug(sound->current_.file + ": " + sound->ca_->ca_strerror(errorCode));
            }
            if (played->number > sound->ended_) sound->ended_ = played->number;
        }
        sound->changed_.notify_all();
    }

    void End(std::uint64_t number) {
        std::lock_guard lock(mutex_);
        if (number > ended_) ended_ = number;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Request> next_;
    Request current_;
    bool replay_ = false;
    bool carrying_ = false;
    bool stopping_ = false;
    std::uint64_t asked_ = 0;
    std::uint64_t ended_ = 0;
    ServiceThread worker_;

    // The worker's own; ca_ is set before the first context is made and
    // stays, so libcanberra's thread may read it in OnFinished.
    const CanberraCalls* ca_ = nullptr;
    ca_context* context_ = nullptr;
};

}  // namespace

void PlayOnDesktop(const std::string& file, bool loop, bool wait) {
    if (!SoundServiceThere()) return;
    std::uint64_t number = DesktopSound::Instance().Ask({file, loop, DesktopAppName(), 0});
    if (wait) DesktopSound::Instance().WaitForEnd(number);
}

void StopOnDesktop() { DesktopSound::Instance().Ask({"", false, DesktopAppName(), 0}); }

std::size_t DesktopSoundRequestsPending() { return DesktopSound::Instance().Pending(); }

}  // namespace platform
