/*
 * Builds the stdout lines of the search, tracks and update commands. Each builder turns a core
 * value into a Record of named fields and converts GBK text to UTF-8 on the way; text_line or
 * json_line then prints that same record. The text form keeps only the fields marked in_text and
 * flattens line breaks, so page, outcome, reason and attempts reach JSON output alone. Update
 * results are summed by one helper that both the closing text and the closing record call.
 */
#include "cli/output_lines.h"

#include <optional>

#include "catalogue/download_reasons.h"
#include "web/code_pages.h"

namespace orvendel::cli {
namespace {

std::string utf8(const Text& gbk) { return gbk_to_utf8(gbk); }

std::string one_line(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // A CR directly followed by LF is taken as one pair, so "a\r\nb" gives one space rather than
    // two; a lone CR or LF still becomes a space.
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    out += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
  }
  return out;
}

const char* outcome_name(TrackOutcome outcome) {
  switch (outcome) {
    case TrackOutcome::kDone:
      return "done";
    case TrackOutcome::kFailed:
      return "failed";
    case TrackOutcome::kPaid:
      return "paid";
    case TrackOutcome::kNoDocument:
      return "no_document";
    case TrackOutcome::kAlreadyThere:
      return "already_there";
    case TrackOutcome::kWouldSave:
      return "would_save";
  }
  // Reached only for a value outside the listed enumerators, which then reads as failed.
  return "failed";
}

// text as a number when it is one: 1 to 18 decimal digits, nothing else
// ("250" -> 250; "392.9万", "", " 5", "+5" -> nullopt).
std::optional<std::int64_t> whole_number(const Text& text) {
  // At most eighteen digits keep number * 10 + digit within int64, so the loop needs no overflow
  // check; a nineteen-digit count stays text.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

std::string text_line(const Record& record) {
  std::string line;
  bool first = true;
  for (const Field& field : record) {
    if (!field.in_text) continue;
    if (!first) line += '\t';
    first = false;
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      line += one_line(*text);
    } else {
      line += std::to_string(std::get<std::int64_t>(field.value));
    }
  }
  return line + "\n";
}

Record album_record(int number, const AlbumSummary& album) {
  // A count the page writes with anything besides decimal digits stays text, so the JSON type of
  // the tracks member is a number for some albums and a string for others.
  const std::optional<std::int64_t> track_count = whole_number(album.tracks);
  return {{"number", number},
          {"name", utf8(album.name)},
          {"description", utf8(album.description)},
          {"plays", utf8(album.plays)},
          {"tracks", track_count ? Field::Value(*track_count) : Field::Value(utf8(album.tracks))},
          {"path", utf8(album.path)}};
}

std::string albums_count_text(int listed, int announced) {
  std::string text = std::to_string(listed) + (listed == 1 ? " album" : " albums");
  // The announced total is added only when it differs from the number actually listed: (45, 45) ->
  // "45 albums".
  if (announced != listed) text += " (" + std::to_string(announced) + " announced)";
  return text + "\n";
}

Record albums_count_record(int listed, int announced) {
  return {{"albums", listed}, {"total", announced}};
}

Record track_record(const TrackSummary& track, int page) {
  return {{"id", utf8(track.id)},
          {"name", utf8(track.name)},
          {"plays", utf8(track.plays)},
          {"page", page, false}};
}

std::string album_size_text(int tracks, int pages) {
  return std::to_string(tracks) + (tracks == 1 ? " track" : " tracks") + " on " +
         std::to_string(pages) + (pages == 1 ? " page" : " pages") + "\n";
}

Record album_size_record(int tracks, int pages) { return {{"tracks", tracks}, {"pages", pages}}; }

Record finished_record(const TrackSummary& track, const TrackEnded& ended) {
  // The status text and the reason come from the core in GBK and are converted like the other core
  // texts; outcome, reason and attempts are left out of the text line.
  return {{"status", utf8(track_status(ended.outcome))},
          {"id", utf8(track.id)},
          {"name", utf8(track.name)},
          {"file", utf8(ended.file)},
          {"outcome", outcome_name(ended.outcome), false},
          {"reason", utf8(track_reason(ended)), false},
          {"attempts", ended.attempts, false}};
}

namespace {

const char* update_outcome(const AlbumUpdate& album) {
  switch (album.state) {
    case AlbumUpdate::State::kRead:
      // A read album becomes would_update in a dry run; the other states ignore dry_run.
      return album.dry_run ? "would_update" : "updated";
    case AlbumUpdate::State::kGone:
      return "gone";
    case AlbumUpdate::State::kUnreadable:
      return "unreadable";
    case AlbumUpdate::State::kNotDone:
      return "not_updated";
  }
  return "not_updated";
}

struct UpdateSums {
  int fresh = 0, already_there = 0, failed = 0, paid = 0, gone = 0, unreadable = 0, not_done = 0;
};

UpdateSums sums_of(const std::vector<AlbumUpdate>& albums) {
  UpdateSums sums;
  for (const AlbumUpdate& album : albums) {
    sums.fresh += album.fresh;
    sums.already_there += album.already_there;
    sums.failed += album.failed;
    sums.paid += album.paid;
    // A matching state adds 1 (bool to int), so gone, unreadable and not_done count albums, while
    // fresh, already_there, failed and paid count tracks.
    sums.gone += album.state == AlbumUpdate::State::kGone;
    sums.unreadable += album.state == AlbumUpdate::State::kUnreadable;
    sums.not_done += album.state == AlbumUpdate::State::kNotDone;
  }
  return sums;
}

// A dry run fetched nothing, so it shows no failed count; paid appears only when above zero:
// (false, 3, 247, 0, 0) -> "3 new, 247 already there, 0 failed".
std::string counts_text(bool dry_run, int fresh, int already_there, int failed, int paid) {
  std::string text = std::to_string(fresh) + (dry_run ? " to fetch, " : " new, ") +
                     std::to_string(already_there) + " already there";
  if (!dry_run) text += ", " + std::to_string(failed) + " failed";
  if (paid > 0) text += ", " + std::to_string(paid) + " paid";
  return text;
}

}  // namespace

std::string album_update_text(const AlbumUpdate& album) {
  // The name is already UTF-8 here, so it is only flattened onto one line, not converted.
  const std::string name = one_line(album.name) + ": ";
  switch (album.state) {
    case AlbumUpdate::State::kRead:
      return name +
             counts_text(album.dry_run, album.fresh, album.already_there, album.failed, album.paid);
    case AlbumUpdate::State::kGone:
      return name + "gone from the site (" + one_line(album.path) + ")";
    case AlbumUpdate::State::kUnreadable:
      return name + "not read";
    case AlbumUpdate::State::kNotDone:
      return name + "not updated";
  }
  return name;
}

Record album_update_record(const AlbumUpdate& album) {
  const auto number = [](int n) { return Field::Value(std::int64_t{n}); };
  // Unlike the text line, the record carries every count for every state, and name, path and
  // folder go in as they are, already UTF-8.
  return {{"album", album.name},
          {"path", album.path},
          {"folder", album.folder},
          {"outcome", update_outcome(album)},
          {"new", number(album.fresh)},
          {"already_there", number(album.already_there)},
          {"failed", number(album.failed)},
          {"paid", number(album.paid)}};
}

std::string update_closing_text(const std::vector<AlbumUpdate>& albums, bool dry_run) {
  const UpdateSums sums = sums_of(albums);
  // albums.size() counts every album whatever its state, so gone and unread albums are in the
  // leading total as well.
  std::string text = std::to_string(albums.size()) +
                     (albums.size() == 1 ? " album: " : " albums: ") +
                     counts_text(dry_run, sums.fresh, sums.already_there, sums.failed, sums.paid);
  // Each of the other states is appended only when at least one album had it.
  if (sums.gone > 0) text += "; " + std::to_string(sums.gone) + " gone";
  if (sums.unreadable > 0) text += "; " + std::to_string(sums.unreadable) + " not read";
  if (sums.not_done > 0) text += "; " + std::to_string(sums.not_done) + " not updated";
  return text;
}

Record update_closing_record(const std::vector<AlbumUpdate>& albums) {
  const UpdateSums sums = sums_of(albums);
  const auto number = [](int n) { return Field::Value(std::int64_t{n}); };
  // Unlike the closing text, the record always carries every sum, zeros included, so a JSON reader
  // sees the same members each time.
  return {{"albums", number(static_cast<int>(albums.size()))},
          {"new", number(sums.fresh)},
          {"already_there", number(sums.already_there)},
          {"failed", number(sums.failed)},
          {"paid", number(sums.paid)},
          {"gone", number(sums.gone)},
          {"unreadable", number(sums.unreadable)},
          {"not_updated", number(sums.not_done)}};
}

}  // namespace orvendel::cli
