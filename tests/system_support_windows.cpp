// The tests' own calls into Windows: processes, held files, scratch space.
#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "test_support.h"

namespace torva::test {
namespace {

// One argument as the C runtime of the child splits its command line.
std::wstring quoted(const std::wstring& arg) {
  // The quotes are put on without exception, so an empty argument or one with blanks still arrives
  // as one argument.
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote, so they are held back until the next
    // character is known. One backslash before a quote becomes three, two for itself and one for
    // the quote; before a letter it stays one.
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

namespace {

// Takes over the handle and closes it. Reading ends when ReadFile fails, which for a pipe happens
// once the last write handle is closed; a write end still open in this process would keep it
// waiting forever.
std::string readAll(HANDLE readEnd) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(readEnd);
  return bytes;
}

// A pipe whose write end the child inherits.
void makePipe(HANDLE& readEnd, HANDLE& writeEnd) {
  // CreatePipe makes both ends inheritable with this; the read end is then taken out again, so
  // that it stays with this process.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) throw std::runtime_error("CreatePipe");
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

// Starts the program in `dir` with its streams on pipes or files, reads the pipes to their end and
// then waits for the exit. This process must close its own copies of the write ends before it
// reads, or the end would never come.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         ProcessOptions options) {
  std::wstring commandLine;
  for (const std::string& arg : argv) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += quoted(std::filesystem::path(arg).wstring());
  }
  HANDLE outputRead = nullptr;
  HANDLE outputWrite = nullptr;
  HANDLE errorRead = nullptr;
  HANDLE errorWrite = nullptr;
  makePipe(outputRead, outputWrite);
  makePipe(errorRead, errorWrite);
  // With its only read end closed before the start, the pipe has no reader and the child's writes
  // to it fail. The null handle tells the later steps to neither read nor close it.
  if (options.outputReaderGone) {
    ::CloseHandle(outputRead);
    outputRead = nullptr;
  }

  // A file as cmd opens it for > or >>: others may read and write it.
  const auto openFile = [&](const std::string& name) {
    if (name.empty()) return HANDLE(nullptr);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // FILE_APPEND_DATA without the right to write data puts every write at the end of the file,
    // and OPEN_ALWAYS keeps what is there. Otherwise CREATE_ALWAYS empties the file first.
    const HANDLE file = ::CreateFileW(
        (dir / name).wstring().c_str(),
        options.appendToFiles ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
        options.appendToFiles ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile failed for " + name);
    return file;
  };
  const HANDLE outputFile = openFile(options.outputFile);
  const HANDLE errorFile = openFile(options.errorFile);

  // Only the pipes and files are handed down.
  std::vector<HANDLE> inherited;
  // Later choices override earlier ones: an output file wins over closed output, and an error file
  // wins over sending errors along with the output.
  HANDLE output = options.closeInputAndOutput ? nullptr : outputWrite;
  if (outputFile != nullptr) output = outputFile;
  HANDLE errors = errorWrite;
  if (options.errorsWithOutput) errors = outputFile != nullptr ? outputFile : outputWrite;
  if (errorFile != nullptr) errors = errorFile;
  // Both streams may share one handle, which is then listed once; a closed stream is not listed.
  for (HANDLE handle : {output, errors}) {
    if (handle != nullptr &&
        std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  // The first call is expected to fail and only reports the size needed; the second sets up the
  // list in the buffer. The buffer and `inherited` must both live until the process is started, as
  // the list refers to them.
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributeBytes(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                              inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  // The size of the extended structure goes with EXTENDED_STARTUPINFO_PRESENT below; without that
  // pair the handle list would be ignored.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = errors;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process{};
  const std::wstring directory = dir.wstring();
  // Wine, on a loaded machine, now and then refuses a start it takes a moment
  // later; a real refusal is refused every time, and is reported with its code.
  BOOL started = FALSE;
  DWORD refusal = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    // Waits 200, 400, 600 and 800 milliseconds between the five attempts, two seconds in all.
    if (attempt > 0) ::Sleep(200 * attempt);
    started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                               EXTENDED_STARTUPINFO_PRESENT, nullptr, directory.c_str(),
                               &startup.StartupInfo, &process);
    // Fetched at once, since the calls that follow may replace the thread's last error.
    if (!started) refusal = ::GetLastError();
  }
  ::DeleteProcThreadAttributeList(attributes);
  ::CloseHandle(outputWrite);
  ::CloseHandle(errorWrite);
  if (outputFile != nullptr) ::CloseHandle(outputFile);
  if (errorFile != nullptr) ::CloseHandle(errorFile);
  if (!started) {
    if (outputRead != nullptr) ::CloseHandle(outputRead);
    ::CloseHandle(errorRead);
    throw std::runtime_error("CreateProcess failed for " + argv[0] + " (error " +
                             std::to_string(refusal) + ")");
  }

  ProcessResult result;
  if (outputRead != nullptr) result.output = readAll(outputRead);
  result.errors = readAll(errorRead);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  // Codes above the range of int turn negative: an access violation, 0xC0000005, is reported as
  // -1073741819.
  result.exitStatus = static_cast<int>(exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}

// A share mode of 0 makes every other attempt to open the file fail while this object lives. The
// file must exist already; if it cannot be opened, held_ stays false and the destructor closes
// nothing.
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

bool makeFifo(const std::string&) { return false; }

std::string nullDevice() { return "NUL"; }

std::string_view plainLineEnd() { return "\r\n"; }

std::string fullDevice() { return ""; }

// Windows has no full device, so there is nothing to take turns at.
FullDeviceTurn::FullDeviceTurn() = default;
FullDeviceTurn::~FullDeviceTurn() = default;

// An empty value removes the variable from the C runtime's environment, and _tzset makes the
// runtime take up the change.
void setTimeZoneVariable(const char* value) {
  ::_putenv_s("TZ", value == nullptr ? "" : value);
  ::_tzset();
}

void setEnvironmentVariable(const char* name, const char* value) {
  ::_putenv_s(name, value == nullptr ? "" : value);
}

// GetLocalTime follows the zone set in Windows and not the TZ variable, so this date can be held
// against one told while TZ is changed.
std::optional<CalendarDate> systemClockDate() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return CalendarDate{now.wYear, now.wMonth, now.wDay};
}

// Paths in torva.cfg hold at most 35 characters; a drive's root leaves room.
std::filesystem::path scratchBase() { return std::filesystem::temp_directory_path().root_path(); }

}  // namespace torva::test
