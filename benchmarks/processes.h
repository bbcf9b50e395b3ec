#pragma once
// What the benchmarks that measure the program against other processes
// share: starting a process (curl, orvendel-cli, the sample platform) and
// waiting for it, and the median of a set of times.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orvendel::benchmarks {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts argv[0] (looked up in PATH) with stdout to out_fd when it is not -1,
// in the folder `directory` when it is not empty and with its output (stdout
// and stderr) thrown away when `quiet`; -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& argv, int out_fd = -1,
                   const fs::path& directory = {}, bool quiet = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd != -1) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (quiet) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
  }
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Runs argv to its end (in `directory`, output thrown away when `quiet`);
// true when it exited with 0.
inline bool run(const std::vector<std::string>& argv, const fs::path& directory = {},
                bool quiet = false) {
  const pid_t pid = spawn(argv, -1, directory, quiet);
  int status = 0;
  return pid != -1 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The sample platform in a process of its own, so that the CPU time it takes
// to serve counts for neither client.
class SamplePlatformProcess {
 public:
  // port 0: any free one.
  explicit SamplePlatformProcess(int distance_ms, int port = 0) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = spawn({ORVENDEL_SAMPLE_PLATFORM, "--port", std::to_string(port), "--distance",
                  std::to_string(distance_ms)},
                 out[1]);
    close(out[1]);
    // It prints its base URL once it serves.
    for (char c; read(out[0], &c, 1) == 1 && c != '\n';) base_ += c;
    close(out[0]);
    if (pid_ == -1 || base_.rfind("http://", 0) != 0) {
      if (pid_ != -1) {  // started, but does not serve: no destructor will end it
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
      }
      throw std::runtime_error("the sample platform did not start");
    }
  }
  ~SamplePlatformProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& base() const { return base_; }
  // The port it serves on: "http://127.0.0.1:8080" -> 8080.
  int port() const { return std::stoi(base_.substr(base_.rfind(':') + 1)); }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

}  // namespace orvendel::benchmarks
