// The goods table as a CSV file: a header row naming the item fields, then
// one item per row, UTF-8, fields quoted when they hold commas, quotes or
// line breaks. Every row is checked before anything is sent.
#ifndef ORVEL_TOOLS_HOST_CSV_H
#define ORVEL_TOOLS_HOST_CSV_H

#include <stdint.h>

#include <string>
#include <vector>

namespace host {

const size_t kMaxTableItems = 1999;
const size_t kMaxNameBytes = 59;  // code page 866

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

// The column names, in AddItem argument order.
extern const char* const kItemColumns[12];

struct ItemTableFile {
    std::vector<ItemRow> rows;
    std::vector<std::string> errors;    // "FILE:LINE: field F: why"; any error rejects the file
    std::vector<std::string> warnings;  // the file is usable
};

// Parses CSV text; file names the source in messages. True when no error.
bool ParseItemTable(const std::string& text, const std::string& file, ItemTableFile* out);
// Reads and parses a file; a missing or unreadable file is an error too.
bool ReadItemTable(const std::string& path, ItemTableFile* out);

// Reads a whole file; false with a reason when it cannot.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* why);

}  // namespace host

#endif
