#include "cli/update.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/album_library.h"
#include "catalogue/download_run.h"
#include "catalogue/name_template.h"
#include "catalogue/page_readers.h"
#include "catalogue/paging.h"
#include "catalogue/site_addresses.h"
#include "catalogue/site_pages.h"
#include "catalogue/transfer_places.h"
#include "cli/download_report.h"
#include "cli/output_lines.h"
#include "text/folder_lock.h"
#include "web/code_pages.h"

namespace orvendel::cli {
namespace {

// A stream that several threads write lines into: each thread writes into
// a LineForwarder of its own, which hands whole lines on under one lock,
// so that no line is broken by another's.
class SharedLines {
 public:
  explicit SharedLines(std::ostream& target) : target_(target) {}
  void write(const std::string& lines) {
    std::lock_guard lock(mutex_);
    target_ << lines;
    target_.flush();
  }

 private:
  std::ostream& target_;
  std::mutex mutex_;
};

class LineForwarder : public std::streambuf {
 public:
  explicit LineForwarder(SharedLines& shared) : shared_(shared) {}
  ~LineForwarder() override {
    if (!pending_.empty()) shared_.write(pending_ + "\n");
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      pending_ += static_cast<char>(c);
      if (c == '\n') hand_on();
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    hand_on();
    return n;
  }
  // A flush hands on the whole lines; a line's start waits for its end.
  int sync() override {
    hand_on();
    return 0;
  }

 private:
  void hand_on() {
    const std::size_t end = pending_.rfind('\n');
    if (end == std::string::npos) return;
    shared_.write(pending_.substr(0, end + 1));
    pending_.erase(0, end + 1);
  }

  SharedLines& shared_;
  std::string pending_;
};

// The console of one thread of the update: its lines go to the shared
// stdout and stderr whole.
struct ThreadConsole {
  ThreadConsole(SharedLines& shared_out, SharedLines& shared_err, const Console& shared)
      : out_lines(shared_out),
        err_lines(shared_err),
        out(&out_lines),
        err(&err_lines),
        console{out, err, shared.terminal, shared.columns} {}
  LineForwarder out_lines;
  LineForwarder err_lines;
  std::ostream out;
  std::ostream err;
  Console console;
};

std::string last_name(const Text& folder) {
  return gbk_to_utf8(folder.substr(folder.rfind('/') + 1));
}

// One album of a folder as its pages left it: done already (nothing new,
// gone, not read), or with the tracks to fetch.
struct AlbumWork {
  AlbumUpdate update;
  // The run that fetches its new tracks; no tracks when there is none.
  DownloadPlan plan = {};
  std::vector<TrackSummary> summaries = {};  // by the plan's rows
  AudioQuality quality = AudioQuality::kHigh;
};

// A folder whose albums' pages were read.
struct FolderWork {
  std::vector<AlbumWork> albums;
};

// The update in two stages: readers read the album pages of up to
// kAlbumsAtOnce folders at once and hand each folder on; runners download
// what the folders lack, a folder's albums in turn (each run holds the
// folder's lock), as many folders at once as keep the shared transfer
// places busy. The places, not the runners, bound what the site is asked
// at once.
class Update {
 public:
  Update(const Arguments& arguments, Console& console, std::stop_token stop)
      : arguments_(arguments),
        console_(console),
        stop_(std::move(stop)),
        site_base_(utf8_to_gbk(arguments.site_base)),
        places_(std::make_shared<TransferPlaces>(arguments.jobs)),
        out_(console.out),
        err_(console.err) {}

  int run(const std::vector<Text>& folders) {
    folders_ = folders;
    const std::size_t readers = std::min<std::size_t>(kAlbumsAtOnce, folders_.size());
    // A folder's run takes a document place and then an audio place: twice
    // the places keep both kinds busy when every folder has one new track.
    const std::size_t runners =
        std::min<std::size_t>(2 * static_cast<std::size_t>(arguments_.jobs), folders_.size());
    {
      std::vector<std::jthread> threads;
      readers_left_ = readers;
      for (std::size_t i = 0; i < readers; ++i) threads.emplace_back([this] { read_folders(); });
      for (std::size_t i = 0; i < runners; ++i) threads.emplace_back([this] { run_folders(); });
    }
    if (stop_.stop_requested()) {
      tell(console_, "stopped: transfers given up, unfinished files removed");
      return kExitSomeFailed;
    }
    const bool dry_run = arguments_.dry_run;
    if (arguments_.json) {
      console_.out << json_line(update_closing_record(albums_));
    } else {
      std::ostream& stream = console_.terminal ? console_.out : console_.err;
      stream << update_closing_text(albums_, dry_run) << "\n";
      stream.flush();
    }
    console_.out.flush();
    return code_;
  }

 private:
  // A reader: reads the next folder's albums until none is left, handing
  // each folder with something to fetch to the runners, and telling the
  // others' lines at once.
  void read_folders() {
    ThreadConsole here(out_, err_, console_);
    for (;;) {
      const std::size_t i = next_folder_++;
      if (i >= folders_.size() || stop_.stop_requested()) break;
      FolderWork work = read_folder(folders_[i], here.console);
      const bool to_fetch = std::any_of(work.albums.begin(), work.albums.end(),
                                        [](const AlbumWork& a) { return !a.plan.tracks.empty(); });
      if (!to_fetch) {
        for (AlbumWork& album : work.albums) finish(album.update, here.console);
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        to_run_.push_back(std::move(work));
      }
      for_work_.notify_one();
    }
    {
      std::lock_guard lock(mutex_);
      --readers_left_;
    }
    for_work_.notify_all();
  }

  // A runner: brings up the folders the readers hand on, until they are
  // done and none is left.
  void run_folders() {
    ThreadConsole here(out_, err_, console_);
    for (;;) {
      FolderWork work;
      {
        std::unique_lock lock(mutex_);
        if (!for_work_.wait(lock, stop_, [&] { return !to_run_.empty() || readers_left_ == 0; }))
          return;
        if (to_run_.empty()) return;
        work = std::move(to_run_.front());
        to_run_.pop_front();
      }
      for (AlbumWork& album : work.albums) {
        if (stop_.stop_requested()) return;
        if (!album.plan.tracks.empty()) run_album(album, here.console);
        if (stop_.stop_requested()) return;
        finish(album.update, here.console);
      }
    }
  }

  // The album's line, and its count in the closing line and the exit code.
  void finish(AlbumUpdate& done, Console& console) {
    if (stop_.stop_requested()) return;
    if (arguments_.json) {
      console.out << json_line(album_update_record(done));
    } else {
      console.out << album_update_text(done) << "\n";
    }
    console.out.flush();
    int code = kExitDone;
    if (done.state == AlbumUpdate::State::kUnreadable) code = kExitSiteUnreadable;
    if (done.state == AlbumUpdate::State::kGone || done.state == AlbumUpdate::State::kNotDone ||
        done.failed > 0)
      code = kExitSomeFailed;
    std::lock_guard lock(mutex_);
    // kExitSiteUnreadable outranks kExitSomeFailed, which outranks kExitDone.
    const auto rank = [](int c) { return c == kExitSiteUnreadable ? 2 : c == kExitSomeFailed; };
    if (rank(code) > rank(code_)) code_ = code;
    albums_.push_back(std::move(done));
  }

  FolderWork read_folder(const Text& folder, Console& console) {
    FolderWork work;
    FolderAlbums albums = albums_of_folder(folder, site_base_);
    const std::string name = last_name(folder);
    for (const AlbumAddress& other : albums.other_sites) {
      tell(console, name + ": " + gbk_to_utf8(album_url(other)) +
                        " is an album of another site than " + arguments_.site_base +
                        ": passed over");
    }
    if (albums.rebuilt) {
      if (albums.albums.empty()) {
        tell(console, name + ": its index is damaged and no file tells its album: passed over");
        return work;
      }
      tell(console, name + ": the index was damaged and is made anew from the files' tags: " +
                        "deleted episodes are forgotten");
      if (!arguments_.dry_run && !write_rebuilt(folder, albums, console)) return work;
    }
    for (const IndexedAlbum& album : albums.albums) {
      if (stop_.stop_requested()) break;
      const std::string shown =
          albums.albums.size() > 1 ? name + " " + gbk_to_utf8(album.address.path) : name;
      work.albums.push_back(read_album(folder, album, shown, console));
    }
    return work;
  }

  // The index made anew from the files' tags, written under the folder's
  // lock (the folder's own albums of other sites kept out: no file of
  // theirs can tell them). false when a stop ended the wait.
  bool write_rebuilt(const Text& folder, const FolderAlbums& albums, Console& console) {
    const FolderLock lock = FolderLock::wait(
        folder, stop_, [&] { tell(console, "waiting for another run in " + last_name(folder)); });
    if (lock.state() == FolderLockState::kStopped) return false;
    // Another run may have made it whole meanwhile.
    if (read_album_index(folder).state != AlbumIndexState::kDamaged) return true;
    AlbumIndex index;
    index.albums = albums.albums;
    write_album_index(folder, index);
    return true;
  }

  // The album's pages read, and what its folder lacks made a plan.
  AlbumWork read_album(const Text& folder, const IndexedAlbum& album, const std::string& shown,
                       Console& console) {
    AlbumWork work{.update = {.name = shown,
                              .path = gbk_to_utf8(album.address.path),
                              .folder = gbk_to_utf8(folder),
                              .dry_run = arguments_.dry_run}};
    AlbumUpdate& done = work.update;
    const Text pattern = arguments_.name_given ? utf8_to_gbk(arguments_.name)
                         : album.names.empty() ? Text("{title}")
                                               : album.names;
    const NameTemplateReading names = read_name_template(pattern);
    if (!names.name_template) {
      tell(console,
           shown + ": the name template " + gbk_to_utf8(pattern) + ": " + gbk_to_utf8(names.error));
      done.state = AlbumUpdate::State::kNotDone;
      return work;
    }
    work.quality = arguments_.quality_given ? arguments_.quality : album.quality;

    // Every page of the album.
    const Text& path = album.address.path;
    const SitePage page =
        fetch_page_telling(console, album_page_url(site_base_, path, 1), stop_, path);
    if (!page.arrived()) {
      const bool gone =
          page.fetch.outcome == FetchOutcome::kHttpStatus && page.fetch.http_status == 404;
      done.state = gone ? AlbumUpdate::State::kGone : AlbumUpdate::State::kUnreadable;
      return work;
    }
    const AlbumPage first = read_album_page(page.text);
    std::vector<TrackSummary> listed;
    std::vector<int> places;
    const ListingEnd end = read_album_pages(
        first, FirstPage::kListed, {},
        [&](int n) {
          return fetch_page_telling(console, album_page_url(site_base_, path, n), stop_);
        },
        [&](int n, const AlbumPage& album_page) {
          int on_page = 0;
          for (const TrackSummary& track : album_page.tracks) {
            listed.push_back(track);
            places.push_back(album_place(n, ++on_page));
          }
          return true;
        },
        FailedPage::kStop);
    if (end.why == ListingEnd::Why::kFailedPage) {
      done.state = AlbumUpdate::State::kUnreadable;
      return work;
    }

    std::vector<Text> ids;
    ids.reserve(listed.size());
    for (const TrackSummary& track : listed) ids.push_back(track.id);
    const std::vector<std::size_t> fresh = tracks_never_held(ids, album);
    std::set<Text> held_listed;
    for (const Text& id : ids)
      if (album.held.contains(id)) held_listed.insert(id);
    done.already_there = static_cast<int>(held_listed.size());
    if (fresh.empty()) return work;

    work.plan = {.tracks = {},
                 .site_base = site_base_,
                 .working_directory = folder,
                 .album_track_count = first.track_count,
                 .names = *names.name_template,
                 .dry_run = arguments_.dry_run,
                 .tracks_at_once = arguments_.jobs,
                 .album_path = path,
                 .album_folder = folder,
                 .shared_places = places_};
    for (const std::size_t i : fresh) {
      work.plan.tracks.push_back(
          {static_cast<int>(work.summaries.size()), listed[i].id, places[i]});
      work.summaries.push_back(listed[i]);
    }
    return work;
  }

  // Downloads what the album's folder lacks, each track told as download
  // tells it, and counts what became of them.
  void run_album(AlbumWork& work, Console& console) {
    DownloadReport report(console.out, console.err,
                          arguments_.json ? OutputMode::kJson : OutputMode::kPlain, console.columns,
                          work.summaries);
    const DownloadEvents events = report.events(work.quality);
    run_downloads(work.plan, events, stop_);
    const RunTotals totals = report.totals();
    AlbumUpdate& done = work.update;
    done.already_there += totals.already_there;
    done.failed = totals.failed;
    done.paid = totals.paid;
    done.fresh = arguments_.dry_run
                     ? totals.ended - totals.already_there - totals.failed - totals.paid
                     : totals.saved;
  }

  const Arguments& arguments_;
  Console& console_;
  const std::stop_token stop_;
  const Text site_base_;
  const std::shared_ptr<TransferPlaces> places_;
  SharedLines out_;
  SharedLines err_;
  std::vector<Text> folders_;
  std::atomic<std::size_t> next_folder_ = 0;
  std::mutex mutex_;
  std::condition_variable_any for_work_;  // the runners, for a folder or the readers' end
  std::deque<FolderWork> to_run_;
  std::size_t readers_left_ = 0;
  std::vector<AlbumUpdate> albums_;
  int code_ = kExitDone;
};

}  // namespace

int update(const Arguments& arguments, Console& console, std::stop_token stop) {
  if (arguments.name_given) {
    const NameTemplateReading names = read_name_template(utf8_to_gbk(arguments.name));
    if (!names.name_template) {
      tell(console, "--name " + arguments.name + ": " + gbk_to_utf8(names.error));
      return kExitUsage;
    }
  }
  // Every FOLDER is looked at before anything is fetched: one that is not
  // there stops the update at once, and nothing is made.
  const std::vector<std::string> typed =
      arguments.folders.empty() ? std::vector<std::string>{""} : arguments.folders;
  std::vector<Text> album_folders;
  std::set<Text> seen;
  for (const std::string& argument : typed) {
    const std::optional<Text> root =
        absolute_folder(argument.empty() ? "." : argument, "update: " + argument, console);
    if (!root) return kExitUsage;
    const AlbumFolders found = find_album_folders(*root);
    const std::string shown = argument.empty() ? "the current directory" : argument;
    if (found.error != 0) {
      tell(console, "update: " + shown + ": " + std::strerror(found.error));
      return kExitUsage;
    }
    if (found.folders.empty()) {
      tell(console, "update: no album folder in " + shown +
                        " (a folder a download made holds .orvendel-album)");
    }
    for (const Text& folder : found.folders)
      if (seen.insert(folder).second) album_folders.push_back(folder);
  }
  Update run(arguments, console, std::move(stop));
  return run.run(album_folders);
}

}  // namespace orvendel::cli
