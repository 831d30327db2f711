// A session bus of a test's own: Debian's dbus-daemon on a socket in a
// temporary directory, made the session bus of this process and the programs
// it starts ($DBUS_SESSION_BUS_ADDRESS), with a fake notification server
// (fake-notification-server.py beside this header) that writes every call it
// gets as a JSON line. Every process started here is ended by its pid when
// the object goes; the environment is restored.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Json.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Environment.h"
#include "testsupport/DieWithParent.h"

namespace quilltest {

class PrivateSessionBus {
public:
    // Whether dbus-daemon and python3 with its dbus bindings are there.
    static bool Available() {
        return std::filesystem::exists("/usr/bin/dbus-daemon") &&
               std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1") == 0;
    }

    // Starts the daemon in `dir` (created) and waits for its socket; Running()
    // tells whether it came up.
    explicit PrivateSessionBus(const std::filesystem::path& dir) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        std::filesystem::path config = dir_ / "session.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << Socket().string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        previousAddress_ = EnvironmentValue("DBUS_SESSION_BUS_ADDRESS");
        // The shell gives way to the daemon (exec): the pid is the daemon's.
        daemon_ = std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c",
                                                "exec " + std::string(kDieWithParent) +
                                                    "/usr/bin/dbus-daemon --config-file=\"$0\" --nofork 2>\"$1\"",
                                                config.string(), (dir_ / "dbus-daemon.log").string()});
        running_ = WaitUntil([&] { return std::filesystem::exists(Socket()); });
        SetEnvironment("DBUS_SESSION_BUS_ADDRESS", Address());
    }
    ~PrivateSessionBus() {
        server_.reset();
        daemon_.reset();
        SetEnvironment("DBUS_SESSION_BUS_ADDRESS", previousAddress_);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Running() const { return running_; }
    std::string Address() const { return "unix:path=" + Socket().string(); }

    // Starts the fake notification server with its options ("--never-answer",
    // "--invoke", "cmd:13", "--capabilities", "body-markup,actions") and waits
    // until it owns its name. False when it did not come up.
    bool StartNotificationServer(const std::vector<std::string>& options) {
        server_.reset();
        std::filesystem::remove(Ready());
        std::vector<std::string> arguments{ServerScript().string(), "--log", Log().string(), "--ready",
                                           Ready().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        server_ = std::make_unique<ChildProcess>("/usr/bin/python3", arguments);
        return WaitUntil([&] { return std::filesystem::exists(Ready()); });
    }
    void StopNotificationServer() { server_.reset(); }

    // The calls of `method` the server logged (one JSON object a line), in order.
    std::vector<platform::Json> Calls(const std::string& method = "Notify") const {
        std::vector<platform::Json> calls;
        std::ifstream in(Log());
        for (std::string line; std::getline(in, line);) {
            std::optional<platform::Json> call = platform::ParseJson(line);
            if (call && call->is_object() && call->value("call", "") == method) calls.push_back(std::move(*call));
        }
        return calls;
    }

private:
    std::filesystem::path Socket() const { return dir_ / "bus"; }
    std::filesystem::path Log() const { return dir_ / "calls.jsonl"; }
    std::filesystem::path Ready() const { return dir_ / "server.ready"; }
    // Named by the build, not by __FILE__: a compiler cache that shares its
    // entries between checkouts writes __FILE__ relative to the directory it
    // compiled in, which is not the directory the test runs in.
    static std::filesystem::path ServerScript() {
        return std::filesystem::path(QUILL_TESTSUPPORT_DIR) / "fake-notification-server.py";
    }

    std::filesystem::path dir_;
    std::optional<std::string> previousAddress_;
    std::unique_ptr<ChildProcess> daemon_;
    std::unique_ptr<ChildProcess> server_;
    bool running_ = false;
};

}  // namespace quilltest
