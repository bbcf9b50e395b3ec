#pragma once
// The lines the commands print on stdout: each is a record of named fields,
// printed as text (the values joined by tabs) or as one JSON object. The
// core's values are GBK; every text here is UTF-8, converted at this edge.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "catalogue/download_run.h"
#include "catalogue/page_readers.h"

namespace orvendel::cli {

struct Field {
  using Value = std::variant<std::string, std::int64_t>;
  std::string name;  // the JSON member
  Value value;
  bool in_text = true;  // false: printed in the JSON object only
};
using Record = std::vector<Field>;

// The values of the fields in_text, joined by one tab each, with "\n" after.
// A CR LF, a CR, an LF or a tab inside a value becomes one space, so that a
// line stays one line and its columns stay apart:
//   {"1", "a\r\nb", 7} -> "1\ta b\t7\n".
std::string text_line(const Record& record);

// Every field as one JSON object on one line, members in record order, with
// "\n" after: {"number": 1, "name": "a\nb"} -> "{\"number\":1,\"name\":\"a\\nb\"}\n".
// Invalid UTF-8 is written as U+FFFD.
std::string json_line(const Record& record);

// An album of a search, number counted from 1 over every result page:
// number, name, description, plays (text as the page has it, "392.9万"),
// tracks, path. The track count is a number when the page writes it in
// decimal digits alone ("250" -> 250, a JSON number), else the text as the
// page has it.
Record album_record(int number, const AlbumSummary& album);

// The search's last line: "45 albums"; "1 album"; when the site announced
// another total, " (50 announced)" after. JSON: {"albums": 45, "total": 50}.
std::string albums_count_text(int listed, int announced);
Record albums_count_record(int listed, int announced);

// A track of an album page: id, name, plays; in JSON the album page too.
Record track_record(const TrackSummary& track, int page);

// The tracks command's last line: "250 tracks on 3 pages"; "1 track on 1
// page". JSON: {"tracks": 250, "pages": 3}.
std::string album_size_text(int tracks, int pages);
Record album_size_record(int tracks, int pages);

// A track of a download that ended: status, id, name and the file it was
// saved as ("" when none). In JSON also "outcome" ("done", "failed", "paid",
// "no_document"), "reason" (track_reason) and "attempts". The status is the
// window's (track_status): a track without a document reads "下载失败".
Record finished_record(const TrackSummary& track, const TrackEnded& ended);

// What an update did with one album, or, summed, with all of them.
struct AlbumUpdate {
  enum class State {
    kRead,        // its pages were read and its new tracks taken up
    kGone,        // the site answers 404 for it
    kUnreadable,  // its pages could not be had (why: told on stderr)
    kNotDone,     // it could not be taken up (why: told on stderr)
  };
  std::string name;    // its folder's name (UTF-8): "连载评书·三国"
  std::string path;    // on the site: "/album/1001"
  std::string folder;  // the folder's path (UTF-8)
  State state = State::kRead;
  bool dry_run = false;
  int fresh = 0;          // saved now (a dry run: would be fetched)
  int already_there = 0;  // listed tracks the folder holds or has held
  int failed = 0;         // new tracks not saved
  int paid = 0;           // new tracks that are paid
};

// The album's line:
//   "连载评书·三国: 3 new, 247 already there, 0 failed" (", 2 paid" after
//   when paid); a dry run "三国: 3 to fetch, 247 already there";
//   "三国: gone from the site (/album/1001)"; "三国: not read"; "三国: not
//   updated".
std::string album_update_text(const AlbumUpdate& album);
// In JSON: {"album": name, "path", "folder", "outcome" ("updated",
// "would_update", "gone", "unreadable", "not_updated"), "new",
// "already_there", "failed", "paid"}, for json_line; as text the line is
// album_update_text's.
Record album_update_record(const AlbumUpdate& album);

// The update's last line, over albums:
//   "3 albums: 5 new, 494 already there, 0 failed" then "; 1 gone" and
//   "; 1 not read" as they apply ("1 album: ..."; a dry run "5 to fetch").
//   JSON: {"albums": 3, "new": 5, "already_there": 494, "failed": 0,
//   "paid": 0, "gone": 1, "unreadable": 1, "not_updated": 0}.
std::string update_closing_text(const std::vector<AlbumUpdate>& albums, bool dry_run);
Record update_closing_record(const std::vector<AlbumUpdate>& albums);

}  // namespace orvendel::cli
