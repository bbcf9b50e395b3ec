#include "app/paint_pacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace orvendel {
namespace {

// QElapsedTimer's monotonic clock, and a QTimer on the pacer's thread.
class SteadyPaceClock final : public PaceClock {
 public:
  SteadyPaceClock() {
    since_made_.start();
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5% early, inside the interval.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (auto ring = std::exchange(ring_, {})) ring();
    });
  }

  std::chrono::milliseconds now() const override {
    return std::chrono::milliseconds(since_made_.elapsed());
  }

  void start(std::chrono::milliseconds delay, std::function<void()> ring) override {
    ring_ = std::move(ring);
    timer_.start(delay);
  }

 private:
  QElapsedTimer since_made_;
  QTimer timer_;
  std::function<void()> ring_;
};

}  // namespace

PaintPacer::PaintPacer(QWidget* window) : PaintPacer(window, std::make_unique<SteadyPaceClock>()) {}

PaintPacer::PaintPacer(QWidget* window, std::unique_ptr<PaceClock> clock)
    : QObject(window), window_(window), clock_(std::move(clock)) {
  window_->installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
  // Qt asks a top-level widget to paint what is dirty in it by sending it
  // QEvent::UpdateRequest.
  if (watched != window_ || event->type() != QEvent::UpdateRequest || painting_) return false;
  const std::chrono::milliseconds now = clock_->now();
  if (!painted_at_ || now - *painted_at_ >= kPaintInterval) {
    paint();
  } else if (!holding_) {
    // Qt asks no more while its request is unanswered; the paint when the
    // interval is up paints all that is dirty by then.
    holding_ = true;
    clock_->start(*painted_at_ + kPaintInterval - now, [this] {
      holding_ = false;
      paint();
    });
  }
  return true;
}

void PaintPacer::paint() {
  painting_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  painting_ = false;
  // From the paint's end: however long a paint takes, the window's thread
  // has the interval to itself before the next one.
  painted_at_ = clock_->now();
}

}  // namespace orvendel
