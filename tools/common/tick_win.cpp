// GetTickCount64 for the Windows tools, built on GetTickCount.
//
// MinGW's thread library, linked into every program that uses std::thread or
// a timed wait, times its waits with GetTickCount64, which Windows XP and
// Server 2003 lack: a program that imports it does not start there at all.
// The library calls it through its import slot, __imp_GetTickCount64; this
// file defines that slot, so the linker takes it in place of the system's
// and the program imports GetTickCount.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0501  // declares no GetTickCount64 of its own
#endif
#include <windows.h>

#include <atomic>

namespace {

// The last count handed out: its upper half counts the wraps of the 32-bit
// tick (every 49.7 days), its lower half is that tick. A wrap is seen as long
// as the count is read at least once between two wraps, which every timed
// wait shorter than 49 days does.
std::atomic<unsigned long long> g_last{0};

ULONGLONG WINAPI TickCount64() {
    unsigned long long last = g_last.load();
    for (;;) {
        // Read after `last`: only a wrap makes it smaller than last's tick.
        const DWORD tick = GetTickCount();
        unsigned long long next = (last & ~0xFFFFFFFFull) | tick;
        if (tick < static_cast<DWORD>(last))
            next += 1ull << 32;
        if (next == last || g_last.compare_exchange_weak(last, next))
            return next;
        // Another thread moved it (now in `last`): read the tick again.
    }
}

}  // namespace

static_assert(ATOMIC_LLONG_LOCK_FREE == 2, "the count is read before any lock can be set up");

#ifdef _WIN64
extern "C" ULONGLONG(WINAPI* orvel_imp_tick64)(void) __asm__("__imp_GetTickCount64");
#else
extern "C" ULONGLONG(WINAPI* orvel_imp_tick64)(void) __asm__("__imp__GetTickCount64@0");
#endif
ULONGLONG(WINAPI* orvel_imp_tick64)(void) = TickCount64;
