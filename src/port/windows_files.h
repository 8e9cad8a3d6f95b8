#pragma once

// What the Windows implementations of the system seam share: the handle as
// the system takes it, a failure raised with its number, and a path in the
// form the wide-character calls take. Included by the *_windows.cpp files
// alone.

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/run_error.h"
#include "port/system_errors.h"

namespace torva::windows {

inline HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] inline void fail(FileOperation operation) {
  throw systemFailure(static_cast<int>(::GetLastError()), operation);
}

// The paths of torva.cfg are DOS text, bytes of the OEM code page.
inline std::wstring widePath(const std::string& path) {
  if (path.empty()) throw RunError(error::kIllegalName).because("no path is given");
  const int size = static_cast<int>(path.size());
  const int wide =
      ::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (wide <= 0) {
    throw RunError(error::kIllegalName).because("not a name in the system's OEM code page");
  }
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, path.data(), size, out.data(), wide);
  return out;
}

}  // namespace torva::windows
