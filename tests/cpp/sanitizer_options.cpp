// Sanitizer defaults for the *_fuzz_test executables, compiled in so ctest needs no
// environment of its own.

extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
