// The library's three exports: the only names it offers the host.
#include <stdint.h>

#include <atomic>
#include <new>

#include "addin/component.h"
#include "addin/strings.h"
#include "addin/tables.h"

#if ORVEL_WINDOWS
#include <windows.h>
#endif

ORVEL_EXPORT long GetClassObject(const WCHAR_T* /*wsName*/, IComponentBase** pInterface) {
    if (!pInterface || *pInterface) return 0;
    CAddInNative* component = new (std::nothrow) CAddInNative();
    *pInterface = component;
    if (!component) return 0;
    long handle = static_cast<long>(reinterpret_cast<intptr_t>(component));
    // The address taken as a C long can lose its upper half; never let a
    // created object read as failure.
    return handle != 0 ? handle : 1;
}

ORVEL_EXPORT long DestroyObject(IComponentBase** pInterface) {
    if (!pInterface || !*pInterface) return -1;
    DestroyComponent(*pInterface);
    *pInterface = nullptr;
    return 0;
}

// One copy for the library's lifetime, filled before any caller sees it.
// Threads that arrive first at once may each make one; the first to publish
// wins and the others drop theirs, so every caller gets the same pointer.
ORVEL_EXPORT const WCHAR_T* GetClassNames() {
    static std::atomic<WCHAR_T*> s_names{nullptr};
    WCHAR_T* names = s_names.load(std::memory_order_acquire);
    if (names) return names;
    WCHAR_T* fresh = nullptr;
    CopyWideString(0, fresh, kClassNames);
    if (!fresh) return nullptr;
    if (s_names.compare_exchange_strong(names, fresh, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
        return fresh;
    delete[] fresh;
    return names;
}

#if ORVEL_WINDOWS
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
