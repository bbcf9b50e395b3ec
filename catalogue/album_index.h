#pragma once
// The index an album folder keeps of itself, ".orvendel-album": which
// album (or albums) of which site the folder holds, at which quality and by
// which name template its files were saved, and every track it has held
// whole. It lives with the files, so that a folder copied or moved keeps
// what it knows, and an episode the listener deleted is known to have been
// there. A plain value with its file format; the download run reads,
// merges and writes it under the folder's lock (text/folder_lock.h).
//
// The file, UTF-8, one line each, LF at each line's end (CRs before it
// are read as part of the line end, so a file saved by a Windows editor
// still reads):
//
//   orvendel-album 1
//   album /album/1001
//   site http://www.orvendel.com
//   quality high
//   names {n} {title}
//   track 1001001
//   track 1001002
//   album /album/1002
//   site http://www.orvendel.com
//   quality normal
//   track 1002001
//
// The first line names the format and its version: "orvendel-album N", N a
// decimal number of 1 or more. A later version only adds lines, so any N
// reads; a change that older versions could not read takes another first
// word. Each "album PATH" begins an album's block; its "site" and "quality"
// ("high" or "normal") must follow before the next block, "names" (the
// name template's pattern) may ("" when absent: not known, the caller's
// default applies), each once; every "track ID" adds an id to the block's
// held set. An empty line is passed over.
//
// A value is everything after the keyword's single space, up to the line
// end, with "\\" for a backslash, "\n" for a line feed and "\r" for a
// carriage return, so that any text makes the round trip: a name template
// "a\b" is written "names a\\b". A line of another keyword (from a newer
// version) is kept as it stands and written back after the known lines of
// its block (or after the first line, when it comes before any block), so
// that an older version rewriting the index loses nothing a newer one put
// in it.
//
// Damaged (parse gives nullopt; the caller rebuilds from the tags): a
// first line other than the above, bytes that are not UTF-8, a NUL byte, a
// known line outside a block or twice in one, a block without site or
// quality, a quality other than "high"/"normal", an empty path, site or id,
// a backslash before anything but "\", "n" or "r", a block of the same
// site and path as an earlier one, a file over kLargestAlbumIndex bytes. An
// empty file (what a crash may leave of a new file) is damaged too.

#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "catalogue/album_on_disk.h"
#include "catalogue/download_run.h"
#include "text/text_types.h"

namespace orvendel {

// The index's name in its album folder.
inline constexpr const char* kAlbumIndexName = ".orvendel-album";
// The largest index read, in bytes: 16 MiB is ample for 100,000 tracks of
// ids 20 characters long; a larger file is taken for damaged and never
// held in memory.
inline constexpr std::size_t kLargestAlbumIndex = std::size_t{16} << 20;

// An album's address on its site: the site base and the album's path, as
// the search page gives it. Two albums are the same when both are equal.
struct AlbumAddress {
  Text site_base;  // "http://www.orvendel.com"
  Text path;       // "/album/1001"

  friend auto operator<=>(const AlbumAddress&, const AlbumAddress&) = default;
};

// The album's whole address, site base and path, as its files' WOAS frame
// records it (TrackTag::album_address, once in UTF-8):
//   {"http://h.t", "/album/1001"} -> "http://h.t/album/1001"
Text album_url(const AlbumAddress& address);

// The way back, for the site a run talks to: the album of url when url is
// site_base followed by a path of more than "/"; nullopt for any other
// site, so that a file can never send a run to a host it was not pointed
// at. Compared byte for byte (the WOAS of a path beyond ASCII reads back
// percent-encoded, and so matches only an address given so):
//   ("http://h.t/album/1001", "http://h.t") -> {"http://h.t", "/album/1001"}
//   ("http://h.t.evil/album/1", "http://h.t") -> nullopt
//   ("http://g.t/album/1", "http://h.t"), ("http://h.t/", "http://h.t"),
//   ("http://h.t", "http://h.t"), ("/album/1", "") -> nullopt
std::optional<AlbumAddress> album_on_site(const Text& url, const Text& site_base);

// One album of the folder.
struct IndexedAlbum {
  AlbumAddress address;
  AudioQuality quality = AudioQuality::kHigh;
  Text names = {};            // the name template's pattern: "{n} {title}"; "" not known
  std::set<Text> held = {};   // every track id the folder has held whole
  TextList other_lines = {};  // lines of a newer version, as they stood (GBK)

  friend bool operator==(const IndexedAlbum&, const IndexedAlbum&) = default;
};

struct AlbumIndex {
  std::vector<IndexedAlbum> albums;  // in the file's order; no two of one address
  TextList other_lines = {};         // lines of a newer version before any block (GBK)

  // The album of address; nullptr when the index has none.
  const IndexedAlbum* find(const AlbumAddress& address) const;

  friend bool operator==(const AlbumIndex&, const AlbumIndex&) = default;
};

// The file's bytes (UTF-8) read into the index, texts in GBK; nullopt when
// damaged, as the top of this file lists. Never throws for any input.
//   "orvendel-album 1\n" -> an index of no album
//   "orvendel-album 1\nalbum /a/1\nsite http://h\nquality normal\ntrack 7\n"
//     -> {{{"http://h", "/a/1"}, kNormal, "", {"7"}}}
//   "orvendel-album 1\nalbum /a/1\nquality high\n" -> nullopt (no site)
//   "" or "<html>" -> nullopt
std::optional<AlbumIndex> parse_album_index(std::string_view utf8);

// The index as its file's bytes (UTF-8): the first line "orvendel-album 1",
// then each album's block in order, its lines in the order of the example
// above (track ids in byte order), then its other lines; "names" left out
// when "". parse_album_index(render_album_index(x)) == x for every index
// whose albums have distinct addresses and non-empty site, path and ids.
std::string render_album_index(const AlbumIndex& index);

// What reading a folder's index came to.
enum class AlbumIndexState {
  kRead,     // index holds what the file says
  kMissing,  // the folder has no index (made by an earlier version, or new)
  kDamaged,  // there is one, but it cannot be read or parse_album_index refuses it
};

struct AlbumIndexReading {
  AlbumIndexState state = AlbumIndexState::kMissing;
  AlbumIndex index = {};  // empty unless kRead
};

// The index of folder (GBK path). A folder that cannot be read, or no
// folder, gives kMissing; a ".orvendel-album" that is not a regular file
// (a folder of that name) or cannot be read gives kDamaged.
AlbumIndexReading read_album_index(const Text& folder);

// Writes index into folder whole: into a new temporary file in the folder,
// renamed over ".orvendel-album" (TemporaryFile::commit, which flushes it
// to disk first when it replaces an earlier index), so that a reader, or a
// crash, finds the earlier index or the new one, never a mix. The caller
// holds the folder's lock. 0 when written, else the system's error number
// (ENOENT: no folder, EACCES: may not be written, ENOSPC: disk full);
// an earlier index then stays as it was.
int write_album_index(const Text& folder, const AlbumIndex& index);

// Records that the folder holds address at quality with names: a new block
// at the end for an address the index lacks, else that block's quality and
// names replaced (names "" leaves the recorded one). Its held ids and
// other lines stay.
void record_album(AlbumIndex& index, const AlbumAddress& address, AudioQuality quality,
                  const Text& names);

// Adds ids to the held set of address's block (record_album first, else
// nothing is added; false). "" is never added: a track without an id is
// no track a later run can tell.
bool add_held_tracks(AlbumIndex& index, const AlbumAddress& address, const std::set<Text>& ids);

// The index a folder whose index is missing or damaged gets back from its
// files' tags, for the album the run works in (address) and the template it
// names files by (names; "" when not known): every file of files that is
// whole and names a track (TaggedFile::id, which AlbumOnDisk leaves "" for
// a file of another site) is held. Only the tracks deleted since are
// forgotten. The quality is the one most of those files were saved at,
// high on a tie and when no whole file says ("low" counts for none):
//   {a.mp3 "1" normal whole, b.mp3 "2" normal whole, c.mp3 "3" high whole}
//     -> quality normal (two against one), held {"1", "2", "3"}
//   {d.mp3 "4" high cut short} -> quality high, held {}
// A file of another album of the same folder (two titles that give one
// folder name) counts too: its id is no track of this album, so holding it
// changes nothing a run fetches.
AlbumIndex rebuild_album_index(const std::vector<TaggedFile>& files, const AlbumAddress& address,
                               const Text& names);

}  // namespace orvendel
