// Linked into every binary of a sanitizer build, so the programs pick up the
// project's settings however they are started: by CTest, by a script test or
// by hand. The suppressions (third-party libraries only) live in
// tests/sanitizers.supp.

extern "C" {

const char* __lsan_default_options() {
    return "suppressions=" QUIRA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

}
