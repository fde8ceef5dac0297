// The only pieces of the C++ run-time the component uses, on the C
// library's malloc and free, so that nothing of the C++ run-time is linked
// into the library (see the top CMakeLists.txt). Only the nothrow forms of
// new are here: a plain new would bring the run-time's own, with its
// exceptions and threads, and the floor tests (tests/floor) fail on that.
#include <stdlib.h>

#include <new>

namespace std {
const nothrow_t nothrow{};
}

void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

// What a call of a pure virtual slot lands on; none is ever made.
extern "C" void __cxa_pure_virtual() { abort(); }
