// A shared library that offers one of the component's three exports only,
// for the host's "lacks the exports" error.
extern "C" __attribute__((visibility("default"))) const char16_t* GetClassNames() {
    return u"COrvelAddInNative";
}
