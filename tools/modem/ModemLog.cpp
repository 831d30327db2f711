/*
 * Prefixes and flushes log lines in Write for both streams; an atomic flag, on from the start,
 * gates LogInfo, while LogError goes around it.
 */
#include "tools/modem/ModemLog.h"

#include <atomic>
#include <cstdio>

namespace modem {
namespace {

std::atomic<bool> infoLogged{true};

void Write(std::FILE* stream, const std::string& line) {
    std::fprintf(stream, "quillmodem: %s\n", line.c_str());
    std::fflush(stream);
}

}  // namespace

void LogInfo(const std::string& line) {
    if (infoLogged) Write(stdout, line);
}

void LogError(const std::string& line) { Write(stderr, line); }

void SetInfoLogged(bool logged) { infoLogged = logged; }

}  // namespace modem
