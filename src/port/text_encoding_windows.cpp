#include <windows.h>

#include "port/text_encoding.h"

namespace torva {

TextEncoding terminalTextEncoding() {
  // No console gives 0; the run's own code page 437 is not UTF-8 either.
  return ::GetConsoleOutputCP() == CP_UTF8 ? TextEncoding::kUtf8 : TextEncoding::kUnknown;
}

}  // namespace torva
