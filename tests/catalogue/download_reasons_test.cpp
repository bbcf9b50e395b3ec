/*
 * Table-driven checks of the download engine's text helpers: size_text formats byte counts,
 * track_status gives the fixed status of each TrackOutcome, track_reason explains how a TrackEnded
 * came about, and retry_reason explains a coming retry. The stall rows show that track_reason
 * reads the stall seconds from the second value of the TransferTimeouts in force when it is
 * called, so those timeouts are set first and changed midway.
 */
#include "catalogue/download_reasons.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/scoped_settings.h"
#include "text/gbk_literal.h"
#include "web/transfer_timeouts.h"

namespace orvendel {

using testing::TransferTimeoutsSet;
namespace {

// Units step by 1024 with one decimal, rounded half up, and negatives read as 0 B. At 1048525
// bytes the value is 1023.95 KB, which rounds to 1024.0 and so moves up to 1.0 MB. TB is the
// largest unit: 2^62 bytes is 2^22 TB, shown as 4194304.0 TB.
TEST(DownloadReasons, Sizes) {
  const struct {
    std::int64_t bytes;
    Text want;
  } rows[] = {
      {-1, "0 B"},
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1075, "1.0 KB"},
      {1076, "1.1 KB"},  // 1.05 KB rounds up
      {1048063, "1023.5 KB"},
      {1048524, "1023.9 KB"},
      {1048525, "1.0 MB"},  // 1023.95 KB rounds up into the next unit
      {1048576, "1.0 MB"},
      {1258291, "1.2 MB"},
      {3565158, "3.4 MB"},
      {std::int64_t{5} << 30, "5.0 GB"},
      {std::int64_t{3} << 40, "3.0 TB"},
      {std::int64_t{1} << 62, "4194304.0 TB"},
  };
  // Streaming the byte count names the failing row.
  for (const auto& r : rows) EXPECT_EQ(size_text(r.bytes), r.want) << r.bytes;
}

// kNoDocument shares kFailed's status text; only track_reason tells the two apart.
TEST(DownloadReasons, StatusOfEachOutcome) {
  EXPECT_STREQ(track_status(TrackOutcome::kDone), "已完成"_gbk);
  EXPECT_STREQ(track_status(TrackOutcome::kFailed), "下载失败"_gbk);
  EXPECT_STREQ(track_status(TrackOutcome::kPaid), "未下载，该专辑属于收费专辑"_gbk);
  EXPECT_STREQ(track_status(TrackOutcome::kNoDocument), "下载失败"_gbk);
}

// The retry count shown is attempts minus one, so 3 attempts gives 2 retries and 4 attempts gives
// 3. An empty reason means nothing to add: a first-try success, or kTagged or kUndecided tags.
// kNoDocument rows prefix the fetch reason with a "could not get track info" part.
TEST(DownloadReasons, WhyEachTrackEndedAsItDid) {
  // The setting is held in an optional so that the 30-second one can end before the 2-second one
  // begins, instead of the two overlapping.
  std::optional<TransferTimeoutsSet> timeouts;
  timeouts.emplace(TransferTimeouts{15, 30});
  // The tag defaults to kUndecided, which adds no text.
  const auto ended = [](TrackOutcome outcome, FetchResult reason, int attempts,
                        TagOutcome tag = TagOutcome::kUndecided) {
    TrackEnded e;
    e.outcome = outcome;
    e.reason = reason;
    e.attempts = attempts;
    e.tag = tag;
    return e;
  };
  using O = FetchOutcome;
  using T = TrackOutcome;
  const struct {
    TrackEnded track;
    Text want;
  } rows[] = {
      {ended(T::kDone, {}, 1), ""},
      {ended(T::kDone, {}, 3), "重试 2 次后成功"_gbk},
      {ended(T::kDone, {}, 1, TagOutcome::kTagged), ""},
      {ended(T::kDone, {}, 1, TagOutcome::kNotMpeg), "不是 MPEG 音频，未写入标签"_gbk},
      {ended(T::kDone, {}, 2, TagOutcome::kNotMpeg),
       "重试 1 次后成功；不是 MPEG 音频，未写入标签"_gbk},
      {ended(T::kDone, {}, 1, TagOutcome::kIncomingTagTooLarge), "自带的标签过大，未写入标签"_gbk},
      {ended(T::kDone, {}, 1, TagOutcome::kTagNotRendered), "无法生成标签，未写入标签"_gbk},
      {ended(T::kFailed, {.outcome = O::kHttpStatus, .http_status = 404}, 1), "服务器返回 404"_gbk},
      {ended(T::kFailed, {.outcome = O::kHttpStatus, .http_status = 503}, 4),
       "服务器返回 503（重试 3 次后仍失败）"_gbk},
      {ended(T::kFailed, {.outcome = O::kCutOff, .received = 1258291, .announced = 3565158}, 1),
       "连接中断：已收到 1.2 MB，共 3.4 MB"_gbk},
      {ended(T::kFailed, {.outcome = O::kCutOff, .received = 700}, 2),
       "连接中断：已收到 700 B（重试 1 次后仍失败）"_gbk},
      {ended(T::kFailed, {.outcome = O::kStalled}, 1), "30 秒没有收到数据"_gbk},
      {ended(T::kFailed,
             {.outcome = O::kCouldNotConnect, .transfer = TransferFailure::kConnectionRefused}, 1),
       "无法连接服务器"_gbk},
      {ended(T::kFailed,
             {.outcome = O::kCouldNotConnect, .transfer = TransferFailure::kHostNotFound}, 1),
       "找不到服务器"_gbk},
      {ended(T::kFailed, {.outcome = O::kTlsFailed}, 1), "安全连接失败"_gbk},
      {ended(T::kFailed, {.outcome = O::kDiskFull}, 1), "磁盘空间不足"_gbk},
      {ended(T::kFailed, {.outcome = O::kFolderNotWritable}, 0), "无法写入文件夹"_gbk},
      {ended(T::kFailed, {.outcome = O::kWriteFailed}, 1), "写入文件失败"_gbk},
      {ended(T::kFailed, {.outcome = O::kRefusedName}, 1), "文件名无效"_gbk},
      {ended(T::kFailed, {.outcome = O::kRefusedAddress}, 1), "音频地址无效"_gbk},
      {ended(T::kFailed, {.outcome = O::kTransferFailed}, 1), "传输出错"_gbk},
      {ended(T::kPaid, {}, 1), "曲目信息里没有音频地址"_gbk},
      {ended(T::kNoDocument, {}, 1), "曲目信息无法读取"_gbk},
      {ended(T::kNoDocument, {.outcome = O::kHttpStatus, .http_status = 404}, 1),
       "无法获取曲目信息：服务器返回 404"_gbk},
      {ended(T::kNoDocument, {.outcome = O::kCouldNotConnect}, 4),
       "无法获取曲目信息：无法连接服务器（重试 3 次后仍失败）"_gbk},
  };
  for (const auto& r : rows) EXPECT_EQ(track_reason(r.track), r.want);
  timeouts.reset();
  // Same stall row, new timeouts: the text follows the 2 now in force.
  timeouts.emplace(TransferTimeouts{15, 2});
  EXPECT_EQ(track_reason(ended(T::kFailed, {.outcome = O::kStalled}, 1)), "2 秒没有收到数据"_gbk);
  timeouts.reset();

  // A retry reason joins the fetch reason with the wait before the next attempt.
  TrackRetrying retrying;
  retrying.reason = {.outcome = O::kHttpStatus, .http_status = 503};
  retrying.wait_seconds = 4;
  EXPECT_EQ(retry_reason(retrying), "服务器返回 503，4 秒后重试"_gbk);
}

}  // namespace
}  // namespace orvendel
