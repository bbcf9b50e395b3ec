// Which ending signals the program heeds: all but those it was started
// ignoring.
#include "text/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <iterator>
#include <vector>

namespace orvendel {
namespace {

// A handler with C linkage that is neither SIG_DFL nor SIG_IGN, for rows where a signal already
// has a handler of its own.
extern "C" void do_nothing(int) {}

// The actions of the ending signals as they were, put back when it goes.
class EndingSignalActions {
 public:
  // Passing nullptr as the new action only reads each current action into saved_.
  EndingSignalActions() {
    for (int i = 0; i < kCount; ++i) sigaction(kEndingSignals[i], nullptr, &saved_[i]);
  }
  // Puts every saved action back, so no row's settings reach the next row or later tests.
  ~EndingSignalActions() {
    for (int i = 0; i < kCount; ++i) sigaction(kEndingSignals[i], &saved_[i], nullptr);
  }
  EndingSignalActions(const EndingSignalActions&) = delete;
  EndingSignalActions& operator=(const EndingSignalActions&) = delete;

  // Installs handler with an empty mask and no flags; the return value is not checked.
  static void set(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }

 private:
  static constexpr int kCount = static_cast<int>(std::size(kEndingSignals));
  struct sigaction saved_[kCount] {};
};

TEST(EndingSignalsTest, ThoseStartedIgnoringStayIgnored) {
  struct Row {
    const char* start;
    void (*term)(int), (*interrupt)(int), (*hangup)(int);
    std::vector<int> heeded;
  };
  const Row rows[] = {
      {"all at their default", SIG_DFL, SIG_DFL, SIG_DFL, {SIGTERM, SIGINT, SIGHUP}},
      {"under nohup", SIG_DFL, SIG_DFL, SIG_IGN, {SIGTERM, SIGINT}},
      {"a background job", SIG_DFL, SIG_IGN, SIG_DFL, {SIGTERM, SIGHUP}},
      {"all ignored", SIG_IGN, SIG_IGN, SIG_IGN, {}},
      {"a handler of its own", do_nothing, SIG_IGN, do_nothing, {SIGTERM, SIGHUP}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    // Declared once per loop pass, so its destructor restores the actions at the end of each row.
    const EndingSignalActions restored;
    EndingSignalActions::set(SIGTERM, row.term);
    EndingSignalActions::set(SIGINT, row.interrupt);
    EndingSignalActions::set(SIGHUP, row.hangup);
    EXPECT_EQ(ending_signals_to_heed(), row.heeded);
  }
}

}  // namespace
}  // namespace orvendel
