// A program's answer to --version: its name and the version it was built as
// (the build's QUILL_VERSION).
#pragma once

#include <cstdio>
#include <cstring>

// When the command line is exactly PROGRAM --version, prints "PROGRAM
// VERSION" on standard output and returns true (the program then ends with
// exit code 0); returns false for every other command line.
inline bool AnswerVersion(int argc, char** argv, const char* program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
    std::printf("%s %s\n", program, QUILL_VERSION);
    return true;
}
