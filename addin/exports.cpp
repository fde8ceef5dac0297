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

ORVEL_EXPORT const WCHAR_T* GetClassNames() {
    static WCHAR_T* s_names = nullptr;
    if (!s_names) CopyWideString(0, s_names, kClassNames);
    return s_names;
}

#if ORVEL_WINDOWS
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
