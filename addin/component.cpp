// The component object: lifecycle, the property slots and the method slots.
#include <string.h>

#include <new>

#include "addin/addin.h"
#include "addin/tables.h"
#include "link/link.h"
#include "platform/wtext.h"

namespace {

typedef bool (*Handler)(CAddInNative&, tVariant*, tVariant*);

// The handler of each method served through CallAsFunc; method 2 is a
// procedure and has none here.
const Handler kHandlers[methLast] = {
    AddItem,        SendItemTable, nullptr,        SendDescription, SendFixedKey,
    LoadItemTable,  SendTickerText, SendTax,       SendTare,        SendGoodsGroup,
    SendBarCode,    SendSeller,    SendShopName,   SendDateTime,    DeleteAllItems,
};

bool InRange(long index, long count) { return index >= 0 && index < count; }

// A host-memory copy of a constant name, or null.
WCHAR_T* HostName(CAddInNative& c, const WCHAR_T* name) {
    if (!c.m_memoryManager) return nullptr;
    uint32_t n = static_cast<uint32_t>(os::WideLength(name)) + 1;
    void* memory = nullptr;
    if (!c.m_memoryManager->AllocMemory(&memory, n * sizeof(WCHAR_T)) || !memory) return nullptr;
    WCHAR_T* out = static_cast<WCHAR_T*>(memory);
    CopyWideString(n, out, name);
    return out;
}

// The host promises as many arguments as the method takes; a call that
// brings fewer is refused rather than read past its array.
bool ArgumentsFit(long method, const tVariant* params, long size) {
    int need = kMethodParams[method];
    return need == 0 || (params && size >= need);
}

}  // namespace

CAddInNative::CAddInNative()
    : m_hostConnection(nullptr),
      m_memoryManager(nullptr),
      m_address(nullptr),
      m_port(kDefaultPort),
      m_itemCount(0),
      m_socket(os::kInvalidSocket),
      m_socketLog(false),
      m_socketTimeout(kDefaultSocketTimeout),
      m_netStarted(false) {
    m_netStarted = os::NetStartup();
    BuildCrcTable(*this);
    BuildRecordCrcSkip(*this);
}

CAddInNative::~CAddInNative() {
    delete[] m_address;
    m_address = nullptr;
    // Records still held are released as ClearItemTable does.
    ClearItemTable(*this);
    if (m_netStarted) os::NetCleanup();
}

#if ORVEL_WINDOWS
void* CAddInNative::DeletingDestructor(unsigned flags) {
    if (flags & 1)
        delete this;
    else
        this->~CAddInNative();
    return this;
}
#endif

void DestroyComponent(IComponentBase* component) {
#if ORVEL_WINDOWS
    static_cast<IInitDoneBase*>(component)->DeletingDestructor(1);
#else
    delete component;
#endif
}

bool CAddInNative::Init(void* disp) {
    m_hostConnection = static_cast<IAddInDefBase*>(disp);
    return m_hostConnection != nullptr;
}

bool CAddInNative::setMemManager(void* mem) {
    m_memoryManager = static_cast<IMemoryManager*>(mem);
    return m_memoryManager != nullptr;
}

long CAddInNative::GetInfo() { return kComponentVersion; }

void CAddInNative::Done() {}

bool CAddInNative::RegisterExtensionAs(WCHAR_T** wsExtensionName) {
    if (!wsExtensionName) return false;
    WCHAR_T* name = HostName(*this, kExtensionName);
    if (!name) return false;
    *wsExtensionName = name;
    return true;
}

long CAddInNative::GetNProps() { return propLast; }

long CAddInNative::FindProp(const WCHAR_T* wsPropName) {
    for (int alias = 0; alias < 2; ++alias) {
        int32_t i = FindName(kPropNames[alias], propLast, wsPropName);
        if (i >= 0) return i;
    }
    return -1;
}

const WCHAR_T* CAddInNative::GetPropName(long lPropNum, long lPropAlias) {
    if (!InRange(lPropNum, propLast) || !InRange(lPropAlias, 2)) return nullptr;
    return HostName(*this, kPropNames[lPropAlias][lPropNum]);
}

bool CAddInNative::GetPropVal(const long lPropNum, tVariant* pvarPropVal) {
    if (!pvarPropVal) return false;
    switch (lPropNum) {
        case propScalesIPAddress:
            return ToHostString(pvarPropVal, m_address, *this);
        case propScalesPort:
            pvarPropVal->vt = VTYPE_I4;
            pvarPropVal->lVal = m_port;
            return true;
        case propItemTableCount:
            pvarPropVal->vt = VTYPE_I4;
            pvarPropVal->lVal = static_cast<int32_t>(m_itemCount);
            return true;
        case propSocketTimeout:
            pvarPropVal->vt = VTYPE_I4;
            pvarPropVal->lVal = m_socketTimeout;
            return true;
        case propSocketLog:
            pvarPropVal->vt = VTYPE_BOOL;
            pvarPropVal->bVal = m_socketLog;
            return true;
        default:
            return false;
    }
}

bool CAddInNative::SetPropVal(const long lPropNum, tVariant* varPropVal) {
    if (!varPropVal) return false;
    switch (lPropNum) {
        case propScalesIPAddress:
            return FromHostString(varPropVal, m_address);
        case propScalesPort:
            if (varPropVal->vt != VTYPE_I4) return false;
            m_port = varPropVal->lVal;
            return true;
        case propSocketTimeout:
            if (varPropVal->vt != VTYPE_I4) return false;
            m_socketTimeout = varPropVal->lVal;
            return true;
        case propSocketLog:
            if (varPropVal->vt != VTYPE_BOOL) return false;
            // Any non-zero byte is true; stored as a proper bool.
            m_socketLog = reinterpret_cast<const unsigned char&>(varPropVal->bVal) != 0;
            return true;
        default:  // the item count is read-only
            return false;
    }
}

bool CAddInNative::IsPropReadable(const long lPropNum) { return InRange(lPropNum, propLast); }

bool CAddInNative::IsPropWritable(const long lPropNum) {
    return InRange(lPropNum, propLast) && lPropNum != propItemTableCount;
}

long CAddInNative::GetNMethods() { return methLast; }

long CAddInNative::FindMethod(const WCHAR_T* wsMethodName) {
    for (int alias = 0; alias < 2; ++alias) {
        int32_t i = FindName(kMethodNames[alias], methLast, wsMethodName);
        if (i >= 0) return i;
    }
    return -1;
}

const WCHAR_T* CAddInNative::GetMethodName(const long lMethodNum, const long lMethodAlias) {
    if (!InRange(lMethodNum, methLast) || !InRange(lMethodAlias, 2)) return nullptr;
    return HostName(*this, kMethodNames[lMethodAlias][lMethodNum]);
}

long CAddInNative::GetNParams(const long lMethodNum) {
    return InRange(lMethodNum, methLast) ? kMethodParams[lMethodNum] : 0;
}

bool CAddInNative::GetParamDefValue(const long lMethodNum, const long lParamNum,
                                    tVariant* pvarParamDefValue) {
    if (!pvarParamDefValue) return false;
    pvarParamDefValue->vt = VTYPE_EMPTY;
    if (lMethodNum != methSendItemTable || (lParamNum != 1 && lParamNum != 2)) return false;
    pvarParamDefValue->vt = VTYPE_I4;
    pvarParamDefValue->lVal = lParamNum == 1 ? 1 : 0;  // firstItem 1, lastItem 0 (the end)
    return true;
}

bool CAddInNative::HasRetVal(const long lMethodNum) {
    return InRange(lMethodNum, methLast) && lMethodNum != methClearItemTable;
}

bool CAddInNative::CallAsProc(const long lMethodNum, tVariant*, const long) {
    if (lMethodNum != methClearItemTable) return false;
    ClearItemTable(*this);
    return true;
}

bool CAddInNative::CallAsFunc(const long lMethodNum, tVariant* pvarRetValue, tVariant* paParams,
                              const long lSizeArray) {
    if (!InRange(lMethodNum, methLast) || lMethodNum == methClearItemTable) return false;
    if (!pvarRetValue || !ArgumentsFit(lMethodNum, paParams, lSizeArray)) return false;
    // A full table takes no more items; the result variant stays as it came.
    if (lMethodNum == methAddItem && m_itemCount >= kMaxItems) return true;
    kHandlers[lMethodNum](*this, pvarRetValue, paParams);
    return true;
}

void CAddInNative::SetLocale(const WCHAR_T* loc) { os::SetRuntimeLocale(loc); }
