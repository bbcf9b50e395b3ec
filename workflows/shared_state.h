#pragma once
// The state the event handlers hand to the workers, and what keeps workers
// of one kind apart.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "text/text_types.h"

namespace orvendel {

// A job of one kind of worker. Only the latest job started in its series is
// current; an earlier one is superseded and must stop and write nothing more.
class Job {
 public:
  Job() = default;
  Job(const std::atomic<std::uint64_t>* latest, std::uint64_t number)
      : latest_(latest), number_(number) {}
  // A default-constructed job is never superseded.
  bool current() const {
    return latest_ == nullptr || latest_->load(std::memory_order_relaxed) == number_;
  }

 private:
  const std::atomic<std::uint64_t>* latest_ = nullptr;
  std::uint64_t number_ = 0;
};

// Hands out jobs; starting one supersedes every earlier one of the series.
class JobSeries {
 public:
  Job start() {
    const std::uint64_t n = latest_.fetch_add(1, std::memory_order_relaxed) + 1;
    return Job(&latest_, n);
  }
  // The job started last, which stays current until the next start: for a
  // worker whose writes belong to what that job made.
  Job latest() const { return Job(&latest_, latest_.load(std::memory_order_relaxed)); }

 private:
  std::atomic<std::uint64_t> latest_{0};
};

// What the listing shown in the track list knows of each of its rows beyond
// the cells, row for row: kept beside the list, never in a column of it.
// The listing adds a row's entry in the step that appends the row, and the
// handlers clear both together, so entry i always speaks of row i.
struct ListedTrack {
  // The track's place in its album, from 1 (album_place: track 3 of page 2
  // is 103).
  int place = 0;
  // The file the download put the track in (a path), "" while there is none.
  Text file;

  friend bool operator==(const ListedTrack&, const ListedTrack&) = default;
};

// The entries of the rows listed, safe from any thread.
class TrackListing {
 public:
  void clear() {
    std::lock_guard lock(mutex_);
    rows_.clear();
    album_track_count_ = 0;
    album_path_.clear();
  }
  // The path of the album the rows were listed from: "/album/1001"; ""
  // while none is listed.
  void set_album_path(const Text& path) {
    std::lock_guard lock(mutex_);
    album_path_ = path;
  }
  Text album_path() const {
    std::lock_guard lock(mutex_);
    return album_path_;
  }
  // The album's track count as its listed page states it; 0 while unknown.
  void set_album_track_count(int count) {
    std::lock_guard lock(mutex_);
    album_track_count_ = count;
  }
  int album_track_count() const {
    std::lock_guard lock(mutex_);
    return album_track_count_;
  }
  void add(ListedTrack track) {
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(track));
  }
  // Row row's entry; nullopt for a row the listing did not add (-1 included).
  std::optional<ListedTrack> row(int row) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)];
  }
  // Does nothing for a row the listing did not add.
  void set_file(int row, const Text& file) {
    std::lock_guard lock(mutex_);
    if (row >= 0 && row < static_cast<int>(rows_.size()))
      rows_[static_cast<std::size_t>(row)].file = file;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ListedTrack> rows_;
  int album_track_count_ = 0;
  Text album_path_;
};

// A text the handlers write and the workers read, safe from any thread.
class SharedText {
 public:
  Text get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void set(Text text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  Text text_;
};

// The stop of the download run under way: renewed as a run begins, asked
// for by the window (停止下载). Safe from any thread.
class DownloadStop {
 public:
  // A fresh stop for the run that begins, whose token it returns.
  std::stop_token renew() {
    std::lock_guard lock(mutex_);
    source_ = std::stop_source();
    return source_.get_token();
  }
  // Stops the run under way, if any.
  void request() {
    std::lock_guard lock(mutex_);
    source_.request_stop();
  }

 private:
  std::mutex mutex_;
  std::stop_source source_;
};

// One per window. current_page and first_load are written by the handlers
// and read by the listing; download_row is written by the download and read
// by no worker. Relaxed atomics, since each is a single value that orders
// nothing else.
struct SharedState {
  std::atomic<std::int32_t> current_page{0};
  std::atomic<bool> first_load{false};
  // The row of the track list whose audio started last; 0 before any did.
  std::atomic<std::int32_t> download_row{0};

  JobSeries searches;  // a new search supersedes the one running
  // A new album click or page choice supersedes the listing running, and a
  // download's count of the list it replaces.
  JobSeries listings;
  std::atomic<bool> download_running{false};  // a second Download press starts nothing

  TrackListing listed_tracks;  // beside the track list, row for row
  // The path of the album the track list shows: taken from the album list's
  // selected row by the click (or Enter) that listed it, and kept for the
  // page choices that follow, wherever the selection has moved since; ""
  // after a click on the empty area.
  SharedText listed_album;
  DownloadStop download_stop;
  // 文件名加序号: a download names its files "{n} {title}" (read as it begins).
  std::atomic<bool> numbered_names{false};
};

}  // namespace orvendel
