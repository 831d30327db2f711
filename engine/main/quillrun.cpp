// quillrun: the Quillmoor engine, a background program with a hidden window.
#include <cstdio>

#include "engine/EngineApp.h"
#include "platform/base/ProgramVersion.h"

int main(int argc, char** argv) {
    if (AnswerVersion(argc, argv, "quillrun")) return 0;
    // The engine writes nothing to its standard output; a program that
    // started it from a pipeline must not wait for the engine to end.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return RunEngine();
}
