// Which records an upload sends and in how many frames, from the script's
// arguments and the table's count. A pure function: the upload's handler
// sends by it, and a host can reckon the same without sending.
#ifndef ORVEL_COMMANDS_UPLOAD_RANGE_H
#define ORVEL_COMMANDS_UPLOAD_RANGE_H

#include <stdint.h>

#include "commands/layouts.h"
#include "items/item_table.h"

struct UploadRange {
    bool valid = false;     // false: the first is after the last; nothing is done
    uint32_t start = 0;     // the index of the first record sent
    uint32_t end = 0;       // one past the last
    uint32_t perFrame = 0;  // records in a full frame; 0 for a batch size of 0
    uint32_t Records() const { return end - start; }
    uint32_t Frames() const { return perFrame ? (Records() + perFrame - 1) / perFrame : 0; }
};

// first is 1-based; one beyond the slots means the table's start. A last
// of 0, or one past the table, means its end.
inline UploadRange RangeOfUpload(uint32_t count, uint16_t batchSize, uint32_t first, uint32_t last) {
    UploadRange r;
    r.start = first - 1u;
    if (r.start > kItemSlots) r.start = 0;
    r.end = last == 0 || last > count ? count : last;
    r.valid = r.start <= r.end;
    r.perFrame = batchSize < kMaxRecordsPerFrame ? batchSize : kMaxRecordsPerFrame;
    return r;
}

#endif
