#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include "port/text_encoding.h"

namespace torva {

TextEncoding terminalTextEncoding() {
  // A locale object of its own: setlocale would change the whole program's.
  const locale_t environment = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (environment == static_cast<locale_t>(0)) return TextEncoding::kUnknown;
  const char* codeset = ::nl_langinfo_l(CODESET, environment);
  const bool utf8 = codeset != nullptr &&
                    (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
  ::freelocale(environment);
  return utf8 ? TextEncoding::kUtf8 : TextEncoding::kUnknown;
}

}  // namespace torva
