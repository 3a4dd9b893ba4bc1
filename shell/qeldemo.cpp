// The demonstration program's entry point.
#include "shell/program.h"

int main(int argc, char** argv) {
    return qel::RunDemo(argc, argv);
}

#if defined(__SANITIZE_ADDRESS__)
#define QEL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_LEAK_CHECKED 1
#endif
#endif

#ifdef QEL_LEAK_CHECKED
// A sanitized build checks for leaks when the program ends. Starting the SDL window connects to the
// session message bus through libdbus, which SDL loads; when no bus is running and libdbus cannot
// start one (a bare X server, as under xvfb-run) it loses the buffer it read the attempt's answer
// into. That block belongs to the system library and QEL cannot free it, so leaks whose stack passes
// through libdbus, and only those, are not reported. QEL never calls libdbus itself, so none of its
// own leaks can hide behind this.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif
