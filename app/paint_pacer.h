#pragma once
// Paces the painting of a window, so that rows arriving faster than a screen
// shows them cost one paint a frame, not one each.

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orvendel {

// How often a paced window paints at most: about 60 times a second.
inline constexpr std::chrono::milliseconds kPaintInterval{16};

// The time and the one-shot timer a pacer goes by. The pacer's own reads a
// monotonic clock and rings through the event loop of the thread that
// started it; a test's rings when the test moves its time on.
class PaceClock {
 public:
  virtual ~PaceClock() = default;
  // The time on a clock that never goes back; only differences between two
  // readings mean anything.
  virtual std::chrono::milliseconds now() const = 0;
  // Calls ring once, delay after now(). A start before the last one rang
  // replaces it: only the latest ring comes.
  virtual void start(std::chrono::milliseconds delay, std::function<void()> ring) = 0;
};

// Qt paints a window as soon as its event loop is idle after a change, so a
// worker that writes a page every millisecond has the window paint its lists
// a thousand times a second. The pacer holds a request to paint that comes
// within kPaintInterval of the end of the last paint and carries it out when
// the interval is up: whatever changed meanwhile is painted once, together.
// Widget state changes at once as before; only the pixels wait, never longer
// than the interval. With the last paint ending at 0 ms, changes at 3 ms and
// 9 ms are painted together at 16 ms; a change at 50 ms, after a quiet spell,
// is painted at once. A repaint() inside the interval waits like an update();
// paints that the system asks for (showing, uncovering) are not held.
class PaintPacer final : public QObject {
 public:
  // Paces window, a top-level widget, for as long as both live, by a
  // monotonic clock and a precise Qt timer.
  explicit PaintPacer(QWidget* window);
  // The same, by clock's time and timer.
  PaintPacer(QWidget* window, std::unique_ptr<PaceClock> clock);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Paints what is dirty in the window now.
  void paint();

  QWidget* window_;
  std::unique_ptr<PaceClock> clock_;
  std::optional<std::chrono::milliseconds> painted_at_;  // the end of the last paint
  bool holding_ = false;                                 // a request waits for the clock's ring
  bool painting_ = false;
};

}  // namespace orvendel
