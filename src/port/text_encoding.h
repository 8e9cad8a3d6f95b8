#pragma once

#include "base/quoted_text.h"

namespace torva {

// How the sysop's terminal shows bytes from 0x80 up, for the messages on
// standard error and the --check report. On POSIX systems, the character
// encoding of the locale that the environment names (LC_ALL, LC_CTYPE,
// LANG), looked up without changing the program's own locale, so that
// nothing else the program does (its numbers, its texts) changes; on Windows,
// the console's output code page as it is when asked, UTF-8 when it is 65001.
// Anything not known to be UTF-8 is kUnknown.
TextEncoding terminalTextEncoding();

}  // namespace torva
