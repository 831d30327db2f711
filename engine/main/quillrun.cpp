// quillrun: the Quillmoor engine, a background program with a hidden window.
#include <cstdio>

#include "engine/EngineApp.h"

int main() {
    // The engine writes nothing to its standard output; a program that
    // started it from a pipeline must not wait for the engine to end.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return RunEngine();
}
