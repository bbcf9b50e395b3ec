#include "app/gui_thread_calls.h"

#include <QCoreApplication>
#include <QEvent>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace orvendel {
namespace {

// The one event a worker posts here: run the first call in the queue. No one
// else posts to this object, so the first user type is free.
constexpr QEvent::Type kWakeUp = QEvent::User;

}  // namespace

// A worker's call, on the worker's stack until the call is over.
struct GuiThreadCalls::Call {
  explicit Call(const std::function<void()>& run) : run(run) {}

  const std::function<void()>& run;
  std::exception_ptr thrown;         // what run threw on the GUI thread
  bool ran = false;                  // run returned
  bool over = false;                 // ran, threw or was dropped; set under the queue's mutex
  std::condition_variable finished;  // signalled once over is set
};

struct GuiThreadCalls::Queue {
  std::mutex mutex;
  std::deque<Call*> waiting;  // oldest first
  bool closed = false;        // the GuiThreadCalls is gone
};

GuiThreadCalls::GuiThreadCalls() : queue_(std::make_shared<Queue>()) {}

GuiThreadCalls::~GuiThreadCalls() {
  const std::lock_guard lock(queue_->mutex);
  queue_->closed = true;
  for (Call* call : queue_->waiting) {
    call->over = true;
    call->finished.notify_one();
  }
  queue_->waiting.clear();
  // QObject's destructor then drops the wake-ups still posted here.
}

bool GuiThreadCalls::run(const std::function<void()>& call) {
  if (std::this_thread::get_id() == gui_thread_) {
    call();
    return true;
  }
  Call handed(call);
  // The wake-up is made before the mutex is released and read only once the
  // GUI thread holds the mutex, so the mutex orders the two. Qt frees it.
  auto wake_up = std::make_unique<QEvent>(kWakeUp);
  const std::shared_ptr<Queue> queue = queue_;
  std::unique_lock lock(queue->mutex);
  if (queue->closed) return false;
  queue->waiting.push_back(&handed);
  // Posted under the mutex: this object cannot be gone before the post ends.
  QCoreApplication::postEvent(this, wake_up.release());
  handed.finished.wait(lock, [&handed] { return handed.over; });
  lock.unlock();
  if (handed.thrown) std::rethrow_exception(handed.thrown);
  return handed.ran;
}

bool GuiThreadCalls::event(QEvent* event) {
  // The mutex before the event: a wake-up is a worker's, and only the mutex
  // orders its making before this read.
  std::unique_lock lock(queue_->mutex);
  if (event->type() != kWakeUp) {
    lock.unlock();
    return QObject::event(event);
  }
  // One call came with each wake-up, oldest first.
  if (queue_->waiting.empty()) return true;
  Call* call = queue_->waiting.front();
  queue_->waiting.pop_front();
  lock.unlock();
  // What the call throws is the worker's: it never unwinds the event loop.
  try {
    call->run();
    call->ran = true;
  } catch (...) {
    call->thrown = std::current_exception();
  }
  lock.lock();
  call->over = true;
  // Under the mutex: the worker, and the call on its stack with it, cannot
  // go before the mutex is released.
  call->finished.notify_one();
  return true;
}

}  // namespace orvendel
