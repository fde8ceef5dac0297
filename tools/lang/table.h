// The two message tables, one row per id; lang.cpp indexes them by id.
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

extern const Row kEnglish[];
extern const size_t kEnglishRows;
extern const Row kRussian[];
extern const size_t kRussianRows;

}  // namespace lang

#endif
