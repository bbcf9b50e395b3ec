#pragma once
// Reading what the platform serves into plain values: a search result page,
// an album page and a track's JSON document. The workflows write these
// values into the window; nothing here touches a control or the network.
//
// Pages are GBK text (the site's UTF-8 after utf8_to_gbk). Each value is
// cut out between fixed markers, which stand in page_readers.cpp alone:
// - a field is the text between the first left marker and the first right
//   marker after it, ASCII letters matching in either case (text_between);
//   a field whose markers are missing, or whose right marker follows at
//   once, is "";
// - a list is the page's list block, cut as a field is; its items run from
//   each item marker to the next end marker, both matched case-sensitively,
//   with edge blanks (spaces and the full-width space) trimmed, and an empty
//   item is skipped (extract_all_between). A page without the block lists
//   nothing, whatever items stand elsewhere in it; an item lacking a
//   field's markers is still listed, with that field "";
// - a field marked "cleaned" below is passed through clean_fragment (blank
//   lines out, edge spaces off, highlight tags out) and then has its HTML
//   character references decoded (decode_html_references: "&amp;" -> "&",
//   "&#x4E2D;" -> "中", "&foo;" stays); the others stand as the page has
//   them, blanks and references included. The references are decoded after
//   the cut and the cleanup, so a marker, blank or tag written as one is
//   text: the title attribute "a&quot;&gt;b" reads a">b whole, and
//   "&#32;&lt;span class=&quot;c09&quot;&gt;x" reads " <span class="c09">x".
// A count is the number the text between its markers begins with
// (text_to_int): "250" -> 250, "1,234" -> 1, "" or "abc" -> 0.

#include <optional>
#include <vector>

#include "json/json_member_reader.h"
#include "text/text_types.h"

namespace orvendel {

// One album of a search result page: a row of the album list.
struct AlbumSummary {
  Text path;         // the album page's path on the site, "/album/1001"
  Text name;         // cleaned
  Text description;  // cleaned; lines stay joined by CR LF
  Text plays;        // the play-count text, "1.2亿"
  Text tracks;       // the track-count text, "250"

  friend bool operator==(const AlbumSummary&, const AlbumSummary&) = default;
};

struct SearchPage {
  int total = 0;                     // the albums matching, as the page announces them (a count)
  std::vector<AlbumSummary> albums;  // the albums of this page, in page order

  friend bool operator==(const SearchPage&, const SearchPage&) = default;
};

// One track of an album page: a row of the track list.
struct TrackSummary {
  Text id;     // the track id, "1001003"; "" for an item without one
  Text name;   // the title, cleaned
  Text plays;  // the play-count text, cleaned: "2.3万"

  friend bool operator==(const TrackSummary&, const TrackSummary&) = default;
};

struct AlbumPage {
  int track_count = 0;               // the tracks of the whole album (a count)
  std::vector<TrackSummary> tracks;  // the tracks of this page, in page order

  friend bool operator==(const AlbumPage&, const AlbumPage&) = default;
};

// What the download needs of a track's JSON document: its top-level
// members, each as JsonObject::get_member_text reads it without the JSON
// switch: a string as its characters, a number as its decimal text
// (12345 -> "12345"), null or absent as "". A paid track's play paths are
// "", null or absent: both read "".
struct TrackDocument {
  Text title;         // "title"
  Text album_title;   // "album_title"
  Text play_path_64;  // "play_path_64": the high-quality audio URL
  Text play_path_32;  // "play_path_32": the normal-quality audio URL

  friend bool operator==(const TrackDocument&, const TrackDocument&) = default;
};

// The total and the albums of a search result page (page 1 or any later
// one; every page announces the total). A page that is none, such as an
// error page or the empty body of a failed fetch, reads {0, {}}.
SearchPage read_search_page(const Text& page);

// The track count and the tracks of one page of an album. A page that is
// none reads {0, {}}.
AlbumPage read_album_page(const Text& page);

// Reads track documents one after another with one engine (JsonMemberReader):
// a download worker keeps one for all the documents it reads.
class TrackDocumentReader {
 public:
  TrackDocumentReader();

  // The document (GBK JSON text). nullopt when the text is not JSON (an
  // HTML error page, a truncated body, "{title: 1}"), or is "null" or "",
  // or when no engine can be made: there is nothing to read. Any other
  // JSON reads, members missing as "": "{\"title\": 5}" -> {"5", "", "", ""},
  // "[1]" -> {"", "", "", ""}.
  std::optional<TrackDocument> read(const Text& document);

 private:
  JsonMemberReader members_;
};

}  // namespace orvendel
