// A library for the loader tests.
extern "C" int SampleAnswer() { return 42; }
