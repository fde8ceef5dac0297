// The goods table as a CSV file: a header row naming the item fields (in
// English or Russian), then one item per row, UTF-8 or Windows-1251, fields
// quoted when they hold commas, quotes or line breaks. Every row is checked
// before anything is sent.
#ifndef ORVEL_TOOLS_HOST_CSV_H
#define ORVEL_TOOLS_HOST_CSV_H

#include "items/item_table.h"
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/host/textfile.h"

namespace host {

// The component's own limits.
const size_t kMaxTableItems = kMaxItems;
const size_t kMaxNameBytes = item_record::kNameCapacity - 1;  // bytes in the wire code page

// One item, its fields in the order of the AddItem arguments.
struct ItemRow {
    int line = 0;  // line of the file the row starts on
    int32_t number = 0;
    std::u16string name;
    int32_t value = 0;
    std::u16string secondText;
    uint16_t byteA = 0, byteB = 0;
    uint16_t wordB = 0, wordC = 0, wordD = 0, wordE = 0;
    uint16_t wordA = 0, wordF = 0;
};

// The column names, in AddItem argument order, in English and in Russian.
extern const char* const kItemColumns[12];
extern const char* const kItemColumnsRu[12];

struct ReadOptions {
    Encoding encoding = Encoding::detect;  // detect: UTF-8 when valid, else Windows-1251
    bool allErrors = false;                // else the first 20 and a count of the rest
};

struct ItemTableFile {
    std::vector<ItemRow> rows;
    std::vector<std::string> errors;    // "FILE:LINE: field F: why"; any error rejects the file
    std::vector<std::string> warnings;  // the file is usable
    std::string encodingNote;           // "read as UTF-8", "not valid UTF-8: read as Windows-1251"
};

// Parses CSV bytes; file names the source in messages. True when no error.
bool ParseItemTable(const std::string& text, const std::string& file, ItemTableFile* out,
                    const ReadOptions& options = ReadOptions());
// Reads and parses a file; a missing or unreadable file is an error too.
bool ReadItemTable(const std::string& path, ItemTableFile* out,
                   const ReadOptions& options = ReadOptions());

}  // namespace host

#endif
