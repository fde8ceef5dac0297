// The item table upload: a range of the table in frames of up to batchSize
// records, stop-and-wait, over one connection and one reused buffer.
#include <string.h>

#include <memory>
#include <new>

#include "addin/addin.h"
#include "addin/tables.h"
#include "link/link.h"

namespace {

// The 16-bit frame size and length fields hold at most 655 records.
const uint32_t kMaxRecordsPerFrame = (kMaxFrameSize - kEnvelopeSize) / 100;
const uint32_t kStartLimit = 2000;

// One 100-byte record in place; false when the name is absent or longer
// than 59 bytes in the OEM code page.
bool WriteItemRecord(const ItemRecord& item, uint8_t* rec) {
    using namespace item_record;
    if (!item.name) return false;
    int m = os::ToOemText(item.name, reinterpret_cast<char*>(rec + kName), kNameCapacity);
    if (m <= 0) return false;
    memset(rec + kName + m - 1, ' ', kNameWidth - (m - 1));
    Put32(rec + kItemNumber, static_cast<uint32_t>(item.itemNumber));
    memset(rec + kZeros, '0', kZerosWidth);
    Put32(rec + kValue, static_cast<uint32_t>(item.value));
    rec[kByteA] = static_cast<uint8_t>(item.byteA);
    rec[kByteB] = static_cast<uint8_t>(item.byteB);
    Put16(rec + kWordA, item.wordA);
    Put16(rec + kWordB, item.wordB);
    Put16(rec + kWordC, item.wordC);
    Put16(rec + kWordD, item.wordD);
    Put16(rec + kWordE, item.wordE);
    Put16(rec + kWordF, item.wordF);
    return true;
}

}  // namespace

bool SendItemTable(CAddInNative& c, tVariant* result, tVariant* args) {
    const uint16_t batchSize = Low16(args[0]);
    uint32_t start = static_cast<uint32_t>(args[1].lVal) - 1u;
    if (start > kStartLimit) start = 0;
    uint32_t last = static_cast<uint32_t>(args[2].lVal);
    // 0 means the whole table; a negative or too large end names records
    // that do not exist.
    if (last == 0 || last > c.m_itemCount) last = c.m_itemCount;
    if (start > last) return false;
    if (batchSize == 0 && start < last) {
        Report(c, msgBadBatchSize, static_cast<int>(args[0].lVal));
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    if (!ConnectToScale(c, result)) return false;

    const uint32_t perFrame = batchSize < kMaxRecordsPerFrame ? batchSize : kMaxRecordsPerFrame;
    if (start < last) {
        const uint32_t most = perFrame < last - start ? perFrame : last - start;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[100 * most + kEnvelopeSize]);
        if (!buffer) {
            CloseConnection(c);
            SetScaleResult(result, resultExchangeFailed);
            return false;
        }
        uint8_t* frame = buffer.get();
        while (start < last) {
            const uint32_t n = perFrame < last - start ? perFrame : last - start;
            const uint32_t size = FrameSize(kItemRecordsFrame, n);
            memset(frame, 0, size);
            WriteFrameHeader(frame, kItemRecordsFrame, static_cast<uint16_t>(n));
            for (uint32_t k = 0; k < n; ++k) {
                if (!WriteItemRecord(*c.m_items[start + k], frame + kHeaderSize + 100 * k)) {
                    CloseConnection(c);
                    return false;
                }
            }
            if (!SendFrame(c, frame, result, static_cast<uint16_t>(size))) return false;
            start += n;
        }
    }
    CloseConnection(c);
    SetScaleResult(result, resultOk);
    return true;
}
