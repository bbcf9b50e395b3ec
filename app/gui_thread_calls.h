#pragma once
// Calls from worker threads carried out on the GUI thread, each as one event
// of its event loop, with the worker waiting until its call has run.

#include <QObject>
#include <functional>
#include <memory>
#include <thread>

namespace orvendel {

// Every hand-off between a worker and the GUI thread is ordered by a
// std::mutex and a std::condition_variable, which ThreadSanitizer
// understands, so a race in a call stays visible to it. Qt's own queued calls
// order their two sides inside Qt, where it cannot see.
//
// A worker's call lives on the worker's stack and goes into a queue under
// the mutex; the worker then posts a wake-up event to this object and waits
// until its call has run. Each wake-up runs the oldest call in the queue.
// The GUI thread never waits for a worker: a wake-up is served by any event
// loop on the GUI thread, a nested one (QEventLoop::exec, QMenu::exec)
// included, as soon as the event it is handling ends.
class GuiThreadCalls final : public QObject {
 public:
  // Made on the GUI thread, whose event loop then serves the calls.
  GuiThreadCalls();
  // Releases every call still waiting, unrun: its run returns false.
  ~GuiThreadCalls() override;

  // Runs call on the GUI thread and returns once it has run: at once when
  // called there (from inside another call included), otherwise by a wake-up
  // while this thread waits. What call throws on the GUI thread for a worker
  // is thrown again in that worker; it never reaches the event loop. Returns
  // false when the call was dropped unrun because this object went away.
  bool run(const std::function<void()>& call);

 protected:
  bool event(QEvent* event) override;

 private:
  struct Call;
  struct Queue;

  const std::thread::id gui_thread_ = std::this_thread::get_id();
  // Shared with every waiting worker, which still needs the mutex when it
  // wakes after this object is gone.
  const std::shared_ptr<Queue> queue_;
};

}  // namespace orvendel
