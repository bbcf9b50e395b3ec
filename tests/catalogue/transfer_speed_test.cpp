// Speeds and times left as a person reads them, and a transfer's speed
// from its reports, on an injected clock.
#include "catalogue/transfer_speed.h"

#include <gtest/gtest.h>

namespace orvendel {
namespace {

TEST(TransferSpeed, SpeedsAndTimesLeft) {
  const struct {
    double speed;
    std::string want;
  } speeds[] = {{0, "0 B/s"},       {-5, "0 B/s"},         {512.4, "512 B/s"},
                {1536, "1.5 KB/s"}, {1258291, "1.2 MB/s"}, {1e30, "8185452.3 TB/s"}};
  for (const auto& r : speeds) EXPECT_EQ(speed_text(r.speed), r.want) << r.speed;

  const struct {
    std::optional<double> seconds;
    std::string want;
  } times[] = {{0, "0:00"},     {0.2, "0:01"},          {42, "0:42"},         {61.4, "1:02"},
               {3599, "59:59"}, {3723, "1:02:03"},      {359999, "99:59:59"}, {360000, "--:--"},
               {-1, "--:--"},   {std::nullopt, "--:--"}};
  for (const auto& r : times) EXPECT_EQ(time_left_text(r.seconds), r.want);
}

TEST(TransferSpeed, SpeedOverTheLastSeconds) {
  using namespace std::chrono_literals;
  const SpeedMeter::Clock::time_point t0{};
  SpeedMeter meter;
  EXPECT_EQ(meter.bytes_per_second(), 0);
  meter.add(0, t0);
  meter.add(100, t0 + 50ms);
  EXPECT_EQ(meter.bytes_per_second(), 0);  // too short a time to tell
  meter.add(1000, t0 + 1s);
  EXPECT_DOUBLE_EQ(meter.bytes_per_second(), 1000);
  // Slower now: the old reports drop out of the window.
  meter.add(1100, t0 + 5s);
  meter.add(1200, t0 + 6s);
  EXPECT_DOUBLE_EQ(meter.bytes_per_second(), 100);
  // The file came anew: the count starts over.
  meter.add(10, t0 + 7s);
  EXPECT_EQ(meter.bytes_per_second(), 0);
  meter.add(510, t0 + 8s);
  EXPECT_DOUBLE_EQ(meter.bytes_per_second(), 500);
}

}  // namespace
}  // namespace orvendel
