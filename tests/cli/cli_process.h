#pragma once
// orvendel-cli run as a process of its own, as a user or a script runs it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvendel::cli::testing {

struct Ran {
  int exit_code = -1;  // the process's, or 128 + the signal that ended it
  std::string out;
  std::string err;
  bool hung = false;  // killed after the time allowed (a hang guard, not a speed goal)
};

struct RunOptions {
  std::filesystem::path directory;  // its working directory
  // Its stdout a terminal (a pseudo-terminal) instead of a pipe.
  bool terminal = false;
  // Asked every few milliseconds while it runs; once it is true the process
  // gets signal, once.
  std::function<bool()> send_signal_when = {};
  int signal = 0;
  // Called with all it has written on stderr so far, each time more comes,
  // on the thread that runs it (before send_signal_when is asked again).
  std::function<void(const std::string&)> on_stderr = {};
  // Started by nohup, which leaves SIGHUP ignored.
  bool under_nohup = false;
  // Its XDG_CONFIG_HOME, where it looks for orvendel/orvendel-cli.conf; by
  // default its working directory, so that no config file of the user's
  // running the tests is read.
  std::filesystem::path config_home = {};
  // Variables it gets besides ("http_proxy=http://127.0.0.1:9"). The proxy
  // variables of the environment the tests run in are not passed on.
  std::vector<std::string> environment = {};
};

// Runs the program built as ORVENDEL_CLI with arguments and waits for its end.
Ran run_cli(const std::vector<std::string>& arguments, const RunOptions& options);

}  // namespace orvendel::cli::testing
