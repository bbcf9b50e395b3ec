// The paint pacer, on a clock that the test moves: a request to paint within
// the interval after a paint waits for the interval's end, together with
// every change made meanwhile; one after a quiet spell is painted at once; a
// flood of changes paints once an interval while it lasts and ends on the
// last change.
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "app/paint_pacer.h"
#include "tests/app/window_test_support.h"

namespace orvendel::testing {
namespace {

using std::chrono::milliseconds;

// A clock whose time moves only when the test moves it; its timer rings as
// the time passes the moment it was started for.
class TestClock final : public PaceClock {
 public:
  milliseconds now() const override { return now_; }
  void start(milliseconds delay, std::function<void()> ring) override {
    due_ = now_ + delay;
    ring_ = std::move(ring);
  }

  // Moves the time on to at, ringing the timer at its moment on the way.
  void move_to(milliseconds at) {
    while (ring_ && due_ <= at) {
      now_ = due_;
      std::exchange(ring_, {})();
    }
    now_ = std::max(now_, at);  // a paint on the way may have taken time
  }

 private:
  milliseconds now_{-1000};  // the tests begin at 0, after a paint
  milliseconds due_{0};
  std::function<void()> ring_;
};

struct Paint {
  int at_ms;
  int value;
  friend bool operator==(const Paint&, const Paint&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Paint& paint) {
    return out << paint.value << " at " << paint.at_ms << " ms";
  }
};

// A widget that shows a number and notes when it painted which; each paint
// takes paint_time on the clock.
class Canvas final : public QWidget {
 public:
  Canvas(QWidget* parent, TestClock& clock) : QWidget(parent), clock_(clock) {}

  int value() const { return value_; }
  void set_value(int value) { value_ = value; }

  std::vector<Paint> paints;
  milliseconds paint_time{0};

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawText(rect(), QString::number(value_));
    paints.push_back({static_cast<int>(clock_.now().count()), value_});
    clock_.move_to(clock_.now() + paint_time);
  }

 private:
  TestClock& clock_;
  int value_ = 0;
};

// A shown window whose last paint ended at 0 ms on the test's clock.
class PacedWindow {
 public:
  PacedWindow() {
    window.resize(200, 100);
    canvas->setGeometry(10, 10, 100, 50);
    new PaintPacer(&window, std::unique_ptr<PaceClock>(clock));
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Whatever the showing left held is painted, long before 0 ms.
    move_to(-500);
    clock->move_to(milliseconds(0));
    canvas->update();
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas->paints.empty());
    EXPECT_EQ(canvas->paints.back().at_ms, 0);
    canvas->paints.clear();
  }
  PacedWindow(const PacedWindow&) = delete;
  PacedWindow& operator=(const PacedWindow&) = delete;

  // Moves the clock on to at_ms, and then lets the window handle what waits.
  void move_to(int at_ms) {
    clock->move_to(milliseconds(at_ms));
    QCoreApplication::processEvents();
  }

  TestClock* clock = new TestClock;  // owned by the pacer
  QWidget window;
  Canvas* canvas = new Canvas(&window, *clock);
};

TEST(PaintPacerTest, APaintWithinTheIntervalWaitsForItsEnd) {
  enum class Ask { kUpdate, kRepaint };
  struct Change {
    int at_ms;
    Ask ask = Ask::kUpdate;
  };
  struct Row {
    const char* rule;
    std::vector<Change> changes;  // each shows the next number, from 1
    std::vector<Paint> paints;
    int paint_ms = 0;  // how long each paint takes
  };
  const auto every_ms = [](int from, int to) {
    std::vector<Change> changes;
    for (int at = from; at <= to; ++at) changes.push_back({at});
    return changes;
  };
  const Row rows[] = {
      {"changes at 3 and 9 ms are painted together at 16 ms", {{3}, {9}}, {{16, 2}}},
      {"a change after a quiet spell is painted at once", {{50}}, {{50, 1}}},
      {"a change as the interval ends is painted at once", {{16}}, {{16, 1}}},
      {"a change just before the interval ends waits for it", {{15}}, {{16, 1}}},
      {"a repaint() inside the interval waits like an update()", {{5, Ask::kRepaint}}, {{16, 1}}},
      {"a repaint() after a quiet spell is painted at once", {{40, Ask::kRepaint}}, {{40, 1}}},
      {"an update() and a repaint() are painted together", {{3}, {7, Ask::kRepaint}}, {{16, 2}}},
      {"two quiet spells, two paints at once", {{20}, {60}}, {{20, 1}, {60, 2}}},
      {"a flood paints once an interval while it lasts and ends on the last change",
       every_ms(1, 40),
       {{16, 15}, {32, 31}, {48, 40}}},
      {"the interval counts from the end of a paint", {{3}, {25}}, {{16, 1}, {37, 2}}, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    PacedWindow paced;
    Canvas& canvas = *paced.canvas;
    canvas.paint_time = milliseconds(row.paint_ms);
    for (const Change& change : row.changes) {
      paced.move_to(change.at_ms);
      canvas.set_value(canvas.value() + 1);
      if (change.ask == Ask::kUpdate) {
        canvas.update();
      } else {
        canvas.repaint();
      }
      QCoreApplication::processEvents();
    }
    paced.move_to(1000);
    EXPECT_EQ(canvas.paints, row.paints);
  }
}

TEST(PaintPacerTest, APaintTheSystemAsksForIsNotHeld) {
  PacedWindow paced;
  paced.move_to(5);
  paced.canvas->set_value(1);
  paced.window.hide();
  paced.window.show();
  // The clock stands at 5 ms: a paint held for the interval would never come.
  ASSERT_TRUE(wait_until([&] { return !paced.canvas->paints.empty(); }));
  EXPECT_EQ(paced.canvas->paints.front(), (Paint{5, 1}));
}

}  // namespace
}  // namespace orvendel::testing
