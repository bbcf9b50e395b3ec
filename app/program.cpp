#include "app/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "text/ending_signals.h"
#include "text/file_system.h"

namespace orvendel {
namespace {

// Written by the signal handler, read by the event loop.
int signal_pipe[2] = {-1, -1};

// Only async-signal-safe work: one byte into the pipe, errno kept. A full
// pipe already holds a wake-up, so a failed write loses nothing.
extern "C" void on_ending_signal(int) {
  const int saved_errno = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

// From now on an ending signal the program heeds only wakes the pipe, so the
// signal cannot end the process before the pipe is watched: one that comes
// early waits there.
bool catch_ending_signals() {
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : ending_signals_to_heed()) sigaction(signal, &action, nullptr);
  return true;
}

// An ending signal quits the event loop on the GUI thread, so the program
// ends as when its window is closed.
void quit_on_ending_signals(QApplication& app) {
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char bytes[64];
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
}

}  // namespace

void run_program(const Text& site_base, Workers workers,
                 const std::function<void(MainWindow&)>& started) {
  const bool catching = catch_ending_signals();
  // Qt wants an argument vector; it gets the program's name only, so that no
  // option reaches it from the command line.
  static int argc = 1;
  static char name[] = "orvendel";
  static char* argv[] = {name, nullptr};
  // Never destroyed: workers may still use the window when the process ends.
  auto* app = new QApplication(argc, argv);
  if (catching) quit_on_ending_signals(*app);
  // The folder the program was started in is where albums go, for the
  // whole session.
  auto* window = new MainWindow(site_base, current_directory(), std::move(workers));
  window->show();
  if (started) started(*window);
  app->exec();
  // A download cut short by the close leaves no half-written file behind,
  // and one that starts from now on makes none.
  remove_unfinished_files();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace orvendel
