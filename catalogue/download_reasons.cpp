/*
 * Turns track outcomes, transfer results, tag outcomes, sizes and progress into the GBK texts
 * shown to users. track_status and status_has_file share the same strings, so a row's status text
 * can be mapped back to an outcome. track_reason and retry_reason build on transfer_reason, and
 * size_text feeds both the transfer texts and the progress texts. Each switch ends with a
 * fallback, so an enum value the switch does not list still yields a text.
 */
#include "catalogue/download_reasons.h"

#include <iterator>
#include <string>

#include "catalogue/transfer_speed.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "web/http_transfer.h"
#include "web/transfer_timeouts.h"

namespace orvendel {
namespace {

// "（重试 n 次后仍失败）" when the track was tried again.
Text retries_in_vain(int attempts) {
  // attempts counts the first try, so 3 attempts read as 2 retries.
  return attempts > 1
             ? concat_text("（重试 "_gbk, number_to_text(attempts - 1), " 次后仍失败）"_gbk)
             : Text();
}

}  // namespace

const char* track_status(TrackOutcome outcome) {
  // Any outcome that failed_to_save covers reads as a failure before the switch is consulted.
  // kFailed and kNoDocument reach the same text through the fallback.
  if (failed_to_save(outcome)) return "下载失败"_gbk;
  switch (outcome) {
    case TrackOutcome::kFailed:
    case TrackOutcome::kNoDocument:
      break;
    case TrackOutcome::kDone:
      return "已完成"_gbk;
    case TrackOutcome::kPaid:
      return "未下载，该专辑属于收费专辑"_gbk;
    case TrackOutcome::kAlreadyThere:
      return "已下载过"_gbk;
    case TrackOutcome::kWouldSave:
      return "将下载"_gbk;
  }
  return "下载失败"_gbk;
}

bool status_has_file(const Text& status) {
  // The test compares text with track_status's own strings, so changing those strings changes this
  // test too.
  return status == track_status(TrackOutcome::kDone) ||
         status == track_status(TrackOutcome::kAlreadyThere);
}

Text size_text(std::int64_t bytes) {
  if (bytes < 1024)
    return concat_text(number_to_text(static_cast<int>(bytes < 0 ? 0 : bytes)), " B");
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  // Counted in tenths of the unit, so that the decimal point does not depend
  // on the locale.
  // A size that rounds to 1024.0 of a unit is 1.0 of the next: 1048575
  // bytes read "1.0 MB", not "1024.0 KB".
  std::int64_t unit = 1024;
  std::size_t u = 0;
  const auto tenths_of = [&bytes](std::int64_t in) {
    // Computes the size in tenths of the unit, rounded half up. It splits into quotient and
    // remainder, so the result is found without multiplying the whole byte count by ten. For
    // example, 1,258,291 bytes in MB gives 1×10 + (209,715×10 + 524,288)/1,048,576 = 12, which
    // reads "1.2 MB".
    return bytes / in * 10 + (bytes % in * 10 + in / 2) / in;
  };
  // The unit grows while the value would read 1024.0 or more, and stops at TB. For example,
  // 1,048,575 bytes come to 10240 tenths of a KB, which moves the size to MB: (10,485,750 +
  // 524,288)/1,048,576 = 10 tenths, read as 1.0.
  while (u + 1 < std::size(kUnits) && tenths_of(unit) >= 10240) {
    unit *= 1024;
    ++u;
  }
  const std::int64_t tenths = tenths_of(unit);
  return concat_text(std::to_string(tenths / 10), ".", std::to_string(tenths % 10), " ", kUnits[u]);
}

Text transfer_reason(const FetchResult& reason) {
  switch (reason.outcome) {
    case FetchOutcome::kWhole:
      return {};
    case FetchOutcome::kHttpStatus:
      return concat_text("服务器返回 "_gbk, number_to_text(reason.http_status));
    case FetchOutcome::kCutOff:
      // The total is added only when the response announced a length.
      return reason.announced ? concat_text("连接中断：已收到 "_gbk, size_text(reason.received),
                                            "，共 "_gbk, size_text(*reason.announced))
                              : concat_text("连接中断：已收到 "_gbk, size_text(reason.received));
    case FetchOutcome::kStalled:
      // The stall time is read when the text is made, so the text shows the setting in force.
      return concat_text(number_to_text(transfer_timeouts().stall_seconds), " 秒没有收到数据"_gbk);
    case FetchOutcome::kCouldNotConnect:
      // Only a host with no address gets its own text; every other connect failure reads the same.
      return reason.transfer == TransferFailure::kHostNotFound ? "找不到服务器"_gbk
                                                               : "无法连接服务器"_gbk;
    case FetchOutcome::kTlsFailed:
      return "安全连接失败"_gbk;
    case FetchOutcome::kDiskFull:
      return "磁盘空间不足"_gbk;
    case FetchOutcome::kFolderNotWritable:
      return "无法写入文件夹"_gbk;
    case FetchOutcome::kWriteFailed:
      return "写入文件失败"_gbk;
    case FetchOutcome::kRefusedName:
      return "文件名无效"_gbk;
    case FetchOutcome::kRefusedAddress:
      return "音频地址无效"_gbk;
    case FetchOutcome::kTransferFailed:
      return "传输出错"_gbk;
  }
  return "传输出错"_gbk;
}

Text tag_reason(TagOutcome tag) {
  switch (tag) {
    case TagOutcome::kNotMpeg:
      return "不是 MPEG 音频，未写入标签"_gbk;
    case TagOutcome::kIncomingTagTooLarge:
      return "自带的标签过大，未写入标签"_gbk;
    case TagOutcome::kTagNotRendered:
      return "无法生成标签，未写入标签"_gbk;
    case TagOutcome::kUndecided:
    case TagOutcome::kTagged:
      break;
  }
  return {};
}

Text track_reason(const TrackEnded& track) {
  switch (track.outcome) {
    case TrackOutcome::kDone: {
      const Text retried =
          track.attempts > 1
              ? concat_text("重试 "_gbk, number_to_text(track.attempts - 1), " 次后成功"_gbk)
              : Text();
      const Text untagged = tag_reason(track.tag);
      // The "；" separator is used only when both parts are present; otherwise the plain join gives
      // whichever part exists, or "".
      if (retried.empty() || untagged.empty()) return retried + untagged;
      return concat_text(retried, "；"_gbk, untagged);
    }
    case TrackOutcome::kFailed:
      return transfer_reason(track.reason) + retries_in_vain(track.attempts);
    case TrackOutcome::kPaid:
      return "曲目信息里没有音频地址"_gbk;
    case TrackOutcome::kAlreadyThere:
      return "已下载过"_gbk;
    case TrackOutcome::kWouldSave:
      return "试运行，未下载"_gbk;
    case TrackOutcome::kNoDocument:
      // A fetch that was whole but gave no document means the page arrived but could not be read.
      // Otherwise the transfer's own reason and the retries are shown.
      return track.reason.whole()
                 ? Text("曲目信息无法读取"_gbk)
                 : concat_text("无法获取曲目信息："_gbk, transfer_reason(track.reason),
                               retries_in_vain(track.attempts));
  }
  return {};
}

Text progress_reason(std::int64_t have, std::optional<std::int64_t> length,
                     double bytes_per_second) {
  Text text = concat_text("下载中："_gbk, size_text(have));
  // With no length, the text gives neither a total nor a time left.
  if (!length) return concat_text(text, "，"_gbk, speed_text(bytes_per_second));
  return concat_text(text, " / ", size_text(*length), "，"_gbk, speed_text(bytes_per_second),
                     "，还需 "_gbk, time_left_text(seconds_left(have, length, bytes_per_second)));
}

Text retry_reason(const TrackRetrying& track) {
  // wait_seconds is the delay before the next attempt, shown after the transfer's reason.
  return concat_text(transfer_reason(track.reason), "，"_gbk, number_to_text(track.wait_seconds),
                     " 秒后重试"_gbk);
}

}  // namespace orvendel
