// The tests' own calls into Windows: processes, held files, scratch space.
#include <windows.h>

#include <stdexcept>

#include "test_support.h"

namespace torva::test {
namespace {

// One argument as the C runtime of the child splits its command line.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

// Windows programs of the build run directly, also under Wine.
bool runsUnderEmulator() { return false; }

ProcessResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         unsigned) {
  std::wstring commandLine;
  for (const std::string& arg : argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += quoted(std::filesystem::path(arg).wstring());
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) throw std::runtime_error("CreatePipe");
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  // Only the pipe is handed down.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributeBytes(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &writeEnd,
                              sizeof writeEnd, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.StartupInfo.hStdError = writeEnd;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  const std::wstring directory = dir.wstring();
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT, nullptr, directory.c_str(),
                                        &startup.StartupInfo, &process);
  ::DeleteProcThreadAttributeList(attributes);
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    throw std::runtime_error("CreateProcess failed for " + argv[0]);
  }

  ProcessResult result;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    result.output.append(buffer, got);
  }
  ::CloseHandle(readEnd);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  result.exitStatus = static_cast<int>(exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}

FileHolder::FileHolder(const std::string& path) {
  const HANDLE file =
      ::CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = reinterpret_cast<std::intptr_t>(file);
  held_ = file != INVALID_HANDLE_VALUE;
}

FileHolder::~FileHolder() {
  if (held_) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

OpenFileLimit::OpenFileLimit(unsigned) {}
OpenFileLimit::~OpenFileLimit() = default;

bool OpenFileLimit::supported() { return false; }

std::string_view plainLineEnd() { return "\r\n"; }

std::string fullDevice() { return ""; }

// Paths in torva.cfg hold at most 35 characters; a drive's root leaves room.
std::filesystem::path scratchBase() { return std::filesystem::temp_directory_path().root_path(); }

}  // namespace torva::test
