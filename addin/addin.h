// The component: one object with plain fields, and the operations on it.
#ifndef ORVEL_ADDIN_ADDIN_H
#define ORVEL_ADDIN_ADDIN_H

#include <stdint.h>

#include "platform/host_api.h"
#include "platform/os.h"

const long kComponentVersion = 2000;
const uint32_t kItemSlots = 2000;
const uint32_t kMaxItems = 1999;  // the last slot is never filled
const int32_t kDefaultPort = 3001;
const int32_t kDefaultSocketTimeout = 5000;
const int kMessageCapacity = 100;  // units, terminator included

// What a scale method hands the script.
enum ScaleResult : int32_t {
    resultOk = 0,
    resultConnectFailed = 1,
    resultExchangeFailed = 2,
    resultTimeout = 3,
    resultWrongArgument = 4,
};

// One goods item; the fields stand in the order of the record on the wire.
struct ItemRecord {
    int32_t itemNumber;
    WCHAR_T* secondText;  // owned, or null; never sent
    WCHAR_T* name;        // owned, or null
    int32_t value;
    uint16_t byteA;
    uint16_t byteB;
    uint16_t wordA;
    uint16_t wordB;
    uint16_t wordC;
    uint16_t wordD;
    uint16_t wordE;
    uint16_t wordF;
    // The record as the upload sends it, built once when the item is added,
    // with its own CRC-16; wireReady is false when the name cannot be sent
    // (absent, or longer than 59 bytes in the OEM code page).
    bool wireReady;
    uint16_t wireCrc;
    uint8_t wire[100];
};

class CAddInNative final : public IComponentBase {
  public:
    CAddInNative();
#if ORVEL_WINDOWS
    ~CAddInNative();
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
    IMemoryManager* m_memoryManager;
    WCHAR_T* m_address;
    int32_t m_port;
    uint32_t m_itemCount;
    ItemRecord* m_items[kItemSlots];
    os::Socket m_socket;
    bool m_socketLog;
    int32_t m_socketTimeout;
    bool m_netStarted;  // owes one clean-up of the socket layer
    // The CRC state after 100 more bytes of zeros, by the state's high and
    // low byte: lets an upload combine the CRCs of prebuilt records.
    uint16_t m_crcSkipRecord[2][256];
};

// Destroys a component through its first face, as the host's layout has it.
void DestroyComponent(IComponentBase* component);

// Host strings and diagnostics.
void CopyWideString(uint32_t count, WCHAR_T*& destination, const WCHAR_T* source);
int32_t FindName(const WCHAR_T* const* table, uint32_t size, const WCHAR_T* name);
bool ToHostString(tVariant* variant, const WCHAR_T* source, CAddInNative& c);
bool FromHostString(const tVariant* variant, WCHAR_T*& target);
void ReportToHost(CAddInNative& c, unsigned short kind, const WCHAR_T* text);
// Formats the message and reports it with the message's own kind.
void Report(CAddInNative& c, int message, ...);
void SetScaleResult(tVariant* result, int32_t code);

// Item table.
bool AddItem(CAddInNative& c, tVariant* result, tVariant* args);
void ClearItemTable(CAddInNative& c);
// The 100-byte record of an item as sent; false when its name cannot be sent.
bool WriteItemRecord(const ItemRecord& item, uint8_t* rec);

// Scale commands.
bool SendItemTable(CAddInNative& c, tVariant* result, tVariant* args);
bool SendDescription(CAddInNative& c, tVariant* result, tVariant* args);
bool SendFixedKey(CAddInNative& c, tVariant* result, tVariant* args);
bool LoadItemTable(CAddInNative& c, tVariant* result, tVariant* args);
bool DeleteAllItems(CAddInNative& c, tVariant* result, tVariant* args);
bool SendTickerText(CAddInNative& c, tVariant* result, tVariant* args);
bool SendTax(CAddInNative& c, tVariant* result, tVariant* args);
bool SendTare(CAddInNative& c, tVariant* result, tVariant* args);
bool SendGoodsGroup(CAddInNative& c, tVariant* result, tVariant* args);
bool SendBarCode(CAddInNative& c, tVariant* result, tVariant* args);
bool SendSeller(CAddInNative& c, tVariant* result, tVariant* args);
bool SendShopName(CAddInNative& c, tVariant* result, tVariant* args);
bool SendDateTime(CAddInNative& c, tVariant* result, tVariant* args);

// Number arguments: read from the value without looking at the type tag.
inline uint16_t Low16(const tVariant& v) { return static_cast<uint16_t>(v.lVal); }

#endif
