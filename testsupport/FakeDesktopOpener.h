// The desktop's link handling for a test: `xdg-mime` and `xdg-open` of the
// test's own, first in $PATH for as long as the object lives (every program
// the test starts meanwhile finds them). xdg-mime names a handler for tel:
// links or none; xdg-open appends each link it is given as one line to a
// file, so a test sees what a program handed to the desktop.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


namespace quilltest {

class FakeDesktopOpener {
public:
    // The tools live in `directory` (created); with `telHandler` false,
    // xdg-mime names no handler for any scheme.
    FakeDesktopOpener(const std::filesystem::path& directory, bool telHandler) : directory_(directory) {
        std::filesystem::create_directories(directory_);
        Write("xdg-mime", telHandler ? "#!/bin/sh\n[ \"$3\" = x-scheme-handler/tel ] && echo fake-dialer.desktop\nexit 0\n"
                                     : "#!/bin/sh\nexit 0\n");
        Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Opened().string() + "'\n");
        const char* path = std::getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        ::setenv("PATH", (directory_.string() + ":" + oldPath_).c_str(), 1);
    }
    ~FakeDesktopOpener() { ::setenv("PATH", oldPath_.c_str(), 1); }
    FakeDesktopOpener(const FakeDesktopOpener&) = delete;
    FakeDesktopOpener& operator=(const FakeDesktopOpener&) = delete;

    // The links xdg-open was given, in order.
    std::vector<std::string> OpenedLinks() const {
        std::vector<std::string> links;
        std::ifstream in(Opened());
        for (std::string line; std::getline(in, line);) links.push_back(line);
        return links;
    }

private:
    std::filesystem::path Opened() const { return directory_ / "opened.txt"; }

    void Write(const char* name, const std::string& script) {
        std::filesystem::path file = directory_ / name;
        std::ofstream(file) << script;
        ::chmod(file.c_str(), 0755);
    }

    std::filesystem::path directory_;
    std::string oldPath_;
};

}  // namespace quilltest
