// Built into every program of the ThreadSanitizer configuration (scripts/build
// tsan), the tests and the programs they start alike: a report ends the
// program with status 66, and tests/support/tsan.supp names what
// uninstrumented Qt and FFmpeg report on their own. TSAN_OPTIONS still adds to
// these. Weak: each library of the configuration carries a copy too.
extern "C" __attribute__((weak)) const char *__tsan_default_options() {
    return "suppressions=" VIDMORI_TSAN_SUPPRESSIONS ":halt_on_error=1:exitcode=66:second_deadlock_stack=1";
}
