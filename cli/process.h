// Running another program (cargo, rustc) without a shell: the arguments
// reach it as they are, whatever they hold.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::cli {

// A program started with its standard output on a pipe, read when its
// answer is needed, so that the caller works on meanwhile. One never read
// is left to finish on its own.
class Running {
 public:
  // Starts `argv` (its first element looked up on PATH); nullopt, with errno
  // set, when it could not be started. Its standard error goes to the user,
  // as cargo's and rustc's own messages should, or nowhere when `quiet`.
  [[nodiscard]] static std::optional<Running> start(const std::vector<std::string>& argv, bool quiet = false);

  // Its exit status and all it wrote, once it has ended.
  [[nodiscard]] std::pair<int, std::string> finish();

  Running(Running&& other) noexcept : pid_(other.pid_), fd_(other.fd_), done_(std::move(other.done_)) {
    other.fd_ = -1;
  }
  Running& operator=(Running&&) = delete;
  ~Running();

 private:
  Running(long pid, int fd) : pid_(pid), fd_(fd) {}
  long pid_;     // POSIX: the child
  int fd_;       // POSIX: the read end; -1 once finished
  // Windows runs the program to its end at the start (win32.h has no
  // asynchronous form): its answer waits here.
  std::optional<std::pair<int, std::string>> done_;
};

// Runs `argv` to its end: its exit status and standard output; nullopt, with
// errno set, when it could not be started.
[[nodiscard]] std::optional<std::pair<int, std::string>> capture(const std::vector<std::string>& argv,
                                                                 bool quiet = false);

}  // namespace quillet::cli
