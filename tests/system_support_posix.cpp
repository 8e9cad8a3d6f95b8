// The tests' own calls into a POSIX system: processes, held files, scratch space.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "test_support.h"

extern char** environ;

namespace torva::test {
namespace {

// The emulator's command, its words separated by '|'.
std::vector<std::string> emulatorCommand() {
  std::vector<std::string> words;
  const std::string_view list = TORVA_SPAWN_EMULATOR;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('|', at), list.size());
    if (end > at) words.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace

bool runsUnderEmulator() { return !emulatorCommand().empty(); }

ProcessResult runProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                         unsigned openFileLimit) {
  std::vector<std::string> command = emulatorCommand();
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (std::string& arg : command) args.push_back(arg.data());
  args.push_back(nullptr);

  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // Nothing of the test's own (or of whatever runs the tests) is inherited.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // The child takes the limit over from this process at its start.
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  if (openFileLimit != 0) {
    const rlimit limit{openFileLimit, saved.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit failed");
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  if (openFileLimit != 0) ::setrlimit(RLIMIT_NOFILE, &saved);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    throw std::runtime_error("posix_spawn failed for " + command[0]);
  }

  ProcessResult result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

FileHolder::FileHolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  handle_ = fd;
  held_ = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

FileHolder::~FileHolder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

OpenFileLimit::OpenFileLimit(unsigned limit) {
  rlimit current{};
  if (::getrlimit(RLIMIT_NOFILE, &current) != 0) return;
  saved_ = current.rlim_cur;
  current.rlim_cur = limit;
  applied_ = ::setrlimit(RLIMIT_NOFILE, &current) == 0;
}

OpenFileLimit::~OpenFileLimit() {
  if (!applied_) return;
  rlimit current{};
  ::getrlimit(RLIMIT_NOFILE, &current);
  current.rlim_cur = static_cast<rlim_t>(saved_);
  ::setrlimit(RLIMIT_NOFILE, &current);
}

bool OpenFileLimit::supported() { return true; }

std::string_view plainLineEnd() { return "\n"; }

std::string fullDevice() { return std::filesystem::exists("/dev/full") ? "/dev/full" : ""; }

std::filesystem::path scratchBase() { return std::filesystem::temp_directory_path(); }

}  // namespace torva::test
