// A sound server of a test's own: Debian's PulseAudio daemon with a null sink
// (it plays into nothing), on a socket in a temporary directory, made the
// sound server of this process and the programs it starts ($PULSE_SERVER).
// The daemon is ended by its pid when the object goes, and by the kernel
// when the test's process ends first (a sanitizer's report, a crash), so it
// never outlives the test holding the test's output open; the environment is
// restored.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/Environment.h"
#include "testsupport/DieWithParent.h"

namespace quilltest {

class PrivateSoundServer {
public:
    static bool Available() {
        return std::filesystem::exists("/usr/bin/pulseaudio") && std::filesystem::exists("/usr/bin/pactl");
    }

    // Starts the daemon in `dir` (created) and waits until it answers;
    // Running() tells whether it came up (Log() says why not).
    explicit PrivateSoundServer(const std::filesystem::path& dir) : dir_(dir) {
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "runtime");
        previousServer_ = EnvironmentValue("PULSE_SERVER");
        std::string script = "HOME=\"$1\" XDG_RUNTIME_DIR=\"$2\" XDG_CONFIG_HOME=\"$1\" exec " + std::string(kDieWithParent) +
                             "/usr/bin/pulseaudio -n "
                             "--daemonize=no --use-pid-file=no --exit-idle-time=-1 --disable-shm=yes "
                             "--log-target=stderr -L \"module-native-protocol-unix socket=$3 auth-anonymous=1\" "
                             "-L \"module-null-sink sink_name=quill_null\" 2>\"$4\"";
        daemon_ = std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", script, "pulseaudio", (dir_ / "home").string(),
                                                (dir_ / "runtime").string(), Socket().string(), Log().string()});
        SetEnvironment("PULSE_SERVER", "unix:" + Socket().string());
        running_ = WaitUntil([&] { return std::filesystem::exists(Socket()) && Pactl({"info"}).has_value(); });
    }
    ~PrivateSoundServer() {
        daemon_.reset();
        SetEnvironment("PULSE_SERVER", previousServer_);
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool Running() const { return running_; }
    std::filesystem::path Log() const { return dir_ / "pulseaudio.log"; }

    // The files of the streams that play now (each stream's media.filename).
    std::vector<std::string> PlayingFiles() const {
        std::vector<std::string> files;
        std::optional<std::string> listed = Pactl({"list", "sink-inputs"});
        if (!listed) return files;
        const std::string key = "media.filename = \"";
        for (std::size_t at = listed->find(key); at != std::string::npos; at = listed->find(key, at + 1)) {
            std::size_t start = at + key.size();
            files.push_back(listed->substr(start, listed->find('"', start) - start));
        }
        return files;
    }

private:
    std::filesystem::path Socket() const { return dir_ / "native"; }

    // pactl's output, or nothing when it failed.
    std::optional<std::string> Pactl(const std::vector<std::string>& arguments) const {
        std::filesystem::path out = dir_ / "pactl.out";
        std::vector<std::string> all{"-c", "exec /usr/bin/pactl \"$@\" >\"$0\" 2>/dev/null", out.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        ChildProcess pactl("/bin/sh", all);
        if (pactl.WaitExit() != 0) return std::nullopt;
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
    std::optional<std::string> previousServer_;
    std::unique_ptr<ChildProcess> daemon_;
    bool running_ = false;
};

}  // namespace quilltest
