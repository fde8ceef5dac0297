// The item table's records and the CRC of any run of them, against the
// plain CRC over the same bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <random>

#include "items/item_table.h"
#include "link/frame.h"

namespace {

// A table as the component has it: its slots hold whatever was in memory.
struct Table {
    Table() : t(new ItemTable) {
        memset(t.get(), 0xA5, sizeof *t);
        t->count = 0;
        BuildCrcTable(crc);
    }
    ~Table() { ClearItems(*t); }

    // An item whose name has `length` characters (negative: no name); a
    // name longer than 59 cannot be sent.
    void Add(std::mt19937& rnd, int length) {
        ItemRecord r = {};
        r.itemNumber = static_cast<int32_t>(rnd());
        r.value = static_cast<int32_t>(rnd());
        r.wordA = static_cast<uint16_t>(rnd());
        r.wordF = static_cast<uint16_t>(rnd());
        if (length >= 0) {
            r.name = new WCHAR_T[length + 1];
            for (int i = 0; i < length; ++i)
                r.name[i] = static_cast<WCHAR_T>(rnd() % 2 ? u'a' + rnd() % 26 : u'а' + rnd() % 32);
            r.name[length] = 0;
        }
        ASSERT_TRUE(AppendItem(*t, crc, r));
    }
    // A table of `count` items; about one name in `badEvery` cannot be sent.
    void Fill(std::mt19937& rnd, uint32_t count, uint32_t badEvery) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t pick = rnd() % badEvery;
            Add(rnd, pick == 0 ? 60 + static_cast<int>(rnd() % 5) : pick == 1 ? -1
                                                                               : static_cast<int>(rnd() % 60));
        }
    }
    uint16_t Plain(uint16_t state, uint32_t first, uint32_t end) const {
        return Crc16(crc, t->wire[first], (end - first) * item_record::kRecordSize, state);
    }

    std::unique_ptr<ItemTable> t;
    uint16_t crc[256];
};

// Random tables, ranges and batch sizes, walked in frames as an upload walks
// them: every frame's CRC from the prefix CRCs equals the plain CRC of its
// header state and records, and the first record that cannot be sent is
// where a plain scan finds it.
TEST(ItemTable, RecordsCrcEqualsThePlainCrc) {
    std::mt19937 rnd(20261225);
    for (int table = 0; table < 12; ++table) {
        Table k;
        const uint32_t count = table == 0 ? kMaxItems : 1 + rnd() % kMaxItems;
        k.Fill(rnd, count, table % 2 ? 40 : 1000000);
        for (int range = 0; range < 20; ++range) {
            uint32_t first = rnd() % count, end = first + 1 + rnd() % (count - first);
            if (range == 0) first = 0, end = count;
            const uint32_t batch = range == 1 ? 655 : range == 2 ? 1 : 1 + rnd() % 655;
            uint32_t scan = first;
            while (scan < end && k.t->wireReady[scan]) ++scan;
            EXPECT_EQ(FirstUnsendable(*k.t, first, end), scan);
            for (uint32_t a = first; a < end; a += batch) {
                const uint32_t b = a + batch < end ? a + batch : end;
                const uint16_t header = static_cast<uint16_t>(rnd());
                const uint16_t shift = CrcShiftFactor((b - a) * item_record::kRecordSize);
                ASSERT_EQ(RecordsCrc(*k.t, header, a, b, shift), k.Plain(header, a, b))
                    << "table " << table << " [" << a << ", " << b << ")";
            }
        }
        EXPECT_EQ(FirstUnsendable(*k.t, count, count), count);
    }
}

}  // namespace
