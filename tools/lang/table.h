// The two message tables, one row per id in id order.
#ifndef ORVEL_TOOLS_LANG_TABLE_H
#define ORVEL_TOOLS_LANG_TABLE_H

#include <stddef.h>

#include "tools/lang/messages.h"

namespace lang {

// Between the plural forms of a counted text: "{n} item{|}{n} items".
const char kFormSeparator[] = "{|}";

struct Row {
    Msg id;
    const char* text;
};

// Msg::count_ rows each, row k for id k (held where the rows are written,
// so a missing row fails to compile).
extern const Row kEnglish[];
extern const Row kRussian[];

constexpr bool RowsInIdOrder(const Row* rows, size_t n) {
    if (n != static_cast<size_t>(Msg::count_)) return false;
    for (size_t k = 0; k < n; ++k)
        if (static_cast<size_t>(rows[k].id) != k || !rows[k].text || !rows[k].text[0]) return false;
    return true;
}

}  // namespace lang

#endif
