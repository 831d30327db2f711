// quillrun: the Quillmoor engine, a background program with a hidden window.
#include "engine/EngineApp.h"

int main() { return RunEngine(); }
