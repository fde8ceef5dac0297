// The component object: lifecycle, the property slots and the method slots.
#include "addin/component.h"

#include "addin/strings.h"
#include "addin/tables.h"

namespace {

bool InRange(long index, long count) { return index >= 0 && index < count; }

// A name's row index: the alias-0 names first, then the alias-1 names; -1
// when neither has it.
template <class Row>
long FindRow(const Row* rows, long count, const WCHAR_T* name) {
    for (int alias = 0; alias < 2; ++alias)
        for (long i = 0; i < count; ++i)
            if (SameName(rows[i].names[alias], name)) return rows[i].index;
    return -1;
}

// A row's name for the host, in its memory; null out of range.
template <class Row>
const WCHAR_T* RowName(const Row* rows, long count, long index, long alias, IMemoryManager* memory) {
    if (!InRange(index, count) || !InRange(alias, 2)) return nullptr;
    return NewHostString(memory, rows[index].names[alias]);
}

// The host promises as many arguments as the method takes; a call that
// brings fewer is refused rather than read past its array.
bool ArgumentsFit(const MethodDef& m, const tVariant* params, long size) {
    return m.params == 0 || (params && size >= m.params);
}

void ReportLinkEvent(void* context, LinkEvent event, const WCHAR_T* text, int number) {
    const CAddInNative& c = *static_cast<const CAddInNative*>(context);
    ReportMessage(c.m_hostConnection, kLinkMessages[event].kind, kLinkMessages[event].format, text,
                  number);
}

// What a handler's reports need: the component and the method called.
struct CommandContext {
    const CAddInNative* component;
    const MethodDef* method;
};

void ReportCommandEvent(void* context, CommandEvent event, const WCHAR_T* text, int number) {
    const CommandContext& c = *static_cast<const CommandContext*>(context);
    ReportMessage(c.component->m_hostConnection, kCommandMessages[event].kind,
                  kCommandMessages[event].format, text ? text : c.method->names[0], number);
}

// One method call's view of the component.
Session SessionOf(CAddInNative& c, CommandContext* context) {
    Session s = {};
    s.link.settings = {c.m_address, c.m_port, c.m_socketTimeout, c.m_socketLog};
    s.link.reporter = {ReportLinkEvent, &c};
    s.link.crcTable = c.m_crcTable;
    s.link.socket = &c.m_socket;
    s.items = &c.m_items;
    s.reporter = {ReportCommandEvent, context};
    return s;
}

}  // namespace

CAddInNative::CAddInNative()
    : m_hostConnection(nullptr),
      m_memoryManager(nullptr),
      m_address(nullptr),
      m_port(kDefaultPort),
      m_socket(os::kInvalidSocket),
      m_socketLog(false),
      m_socketTimeout(kDefaultSocketTimeout),
      m_netStarted(false) {
    // The item slots are filled as items come; only the count needs a value.
    m_items.count = 0;
    m_netStarted = os::NetStartup();
    BuildCrcTable(m_crcTable);
}

CAddInNative::~CAddInNative() {
    delete[] m_address;
    m_address = nullptr;
    // Records still held are released as ClearItemTable does.
    ClearItems(m_items);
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
    WCHAR_T* name = NewHostString(m_memoryManager, kExtensionName);
    if (!name) return false;
    *wsExtensionName = name;
    return true;
}

long CAddInNative::GetNProps() { return propLast; }

long CAddInNative::FindProp(const WCHAR_T* wsPropName) { return FindRow(kProperties, propLast, wsPropName); }

const WCHAR_T* CAddInNative::GetPropName(long lPropNum, long lPropAlias) {
    return RowName(kProperties, propLast, lPropNum, lPropAlias, m_memoryManager);
}

bool CAddInNative::GetPropVal(const long lPropNum, tVariant* pvarPropVal) {
    if (!pvarPropVal || !IsPropReadable(lPropNum)) return false;
    return kPropertyAccess[lPropNum].get(*this, pvarPropVal);
}

bool CAddInNative::SetPropVal(const long lPropNum, tVariant* varPropVal) {
    if (!varPropVal || !IsPropWritable(lPropNum)) return false;
    return kPropertyAccess[lPropNum].set(*this, *varPropVal);
}

bool CAddInNative::IsPropReadable(const long lPropNum) {
    return InRange(lPropNum, propLast) && kProperties[lPropNum].readable;
}

bool CAddInNative::IsPropWritable(const long lPropNum) {
    return InRange(lPropNum, propLast) && kProperties[lPropNum].writable;
}

long CAddInNative::GetNMethods() { return methLast; }

long CAddInNative::FindMethod(const WCHAR_T* wsMethodName) { return FindRow(kMethods, methLast, wsMethodName); }

const WCHAR_T* CAddInNative::GetMethodName(const long lMethodNum, const long lMethodAlias) {
    return RowName(kMethods, methLast, lMethodNum, lMethodAlias, m_memoryManager);
}

long CAddInNative::GetNParams(const long lMethodNum) {
    return InRange(lMethodNum, methLast) ? kMethods[lMethodNum].params : 0;
}

bool CAddInNative::GetParamDefValue(const long lMethodNum, const long lParamNum,
                                    tVariant* pvarParamDefValue) {
    if (!pvarParamDefValue) return false;
    pvarParamDefValue->vt = VTYPE_EMPTY;
    if (!InRange(lMethodNum, methLast)) return false;
    for (const ParamDefault& d : kMethods[lMethodNum].defaults)
        if (d.param >= 0 && d.param == lParamNum) {
            pvarParamDefValue->vt = VTYPE_I4;
            pvarParamDefValue->lVal = d.value;
            return true;
        }
    return false;
}

bool CAddInNative::HasRetVal(const long lMethodNum) {
    return InRange(lMethodNum, methLast) && kMethods[lMethodNum].function;
}

bool CAddInNative::Dispatch(long method, tVariant* result, tVariant* params, long size,
                            bool function) {
    if (!InRange(method, methLast)) return false;
    const MethodDef& m = kMethods[method];
    if (m.function != function || !ArgumentsFit(m, params, size)) return false;
    CommandContext context = {this, &m};
    Session s = SessionOf(*this, &context);
    kHandlers[method].handler(s, result, params);
    return true;
}

bool CAddInNative::CallAsProc(const long lMethodNum, tVariant* paParams, const long lSizeArray) {
    return Dispatch(lMethodNum, nullptr, paParams, lSizeArray, false);
}

bool CAddInNative::CallAsFunc(const long lMethodNum, tVariant* pvarRetValue, tVariant* paParams,
                              const long lSizeArray) {
    if (!pvarRetValue) return false;
    return Dispatch(lMethodNum, pvarRetValue, paParams, lSizeArray, true);
}

// Nothing in the component depends on the locale, and the C run-time's
// setting belongs to the whole process (the host's own number formatting
// included): the name is accepted and changes nothing.
void CAddInNative::SetLocale(const WCHAR_T*) {}
