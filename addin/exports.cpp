// The library's three exports: the only names it offers the host.
#include <stdint.h>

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

namespace {

WCHAR_T* CopyOfClassNames() {
    WCHAR_T* names = nullptr;
    CopyWideString(0, names, kClassNames);
    return names;
}

}  // namespace

// One copy for the library's lifetime, filled before any caller sees it: the
// first callers wait for it to be made, however many threads arrive at once.
ORVEL_EXPORT const WCHAR_T* GetClassNames() {
    static WCHAR_T* const s_names = CopyOfClassNames();
    return s_names;
}

#if ORVEL_WINDOWS
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
