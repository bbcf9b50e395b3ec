/*
 * Starts the program under test with posix_spawn, with stdout on a pipe or a pseudo-terminal and
 * stderr on a pipe. It polls both until each is closed, collecting them into Ran, and then reaps
 * the child. While polling it may send one signal once a caller's predicate turns true, and it
 * reports stderr growth to a callback. A child still running after kLongestRun is killed. The
 * child's environment loses the test's XDG_CONFIG_HOME and proxy variables, gains the caller's,
 * and gets a fresh XDG_CONFIG_HOME.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace orvendel::cli::testing {
namespace {

constexpr auto kLongestRun = std::chrono::seconds(60);

// Reads what there is; false at the end of the stream.
bool drain(int fd, std::string& into) {
  // Each wake-up of poll reads at most this much; the rest waits for the next poll.
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  // EINTR counts as not ended, so the read is retried after the next poll; any other error, EIO
  // included, closes the stream.
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

Ran run_cli(const std::vector<std::string>& arguments, const RunOptions& options) {
  int out[2], err[2];
  // openpty puts the master in out[0] and the slave in out[1], matching a pipe's read and write
  // ends.
  if (options.terminal) {
    if (::openpty(&out[0], &out[1], nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("pty");
  } else if (::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // stdin is /dev/null, so the child never reads the test's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  // The signals as a shell leaves them for a program it starts.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored dispositions and the signal mask survive exec, so without resetting them a test runner
  // that ignores SIGINT would pass that on to the child.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> words{ORVENDEL_CLI};
  // posix_spawn does not search PATH, so nohup is named by its full path and becomes argv[0].
  if (options.under_nohup) words.insert(words.begin(), "/usr/bin/nohup");
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view v(*variable);
    // The test's own XDG_CONFIG_HOME is dropped because one is always appended below.
    bool passed_on = !v.starts_with("XDG_CONFIG_HOME=");
    for (const std::string_view proxy :
         {"http_proxy=", "https_proxy=", "all_proxy=", "no_proxy=", "HTTP_PROXY=", "HTTPS_PROXY=",
          "ALL_PROXY=", "NO_PROXY="}) {
      if (v.starts_with(proxy)) passed_on = false;
    }
    if (passed_on) variables.push_back(*variable);
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  variables.push_back(
      "XDG_CONFIG_HOME=" +
      (options.config_home.empty() ? options.directory : options.config_home).string());
  std::vector<char*> environment;
  for (std::string& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) throw std::runtime_error("spawn");

  Ran ran;
  bool signalled = false;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ran.hung = true;
      break;
    }
    if (!signalled && options.send_signal_when && options.send_signal_when()) {
      ::kill(pid, options.signal);
      signalled = true;
    }
    // The 10 ms timeout keeps the deadline and the signal predicate checked even when the child
    // writes nothing; a timeout or an error just loops.
    if (::poll(fds, 2, 10) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // A pseudo-terminal whose other side has closed reads EIO: its end.
      const std::size_t had = ran.err.size();
      if (!drain(fds[i].fd, i == 0 ? ran.out : ran.err)) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
      // on_stderr gets the whole stderr collected so far, and only after a read that added to it.
      if (i == 1 && ran.err.size() != had && options.on_stderr) options.on_stderr(ran.err);
    }
  }
  // After a hang the loop breaks with descriptors still open; they are closed here.
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reports 128 plus its number, so SIGKILL gives 137.
  ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

}  // namespace orvendel::cli::testing
