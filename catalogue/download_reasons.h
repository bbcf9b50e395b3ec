#pragma once
// Why a track of a download run ended as it did, and why it is tried again,
// in the words a user reads: the window's tooltips, a command line's
// messages.

#include <cstdint>
#include <optional>

#include "catalogue/download_run.h"
#include "text/text_types.h"

namespace orvendel {

// The status a track shows once it has ended: "已完成" (kDone: fetched now),
// "已下载过" (kAlreadyThere: its whole file was there, nothing was fetched),
// "下载失败" (kFailed, and kNoDocument: a track whose document could not be
// read was not saved), "未下载，该专辑属于收费专辑" (kPaid), "将下载"
// (kWouldSave).
const char* track_status(TrackOutcome outcome);

// Whether a row showing status has its file on disk: "已完成" and "已下载过"
// (what track_status gives kDone and kAlreadyThere); every other status,
// "下载中" and "" included, has none yet.
bool status_has_file(const Text& status);

// A size as a person reads it, in units of 1024: "512 B", "1.0 KB" (1024),
// "1.2 MB" (1,258,291), "3.4 GB"; one decimal, rounded, for KB and up; a
// negative size reads "0 B".
Text size_text(std::int64_t bytes);

// Why one transfer did not deliver, from the reason's outcome: "服务器返回 404",
// "连接中断：已收到 1.2 MB，共 3.4 MB" (without "，共 ..." when no length was
// announced), "30 秒没有收到数据" (the stall time in force), "无法连接服务器",
// "找不到服务器" (a host name without an address), "安全连接失败",
// "磁盘空间不足", "无法写入文件夹", "写入文件失败", "文件名无效",
// "音频地址无效", "传输出错"; "" for kWhole.
Text transfer_reason(const FetchResult& reason);

// Why a saved file carries no tag, in a user's words: "不是 MPEG 音频，未写入标签"
// (kNotMpeg), "自带的标签过大，未写入标签" (kIncomingTagTooLarge), "无法生成标签，
// 未写入标签" (kTagNotRendered); "" for kTagged and kUndecided.
Text tag_reason(TagOutcome tag);

// Why a track ended as it did: "" for one saved at the first try, "重试 2 次后成功"
// for one saved at the third, each followed by its tag_reason when the file
// was saved untagged ("重试 2 次后成功；不是 MPEG 音频，未写入标签", or the
// tag_reason alone); for a failure its transfer_reason, followed by
// "（重试 3 次后仍失败）" when it was tried again; "曲目信息里没有音频地址" for a
// paid track; "已下载过" for one already there; "试运行，未下载" for one a dry
// run would save; for no document "曲目信息无法读取" when one arrived but is not
// one, else "无法获取曲目信息：" and its transfer_reason, with the retries as for
// a failure.
Text track_reason(const TrackEnded& track);

// How far a track's audio has come while it downloads: "下载中：1.2 MB / 3.4 MB，
// 512.0 KB/s，还需 0:05"; without a length "下载中：1.2 MB，512.0 KB/s"; at no
// speed yet (0) the time left reads "--:--".
Text progress_reason(std::int64_t have, std::optional<std::int64_t> length,
                     double bytes_per_second);

// Why a track is tried again: its transfer_reason and the wait,
// "服务器返回 503，1 秒后重试".
Text retry_reason(const TrackRetrying& track);

}  // namespace orvendel
