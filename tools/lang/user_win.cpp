// The user's language on Windows: the language of the user interface, else
// the user's locale (both there since Windows 2000).
#include <windows.h>

#include "tools/lang/lang.h"

namespace lang {

Language UserLanguage() {
    LANGID id = GetUserDefaultUILanguage();
    if (id == 0) id = LANGIDFROMLCID(GetUserDefaultLCID());
    return PRIMARYLANGID(id) == LANG_RUSSIAN ? Language::ru : Language::en;
}

}  // namespace lang
