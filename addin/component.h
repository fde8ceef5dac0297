// The component: the one object the host creates, with plain fields, and
// the slots of its three faces.
#ifndef ORVEL_ADDIN_COMPONENT_H
#define ORVEL_ADDIN_COMPONENT_H

#include <stdint.h>

#include "addin/version.h"
#include "commands/commands.h"
#include "items/item_table.h"
#include "link/frame.h"
#include "platform/host_api.h"
#include "platform/os.h"

const long kComponentVersion = ORVEL_COMPONENT_VERSION;

// The index-taking methods check the index against constant tables before using a row. Both call
// entries end in Dispatch, which lends the handler a Session holding pointers into this object's
// fields, so the object must stay alive and in place until the handler returns.
class CAddInNative final : public IComponentBase {
  public:
    CAddInNative();
#if ORVEL_WINDOWS
    ~CAddInNative();
    // On Windows the destructor is not virtual, so deletion through the first face goes through
    // this slot: bit 0 of flags set destroys and frees, clear only destroys.
    ADDIN_DTOR_CC void* DeletingDestructor(unsigned flags) override;
#else
    ~CAddInNative() override;
#endif

    // IInitDoneBase
    bool ADDIN_API Init(void* disp) override;
    bool ADDIN_API setMemManager(void* mem) override;
    long ADDIN_API GetInfo() override;
    void ADDIN_API Done() override;

    // ILanguageExtenderBase
    bool ADDIN_API RegisterExtensionAs(WCHAR_T** wsExtensionName) override;
    long ADDIN_API GetNProps() override;
    long ADDIN_API FindProp(const WCHAR_T* wsPropName) override;
    const WCHAR_T* ADDIN_API GetPropName(long lPropNum, long lPropAlias) override;
    bool ADDIN_API GetPropVal(const long lPropNum, tVariant* pvarPropVal) override;
    bool ADDIN_API SetPropVal(const long lPropNum, tVariant* varPropVal) override;
    bool ADDIN_API IsPropReadable(const long lPropNum) override;
    bool ADDIN_API IsPropWritable(const long lPropNum) override;
    long ADDIN_API GetNMethods() override;
    long ADDIN_API FindMethod(const WCHAR_T* wsMethodName) override;
    const WCHAR_T* ADDIN_API GetMethodName(const long lMethodNum,
                                           const long lMethodAlias) override;
    long ADDIN_API GetNParams(const long lMethodNum) override;
    // The variant becomes VTYPE_EMPTY first, then VTYPE_I4 if the row has a default: method 1,
    // parameter 1 gives 1, while parameter 0 returns false and stays empty.
    bool ADDIN_API GetParamDefValue(const long lMethodNum, const long lParamNum,
                                    tVariant* pvarParamDefValue) override;
    bool ADDIN_API HasRetVal(const long lMethodNum) override;
    bool ADDIN_API CallAsProc(const long lMethodNum, tVariant* paParams,
                              const long lSizeArray) override;
    bool ADDIN_API CallAsFunc(const long lMethodNum, tVariant* pvarRetValue, tVariant* paParams,
                              const long lSizeArray) override;

    // LocaleBase
    void ADDIN_API SetLocale(const WCHAR_T* loc) override;

    uint16_t m_crcTable[256];
    IAddInDefBase* m_hostConnection;
    // Null until setMemManager; until then name lookups by index return null and
    // RegisterExtensionAs fails.
    IMemoryManager* m_memoryManager;
    // Owned, released with delete[] in the destructor; null at first.
    WCHAR_T* m_address;
    int32_t m_port;
    // The constructor sets only the count, so slots not yet filled hold indeterminate pointers.
    ItemTable m_items;
    os::Socket m_socket;  // open only during a scale method
    bool m_socketLog;
    int32_t m_socketTimeout;
    bool m_netStarted;  // owes one clean-up of the socket layer

  private:
    // False means the call was refused: bad index, wrong call kind or too few arguments. Once the
    // handler has run it returns true, even if the scale failed.
    bool Dispatch(long method, tVariant* result, tVariant* params, long size, bool function);
};

// Destroys a component through its first face, as the host's layout has it.
void DestroyComponent(IComponentBase* component);

#endif
