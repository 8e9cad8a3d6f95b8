// The tests' own calls into a POSIX system: processes, held files, scratch space.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>

#include "test_support.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace torva::test {
namespace {

// The emulator's command, its words separated by '|'.
std::vector<std::string> emulatorCommand() {
  std::vector<std::string> words;
  const std::string_view list = TORVA_SPAWN_EMULATOR;
  // Empty words are dropped, so "run||-q" gives run and -q. For the last word, find returns npos,
  // which is cut to the size of the list; the next start then lies past the end and stops the
  // loop. An empty list gives no words, which runsUnderEmulator takes as no emulator.
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('|', at), list.size());
    if (end > at) words.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace

bool runsUnderEmulator() { return !emulatorCommand().empty(); }

namespace {

// Reads until the end of the data or an error and returns what came. It also closes the
// descriptor, so the caller must not use it afterwards.
std::string readAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         ProcessOptions options) {
  std::vector<std::string> command = emulatorCommand();
  command.insert(command.end(), argv.begin(), argv.end());
  // These pointers lead into the strings of command, which therefore must not change or go away
  // before the spawn. The closing null marks the end of the list.
  std::vector<char*> args;
  for (std::string& arg : command) args.push_back(arg.data());
  args.push_back(nullptr);

  int outputPipe[2];
  int errorPipe[2];
  if (::pipe(outputPipe) != 0) throw std::runtime_error("pipe failed");
  if (::pipe(errorPipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they were added, so a later one for the same
  // descriptor replaces an earlier one. Files named in the options thus win over the pipes set up
  // here.
  if (options.closeInputAndOutput) {
    ::posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
  }
  ::posix_spawn_file_actions_adddup2(
      &actions, options.errorsWithOutput ? outputPipe[1] : errorPipe[1], STDERR_FILENO);
  const int fileFlags = O_WRONLY | O_CREAT | (options.appendToFiles ? O_APPEND : O_TRUNC);
  // The child opens these paths before it changes directory, so a relative dir is still resolved
  // from the directory of this process.
  const std::string outputFile = (dir / options.outputFile).string();
  const std::string errorFile = (dir / options.errorFile).string();
  if (!options.outputFile.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), fileFlags,
                                       0666);
    // Standard error was already tied to the pipe above and has to be moved once output goes to a
    // file. Copying the descriptor instead of opening the file again gives both streams one file
    // position, so they do not overwrite each other.
    if (options.errorsWithOutput) {
      ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
  }
  if (!options.errorFile.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), fileFlags, 0666);
  }
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // Nothing of the test's own (or of whatever runs the tests) is inherited.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A reader that went away before anything was written.
  if (options.outputReaderGone) {
    ::close(outputPipe[0]);
    // The -1 marks the end as closed, so the steps below neither read it nor close it again.
    outputPipe[0] = -1;
  }

  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  // Declared outside the branch because the environment list points into its bytes until the
  // spawn.
  std::string headroom;
  if (options.memoryHeadroom) {
    headroom = std::string(kMemoryHeadroomVariable) + "=" + std::to_string(*options.memoryHeadroom);
    environment.push_back(headroom.data());
  }
  environment.push_back(nullptr);

  // The child takes the limits over from this process at its start.
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  // Zero leaves the limit alone. Just the soft limit changes and the hard one is kept, so this
  // process can raise its own limit back afterwards.
  if (options.openFileLimit != 0) {
    const rlimit limit{options.openFileLimit, saved.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit failed");
  }
  rlimit savedSize{};
  ::getrlimit(RLIMIT_FSIZE, &savedSize);
  if (options.fileSizeLimit != 0) {
    const rlimit limit{options.fileSizeLimit, savedSize.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
  }
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data());
  // The limits are put back before the result of the spawn is looked at, so a failed start does
  // not leave this process with the child's limits.
  if (options.openFileLimit != 0) ::setrlimit(RLIMIT_NOFILE, &saved);
  if (options.fileSizeLimit != 0) ::setrlimit(RLIMIT_FSIZE, &savedSize);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(outputPipe[1]);
  ::close(errorPipe[1]);
  if (spawned != 0) {
    if (outputPipe[0] >= 0) ::close(outputPipe[0]);
    ::close(errorPipe[0]);
    throw std::runtime_error("posix_spawn failed for " + command[0]);
  }

  ProcessResult result;
  // The pipe ends once no write end is open any more, which is why this process closed its own
  // copies above. The wait comes after the reading, since a child stuck on a full pipe would not
  // exit.
  if (outputPipe[0] >= 0) result.output = readAll(outputPipe[0]);
  result.errors = readAll(errorPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal is reported as a shell does it: signal 9 gives 137, while a plain
  // exit with 3 gives 3.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Takes an exclusive lock without waiting, so held_ is false when the file cannot be opened or
// another holder has it. The lock is advisory: it stops programs that ask for such a lock
// themselves, not plain reads and writes.
FileHolder::FileHolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  handle_ = fd;
  held_ = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

FileHolder::~FileHolder() {
  // Tests the descriptor and not held_, because a file that was opened but not locked has to be
  // closed too. Closing it gives up the lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Lowers the soft limit of this process for the life of the object. If either call fails, applied_
// stays false and the destructor changes nothing.
OpenFileLimit::OpenFileLimit(unsigned limit) {
  rlimit current{};
  if (::getrlimit(RLIMIT_NOFILE, &current) != 0) return;
  saved_ = current.rlim_cur;
  current.rlim_cur = limit;
  applied_ = ::setrlimit(RLIMIT_NOFILE, &current) == 0;
}

OpenFileLimit::~OpenFileLimit() {
  if (!applied_) return;
  // The limits are read anew so that the hard limit goes back as it stands and just the soft one
  // is replaced.
  rlimit current{};
  ::getrlimit(RLIMIT_NOFILE, &current);
  current.rlim_cur = static_cast<rlim_t>(saved_);
  ::setrlimit(RLIMIT_NOFILE, &current);
}

bool OpenFileLimit::supported() { return true; }

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0666) == 0; }

std::string nullDevice() { return "/dev/null"; }

std::string_view plainLineEnd() { return "\n"; }

// The device fails writes as a full disk does; an empty text tells the caller that the system has
// none.
std::string fullDevice() { return std::filesystem::exists("/dev/full") ? "/dev/full" : ""; }

// Waits until no other holder has the lock file, which also works between test programs running at
// the same time. The file stays behind afterwards; the turn ends when the destructor closes the
// descriptor.
FullDeviceTurn::FullDeviceTurn() {
  const std::string lock =
      (std::filesystem::temp_directory_path() / "torva-full-device.lock").string();
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("no lock file for the full device: " + lock);
  ::flock(fd, LOCK_EX);
  handle_ = fd;
}

FullDeviceTurn::~FullDeviceTurn() { ::close(static_cast<int>(handle_)); }

void setTimeZoneVariable(const char* value) {
  // Null removes the variable, which differs from setting it to an empty text. The tzset call
  // below makes the C library take up the change.
  if (value == nullptr) {
    ::unsetenv("TZ");
  } else {
    ::setenv("TZ", value, 1);
  }
  ::tzset();
}

void setEnvironmentVariable(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

// There is no clock date here that stands apart from TZ, and the test of the TZ variable skips
// itself on the empty result.
std::optional<CalendarDate> systemClockDate() { return std::nullopt; }

std::filesystem::path scratchBase() { return std::filesystem::temp_directory_path(); }

}  // namespace torva::test
