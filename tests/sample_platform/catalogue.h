#pragma once
// The sample platform's catalogue: every album and track the local stand-in
// for the audio platform serves, shared by the tests and the demo so that
// tests state their expectations from it instead of repeating literals.
//
// Every text here is UTF-8, the site's encoding; the program sees it as GBK
// only after its own conversion (utf8_to_gbk). This header holds no
// non-ASCII narrow literal, so it compiles the same under the project's GBK
// execution charset and under the UTF-8 one of the sample platform's sources.
//
// Keywords (a search matches an album when the keyword equals one of the
// album's keywords, ASCII letters in either case; result order is catalogue
// order, 20 per result page):
//
//   keyword       albums  which
//   ""            111     every album of `albums`: 6 result pages (20, 20, 20, 20, 20, 11)
//   "zzz"         0       (so does every keyword not listed here)
//   "abc"         1       /album/5001 "ABC Song 字母歌"
//   "评书"        1       /album/1001
//   "三国"        3       /album/1001, /album/1002, /album/1003
//   "英语"        20      /album/3001 .. /album/3020: exactly one page
//   "音乐"        21      /album/4001 .. /album/4021: two pages, 1 album on the second
//   "故事"        45      /album/1001, /album/2001 .. /album/2044: three pages (20, 20, 5)
//   "titles"      1       /album/1002
//   "paid"        1       /album/1003
//   "paidonly"    1       /album/1004
//   "hostile"     14      /album/6001 .. /album/6014
//   "faults"      5       /album/7001 .. /album/7005
//   "names"       1       /album/7101
//   "faithful"    1       /album/9001 "🎧声音·合集": titles beyond GBK, escaped, cased
//   "albums2000"  2,000   /album/100001 .. /album/102000: 100 full result pages
//   "albums10000" 10,000  /album/100001 .. /album/110000: 500 full result pages
//   "tracks2000"  1       /album/8001, 2,000 tracks on 20 album pages
//   "cutpage"     1       /album/8004, 100 tracks, one of them cut for good
//   "tracks1000"  1       /album/8005, 1,000 tracks on 10 album pages
//   "tracks10000" 1       /album/8010, 10,000 tracks on 100 album pages
//   "sticks"      2       /album/7102 (tracks "Intro" and "intro"), /album/7103
//                         "🎧声音·合集" (its folder was "声音·合集" before)
//
// The last seven find the albums of `bulk`, which are there to
// measure the program against big results and pages, or (the two of
// "sticks") to name files for every file system: "" does not find them,
// and a walk over `albums` leaves them out. Each holds one track
// (/album/8001, /album/8004, /album/8005, /album/8010 and the two of
// "sticks" excepted), and the whole catalogue is built in a few tens of
// milliseconds.
//
// Albums of note:
//   /album/1001  "三国演义（评书全集）", 250 tracks (album pages 1 to 3: 100, 100, 50)
//   /album/1002  "三国人物谈": track titles with characters file names may not
//                hold, HTML entities in the listing, a title of forbidden
//                characters only, two titles that sanitize to one file name,
//                a title over 255 bytes in GBK, GBK characters whose second
//                byte is 0x5C or 0x7C, a character GBK cannot hold; its JSON
//                documents escape every non-ASCII character as \uXXXX
//   /album/1003  "三国精讲（付费专辑）": one free preview, then the three paid
//                forms (empty play paths, absent members, null members)
//   /album/1004  "三国名家讲坛（会员专享）": two paid tracks and nothing else
//   /album/2001  100 tracks (one selector entry); /album/2002 101 tracks (two);
//   /album/2044  no tracks at all
//   /album/6001 .. 6007  album titles "../../x", "/tmp/x", "..", "...",
//                "上级\下级" (a backslash), "专辑:测试?*", and no "album_title";
//                one track each, "测试音轨"
//   /album/6008 .. 6014  a "/" after "€" (GBK 0x80, a one-byte character),
//                as album title / track title: "€/" / "t", "€/sub" / "z",
//                "€/.." / "t", "€/€/" / "m2", "€" / "€/x", "€/€/.." / "t",
//                "€/." / "t"
//   /album/7001  the failing deliveries in one album (in this order): whole,
//                chunked, 404, cut mid-body (continued), redirect, JSON 404, JSON
//                malformed, an item without an id, whole
//   /album/7002  a stalling track (continued), then a whole one
//   /album/7003  a big track (4 MiB high, 2 MiB normal), then a small one
//   /album/7004  five tracks titled alike: 404, cut for good, whole, 404, whole
//   /album/7005  retries: fails twice then whole, cut then continued, stalls then
//                continued, cut for good, 429 for good (Retry-After 3), 503 for good
//                (Retry-After 120), 404, a document that fails twice
//   /album/7101  "同名", "同名", "同名 (2)", "同名" (404), "同名": names that
//                collide in one folder
//   /album/8004  one album page of 100 tracks, every fourth chunked, and track
//                kCutPagePlace ("8004003") cut for good: a page where one
//                track keeps failing while the others should not wait
//
// Audio: every track serves silent MPEG audio (Audio::kMpeg) but two:
//   5001002  "Twinkle Twinkle Little Star": the frames after an ID3v2.4 tag
//            of their own (Audio::kTaggedMpeg), whose TIT2, TPE1, TCON,
//            TDRC, COMM and TXXX a saved file's tag keeps or replaces
//   7001009  "结尾音轨", the last of /album/7001: bytes that are not MPEG
//            (Audio::kNotMpeg), to be saved as they came
//
// Track ids are the album number times 1000 plus the track's 1-based place
// in the album: track 3 of /album/1001 is "1001003"; track 1500 of /album/8001
// is "8002500" (no album 8002 to 8003 exists).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvendel::sample {

inline constexpr int kAlbumsPerSearchPage = 20;
inline constexpr int kTracksPerAlbumPage = 100;
// The place in /album/8004 of its track cut for good.
inline constexpr int kCutPagePlace = 3;

// The two audio qualities: kHigh is "play_path_64", kNormal "play_path_32".
enum class Quality { kHigh, kNormal };

// Failures that a kFlaky track or document answers with before it serves.
inline constexpr int kFlakyFailures = 2;
// The seconds of the Retry-After that a kBusy track sends.
inline constexpr int kBusyRetryAfter = 3;
// The seconds of the Retry-After that a kDown track sends.
inline constexpr int kDownRetryAfter = 120;

// How a track's audio URL answers. The answers that announce a length also
// carry an ETag, and answer "Range: bytes=N-" (with an If-Range of that
// ETag, or none) with 206 and the rest of the file, whole; kCutForGood does
// neither. N at or past the end gets 416. Requests are counted from the last
// SamplePlatform::clear_requests.
enum class Delivery {
  kWhole,       // 200 with a Content-Length
  kChunked,     // 200, chunked transfer coding, no Content-Length; no ETag, Range ignored
  kMissing,     // 404 with not_found_page() as the body
  kCut,         // Content-Length of the whole audio, bytes_before_failure() bytes, then the
                // connection is closed; the rest comes whole to a Range request
  kCutForGood,  // as kCut to every request: no ETag, Range ignored
  kStall,       // Content-Length of the whole audio, bytes_before_failure() bytes, then
                // nothing until the stall limit passes or the server stops; then closed;
                // the rest comes whole to a Range request
  kRedirect,    // 302 to an absolute URL on the same server that serves the whole audio
  kFlaky,       // 503 (busy_page(), no Retry-After) to its first kFlakyFailures requests,
                // then as kWhole
  kBusy,        // 429 with Retry-After kBusyRetryAfter to every request
  kDown,        // 503 with Retry-After kDownRetryAfter to every request
};

// What a track's audio bytes are (for both qualities).
enum class Audio {
  kMpeg,        // silent MPEG-1 layer III frames (44100 Hz, mono; 64 kbit/s for kHigh, 32 for
                // kNormal), their ancillary bytes a pattern of the track and quality
  kTaggedMpeg,  // an ID3v2.4 tag of served_tag_bytes() bytes, then frames as kMpeg
  kNotMpeg,     // an empty ID3v2.3 tag header (10 bytes), then noise with no 0xFF byte: no
                // frame header anywhere
};

// What a track's JSON document says about its audio.
enum class Access {
  kFree,         // both play paths are absolute URLs
  kEmptyPaths,   // paid: "play_path_64": "" and "play_path_32": ""
  kAbsentPaths,  // paid: neither member is present
  kNullPaths,    // paid: both members are null
};

// How a track's JSON document is served.
enum class Document {
  kServed,     // 200, a JSON object
  kMissing,    // 404 with not_found_page()
  kMalformed,  // 200, a text that is not JSON (cut off in the middle of a member)
  kFlaky,      // 503 to its first kFlakyFailures requests, then served
};

struct Track {
  std::string id;            // decimal, unique; "" for the one item listed without an id
  std::string title;         // the document's "title"
  std::string listed_title;  // the title cell as the program shows it: the page's attribute
                             // value ("&amp;", "&quot;") cleaned and decoded, which gives
                             // the title back
  std::string plays;         // the play-count cell, e.g. "2.3万" or "856"
  Access access = Access::kFree;
  Delivery delivery = Delivery::kWhole;
  Document document = Document::kServed;
  bool big = false;  // audio of a few MiB instead of a few tens of KiB
  Audio audio = Audio::kMpeg;

  bool paid() const { return access != Access::kFree; }
};

struct Album {
  std::string path;         // "/album/1001": column 0 of the search list
  std::string name;         // the name cell after the program's cleanup
  std::string description;  // the description cell after the cleanup; lines joined by CR LF
  // The documents' "album_title", the download folder; nullopt: the member is absent.
  std::optional<std::string> title;
  std::string plays;                  // the play-count cell, e.g. "1.2亿"
  std::vector<std::string> keywords;  // what finds it (see the table above)
  std::vector<Track> tracks;

  // The track-count cell and the album page's count: "250".
  std::string track_count() const { return std::to_string(tracks.size()); }
  // Album pages holding tracks: 250 tracks -> 3, 100 -> 1, 0 -> 0.
  int page_count() const {
    return static_cast<int>((tracks.size() + kTracksPerAlbumPage - 1) / kTracksPerAlbumPage);
  }
  bool paid() const;
};

struct Catalogue {
  std::vector<Album> albums;
  std::vector<Album> bulk;  // the generated albums of the big keywords

  // The albums a keyword (UTF-8) finds, in result order: those of albums, then
  // those of bulk; "" finds every album of albums.
  std::vector<const Album*> search(std::string_view keyword) const;
  // The albums of one result page (1-based): page 2 of "音乐" holds /album/4021 only;
  // a page below 1 or past the end holds none.
  std::vector<const Album*> search_page(std::string_view keyword, int page) const;
  // The same page cut out of a search's albums already found.
  static std::vector<const Album*> results_page(const std::vector<const Album*>& found, int page);
  // The tracks of one album page (1-based), 100 a page; none past the end.
  static std::vector<const Track*> album_page(const Album& album, int page);
  // These look in albums and bulk alike.
  const Album* find_album(std::string_view path) const;  // nullptr when unknown
  const Track* find_track(std::string_view id) const;    // nullptr when unknown
  const Album* album_of(const Track& track) const;       // nullptr for a track not in it
};

// The one catalogue, built on first use.
const Catalogue& catalogue();

// The audio's path on the server: "/audio/1001003-64.mp3" (kHigh), "-32.mp3" (kNormal).
std::string audio_path(const Track& track, Quality quality);

// The whole audio a track's URL stands for: deterministic bytes (NULs included) that
// differ per track and per quality; for kRedirect the bytes at the end of the redirect.
// MPEG audio (see Audio) is whole frames, so that copies of it one after the other are
// MPEG audio too.
// Defined for every track, though kMissing and paid tracks never serve it.
std::string audio_bytes(const Track& track, Quality quality);

// The length in bytes of the ID3v2 tag audio_bytes() starts with: 0 for kMpeg, 10 for kNotMpeg.
std::size_t served_tag_bytes(const Track& track, Quality quality);

// How many bytes of audio_bytes() a kCut, kCutForGood or kStall track sends before it fails (a
// proper, non-empty prefix); the whole size for every other delivery.
std::size_t bytes_before_failure(const Track& track, Quality quality);

// The HTML body of every 404 answer (unknown page, document or audio).
std::string not_found_page();

// The HTML body of every 429 and 503 answer.
std::string busy_page();

}  // namespace orvendel::sample
