/*
 * Starts a program and collects its standard output and exit status. On POSIX, start returns while
 * the child runs, and finish first reads the pipe to its end and only then waits: a child blocked
 * on a full pipe would never exit. On Windows the work is done in start, and finish hands over the
 * stored answer. Call finish once at most.
 */
#include "process.h"

#if defined(_WIN32)
#include "win32.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cerrno>

namespace quillet::cli {

#if defined(_WIN32)

std::optional<Running> Running::start(const std::vector<std::string>& argv, bool quiet) {
  std::optional<std::pair<int, std::string>> done = win32::run(argv, nullptr, !quiet);
  if (!done) return std::nullopt;
  Running r(0, -1);
  r.done_ = std::move(done);
  return r;
}

std::pair<int, std::string> Running::finish() { return std::move(*done_); }

Running::~Running() = default;

#else

std::optional<Running> Running::start(const std::vector<std::string>& argv, bool quiet) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  // Programs started later must not hold this pipe open.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy that dup2 makes does not inherit close-on-exec, so the child keeps its standard
  // output while the two original ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> cargv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the read loop in finish would never see the end of the
  // output.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    // posix_spawnp returns its error instead of setting errno; it is stored after close, which may
    // change errno itself.
    errno = spawned;
    return std::nullopt;
  }
  return Running(static_cast<long>(pid), fds[0]);
}

std::pair<int, std::string> Running::finish() {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd_);
  // Tells the destructor that there is nothing left to close or reap.
  fd_ = -1;
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
  }
  // An exit status passes through as it is; death by a signal becomes 128 plus its number, as in
  // shells: signal 9 gives 137.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return {code, std::move(out)};
}

Running::~Running() {
  if (fd_ < 0) return;
  // Never read: closing the pipe ends a program still writing; one that has
  // ended is reaped, and one still running is left to the system.
  close(fd_);
  int status = 0;
  (void)waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
}

#endif

std::optional<std::pair<int, std::string>> capture(const std::vector<std::string>& argv, bool quiet) {
  std::optional<Running> running = Running::start(argv, quiet);
  if (!running) return std::nullopt;
  return running->finish();
}

}  // namespace quillet::cli
