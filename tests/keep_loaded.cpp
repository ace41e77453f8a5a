// Preloaded into sanitizer runs only: libraries are never unloaded, so that when
// LeakSanitizer reports at exit it can still name the module (Mesa, LLVM) that made an
// allocation, and the suppressions can match it. Without it, the driver unloaded at
// glfwTerminate leaves only "<unknown module>" frames.
extern "C" int dlclose(void*)
{
    return 0;
}
