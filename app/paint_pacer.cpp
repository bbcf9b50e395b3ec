#include "app/paint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace orvendel {

PaintPacer::PaintPacer(QWidget* window) : QObject(window), window_(window) {
  held_.setSingleShot(true);
  // A coarse timer may fire up to 5% early, inside the interval.
  held_.setTimerType(Qt::PreciseTimer);
  connect(&held_, &QTimer::timeout, this, [this] { paint(); });
  window_->installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
  // Qt asks a top-level widget to paint what is dirty in it by sending it
  // QEvent::UpdateRequest.
  if (watched != window_ || event->type() != QEvent::UpdateRequest || painting_) return false;
  const qint64 interval = kPaintInterval.count();
  if (!since_paint_.isValid() || since_paint_.elapsed() >= interval) {
    paint();
  } else if (!held_.isActive()) {
    // Qt asks no more while its request is unanswered; the paint when the
    // interval is up paints all that is dirty by then.
    held_.start(static_cast<int>(interval - since_paint_.elapsed()));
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
  since_paint_.start();
}

}  // namespace orvendel
