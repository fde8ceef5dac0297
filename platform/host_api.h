// The host's native add-in interface, declared for each target so that the
// virtual tables and the variant have exactly the host's binary layout.
//
// 32-bit Windows: one destructor slot (scalar deleting destructor, thiscall,
//   one unsigned flags argument), operations __stdcall, C long is 32-bit.
// 64-bit Windows: one destructor slot, the one x64 convention.
// 64-bit Linux: the GCC layout, two destructor slots, C long is 64-bit.
#ifndef ORVEL_PLATFORM_HOST_API_H
#define ORVEL_PLATFORM_HOST_API_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#if defined(_WIN32)
#define ORVEL_WINDOWS 1
#if defined(_WIN64)
#define ADDIN_API
#define ADDIN_DTOR_CC
#else
#define ADDIN_API __attribute__((stdcall))
#define ADDIN_DTOR_CC __attribute__((thiscall))
#endif
#else
#define ORVEL_WINDOWS 0
#define ADDIN_API
#endif

#if defined(_WIN32)
#define ORVEL_EXPORT extern "C" __declspec(dllexport)
#else
#define ORVEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// One 16-bit string unit. The host uses wchar_t on Windows and char16_t on
// Linux; both are 16-bit there, so char16_t serves every target.
typedef char16_t WCHAR_T;
typedef uint16_t TYPEVAR;

enum VariantType : TYPEVAR {
    VTYPE_EMPTY = 0,
    VTYPE_NULL = 1,
    VTYPE_I2 = 2,
    VTYPE_I4 = 3,
    VTYPE_R4 = 4,
    VTYPE_R8 = 5,
    VTYPE_DATE = 6,
    VTYPE_TM = 7,
    VTYPE_PSTR = 8,
    VTYPE_INTERFACE = 9,
    VTYPE_ERROR = 10,
    VTYPE_BOOL = 11,
    VTYPE_VARIANT = 12,
    VTYPE_I1 = 13,
    VTYPE_UI1 = 14,
    VTYPE_UI2 = 15,
    VTYPE_UI4 = 16,
    VTYPE_I8 = 17,
    VTYPE_UI8 = 18,
    VTYPE_INT = 19,
    VTYPE_UINT = 20,
    VTYPE_HRESULT = 21,
    VTYPE_PWSTR = 22,
    VTYPE_BLOB = 23,
    VTYPE_CLSID = 24,
};

#pragma pack(push, 8)
struct tVariant {
    union {
        int8_t i8Val;
        int16_t shortVal;
        int32_t lVal;
        int32_t intVal;
        uint32_t uintVal;
        int64_t llVal;
        uint8_t ui8Val;
        uint16_t ushortVal;
        uint32_t ulVal;
        uint64_t ullVal;
        int32_t errCode;
        float fltVal;
        double dblVal;
        bool bVal;
        char chVal;
        double date;
        struct tm tmVal;
        struct {
            char* pstrVal;
            uint32_t strLen;
        };
        struct {
            WCHAR_T* pwstrVal;
            uint32_t wstrLen;
        };
        struct {
            void* pInterfaceVal;
        };
    };
    uint32_t cbElements;
    TYPEVAR vt;
};
#pragma pack(pop)

#if ORVEL_WINDOWS
static_assert(sizeof(tVariant) == 48, "tVariant is 48 bytes on Windows");
static_assert(offsetof(tVariant, vt) == 44, "vt at 44 on Windows");
static_assert(offsetof(tVariant, cbElements) == 40, "cbElements at 40 on Windows");
static_assert(offsetof(tVariant, wstrLen) == sizeof(void*), "wstrLen follows the pointer");
static_assert(sizeof(long) == 4, "C long is 32-bit on Windows");
#else
static_assert(sizeof(tVariant) == 64, "tVariant is 64 bytes on 64-bit Linux");
static_assert(offsetof(tVariant, vt) == 60, "vt at 60 on 64-bit Linux");
static_assert(offsetof(tVariant, cbElements) == 56, "cbElements at 56 on 64-bit Linux");
static_assert(offsetof(tVariant, wstrLen) == 8, "wstrLen at 8 on 64-bit Linux");
static_assert(sizeof(long) == 8, "C long is 64-bit on 64-bit Linux");
#endif
static_assert(offsetof(tVariant, lVal) == 0 && offsetof(tVariant, pwstrVal) == 0,
              "value union at byte 0");

// Message kinds of AddError.
enum : unsigned short {
    ADDIN_E_NONE = 1000,
    ADDIN_E_ORDINARY = 1001,
    ADDIN_E_ATTENTION = 1002,
    ADDIN_E_IMPORTANT = 1003,
    ADDIN_E_VERY_IMPORTANT = 1004,
    ADDIN_E_INFO = 1005,
    ADDIN_E_FAIL = 1006,
};

// Every interface table starts with its destructor slot(s). On Windows that
// is one slot, the host's scalar deleting destructor; declared here as an
// ordinary virtual so that MinGW emits one entry instead of GCC's two.
#if ORVEL_WINDOWS
#define ORVEL_INTERFACE_DTOR(Name)                                              \
  public:                                                                      \
    virtual ADDIN_DTOR_CC void* DeletingDestructor(unsigned flags) = 0;        \
                                                                               \
  protected:                                                                   \
    ~Name() {}                                                                 \
                                                                               \
  public:
#else
#define ORVEL_INTERFACE_DTOR(Name) \
  public:                          \
    virtual ~Name() {}
#endif

// The host's connection. The component calls AddError only; the slots after
// it exist in the host and are never called.
class IAddInDefBase {
    ORVEL_INTERFACE_DTOR(IAddInDefBase)
    virtual bool ADDIN_API AddError(unsigned short wcode, const WCHAR_T* source,
                                    const WCHAR_T* descr, long scode) = 0;
};

// The host's memory manager.
class IMemoryManager {
    ORVEL_INTERFACE_DTOR(IMemoryManager)
    virtual bool ADDIN_API AllocMemory(void** pMemory, unsigned long ulCountByte) = 0;
    virtual void ADDIN_API FreeMemory(void** pMemory) = 0;
};

class IInitDoneBase {
    ORVEL_INTERFACE_DTOR(IInitDoneBase)
    virtual bool ADDIN_API Init(void* disp) = 0;
    virtual bool ADDIN_API setMemManager(void* mem) = 0;
    virtual long ADDIN_API GetInfo() = 0;
    virtual void ADDIN_API Done() = 0;
};

class ILanguageExtenderBase {
    ORVEL_INTERFACE_DTOR(ILanguageExtenderBase)
    virtual bool ADDIN_API RegisterExtensionAs(WCHAR_T** wsExtensionName) = 0;
    virtual long ADDIN_API GetNProps() = 0;
    virtual long ADDIN_API FindProp(const WCHAR_T* wsPropName) = 0;
    virtual const WCHAR_T* ADDIN_API GetPropName(long lPropNum, long lPropAlias) = 0;
    virtual bool ADDIN_API GetPropVal(const long lPropNum, tVariant* pvarPropVal) = 0;
    virtual bool ADDIN_API SetPropVal(const long lPropNum, tVariant* varPropVal) = 0;
    virtual bool ADDIN_API IsPropReadable(const long lPropNum) = 0;
    virtual bool ADDIN_API IsPropWritable(const long lPropNum) = 0;
    virtual long ADDIN_API GetNMethods() = 0;
    virtual long ADDIN_API FindMethod(const WCHAR_T* wsMethodName) = 0;
    virtual const WCHAR_T* ADDIN_API GetMethodName(const long lMethodNum,
                                                   const long lMethodAlias) = 0;
    virtual long ADDIN_API GetNParams(const long lMethodNum) = 0;
    virtual bool ADDIN_API GetParamDefValue(const long lMethodNum, const long lParamNum,
                                            tVariant* pvarParamDefValue) = 0;
    virtual bool ADDIN_API HasRetVal(const long lMethodNum) = 0;
    virtual bool ADDIN_API CallAsProc(const long lMethodNum, tVariant* paParams,
                                      const long lSizeArray) = 0;
    virtual bool ADDIN_API CallAsFunc(const long lMethodNum, tVariant* pvarRetValue,
                                      tVariant* paParams, const long lSizeArray) = 0;
};

class LocaleBase {
    ORVEL_INTERFACE_DTOR(LocaleBase)
    virtual void ADDIN_API SetLocale(const WCHAR_T* loc) = 0;
};

class IComponentBase : public IInitDoneBase, public ILanguageExtenderBase, public LocaleBase {
#if ORVEL_WINDOWS
  protected:
    ~IComponentBase() {}
#else
  public:
    virtual ~IComponentBase() {}
#endif
};

#endif
