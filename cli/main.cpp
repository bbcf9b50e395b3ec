// orvendel-cli: the platform's albums searched, listed and downloaded from
// a command line, on the same core as the window. See --help.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "text/file_system.h"

#ifndef ORVENDEL_SITE_BASE
#error "ORVENDEL_SITE_BASE must name the built-in site base"
#endif

namespace {

int terminal_columns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvendel::cli;
  // Before any other thread starts, so that every thread holds the signals back.
  StopOnSignals signals;
  // A reader that went away (`| head`) costs the output, not the downloads.
  std::signal(SIGPIPE, SIG_IGN);

  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value == nullptr ? "" : value);
  };
  const ParsedCommandLine parsed =
      parse_command_line(argc, argv, ORVENDEL_SITE_BASE,
                         default_config_file(variable("XDG_CONFIG_HOME"), variable("HOME")));
  std::cout << parsed.out;
  std::cerr << parsed.err;
  if (!parsed.arguments) return parsed.exit_code;

  Console console{.out = std::cout,
                  .err = std::cerr,
                  .terminal = ::isatty(STDOUT_FILENO) == 1,
                  .columns = terminal_columns()};
  const int code = run_command(*parsed.arguments, console, signals.token());
  std::cout.flush();
  if (const int signal = signals.signal(); signal != 0) {
    orvendel::remove_unfinished_files();
    return kExitSignalBase + signal;
  }
  return code;
}
