#pragma once
// Paces the painting of a window, so that rows arriving faster than a screen
// shows them cost one paint a frame, not one each.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

class QWidget;

namespace orvendel {

// How often a paced window paints at most: about 60 times a second.
inline constexpr std::chrono::milliseconds kPaintInterval{16};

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
  // Paces window, a top-level widget, for as long as both live.
  explicit PaintPacer(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Paints what is dirty in the window now.
  void paint();

  QWidget* window_;
  QElapsedTimer since_paint_;  // since the end of the last paint; invalid before the first
  QTimer held_;                // runs while a request is held
  bool painting_ = false;
};

}  // namespace orvendel
