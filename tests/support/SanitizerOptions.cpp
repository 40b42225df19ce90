// Built into every program of the sanitizer configurations (scripts/build asan
// and tsan), the tests and the programs they start alike, so the options hold
// however a program is started. TSAN_OPTIONS and LSAN_OPTIONS still add to
// them. Weak: each library of a configuration carries a copy too.

#if defined(VIDMORI_TSAN_SUPPRESSIONS)
// A report ends the program with status 66. Qt, FFmpeg and the system's
// libraries are not instrumented, so what their own code does (the memory
// their interceptors touch) is not checked: their threads hand memory over by
// means ThreadSanitizer cannot see, and every such report would be theirs.
// Our code's reads and writes are all checked. tests/support/tsan.supp holds
// what must be left out beyond that, each with its reason.
extern "C" __attribute__((weak)) const char *__tsan_default_options() {
    return "suppressions=" VIDMORI_TSAN_SUPPRESSIONS
           ":ignore_noninstrumented_modules=1:halt_on_error=1:exitcode=66:second_deadlock_stack=1";
}
#endif

#if defined(VIDMORI_LSAN_SUPPRESSIONS)
// Leaks wholly inside uninstrumented libraries, each with its reason.
extern "C" __attribute__((weak)) const char *__lsan_default_options() {
    return "suppressions=" VIDMORI_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif
