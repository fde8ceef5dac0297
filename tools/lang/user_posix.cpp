// The user's language on Linux: the first of LC_ALL, LC_MESSAGES, LANG that
// is set and not empty, as the C library's own messages choose.
#include <stdlib.h>

#include "tools/lang/lang.h"

namespace lang {

Language UserLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(name);
        if (v && *v) return FromLocaleName(v);
    }
    return Language::en;
}

}  // namespace lang
