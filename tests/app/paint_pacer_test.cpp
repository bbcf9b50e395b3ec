// The paint pacer: a window flooded with changes paints at most once an
// interval, goes on painting while the flood lasts, and ends on the last
// change; a change after a quiet spell is painted at once.
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/paint_pacer.h"
#include "tests/app/window_test_support.h"

namespace orvendel::testing {
namespace {

// A widget that shows a number and notes when it painted which.
class Canvas final : public QWidget {
 public:
  using QWidget::QWidget;

  struct Paint {
    qint64 at_ms;
    int value;
  };

  void show_value(int value) {
    value_ = value;
    update();
  }
  std::vector<Paint> paints;
  QElapsedTimer clock;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawText(rect(), QString::number(value_));
    paints.push_back({clock.elapsed(), value_});
  }

 private:
  int value_ = 0;
};

class PaintPacerTest : public ::testing::Test {
 protected:
  PaintPacerTest() {
    window_.resize(200, 100);
    canvas_->setGeometry(10, 10, 100, 50);
    new PaintPacer(&window_);
    canvas_->clock.start();
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QTest::qWait(3 * kPaintInterval.count());  // the paints of showing are over
    canvas_->paints.clear();
  }

  QWidget window_;
  Canvas* canvas_ = new Canvas(&window_);
};

TEST_F(PaintPacerTest, AFloodOfChangesPaintsOnceAnIntervalAndEndsOnTheLast) {
  QElapsedTimer flood;
  flood.start();
  int value = 0;
  while (flood.elapsed() < 20 * kPaintInterval.count()) {
    canvas_->show_value(++value);
    QCoreApplication::processEvents();  // idle after every change, as between two steps
  }
  ASSERT_TRUE(wait_until(
      [&] { return !canvas_->paints.empty() && canvas_->paints.back().value == value; }));

  const std::vector<Canvas::Paint>& paints = canvas_->paints;
  EXPECT_LT(paints.size(), static_cast<std::size_t>(value) / 4);  // thousands of changes
  EXPECT_GE(paints.size(), 4u);  // and no change waits for the flood to end
  qint64 closest = kPaintInterval.count();
  for (std::size_t i = 1; i < paints.size(); ++i) {
    closest = std::min(closest, paints[i].at_ms - paints[i - 1].at_ms);
    EXPECT_GT(paints[i].value, paints[i - 1].value) << i;
  }
  EXPECT_GE(closest, kPaintInterval.count() - 1);  // the clock counts whole milliseconds
}

TEST_F(PaintPacerTest, AChangeAfterAQuietSpellIsPaintedAtOnce) {
  for (int value : {1, 2}) {
    SCOPED_TRACE(value);
    QTest::qWait(2 * kPaintInterval.count());
    const std::size_t before = canvas_->paints.size();
    canvas_->show_value(value);
    QCoreApplication::processEvents();  // the request to paint, no timer
    ASSERT_EQ(canvas_->paints.size(), before + 1);
    EXPECT_EQ(canvas_->paints.back().value, value);
  }
}

}  // namespace
}  // namespace orvendel::testing
