/*
 * Reads and writes a folder's album index, a UTF-8 text file kept as GBK Text in memory. It starts
 * with "orvendel-album " and a version, followed by one block per album opened by an "album" line.
 * parse_album_index and render_album_index mirror each other: values are escaped with backslashes,
 * unknown lines are kept verbatim, and their place (before any album or inside one) is preserved.
 * read_album_index and write_album_index wrap these around the folder's index file. record_album,
 * add_held_tracks and rebuild_album_index edit or rebuild the parsed AlbumIndex in place before it
 * is written.
 */
#include "catalogue/album_index.h"

#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "text/encoding.h"
#include "text/file_system.h"

namespace orvendel {
namespace {

constexpr std::string_view kFirstWord = "orvendel-album ";

// Backslash is doubled as well as newline and carriage return being escaped, so unescaped restores
// the value exactly; for example a value with a newline between a and b is written as a,
// backslash, n, b.
std::string escaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// A lone trailing backslash or any escape other than the three that escaped writes gives nullopt,
// which fails the whole parse.
std::optional<std::string> unescaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

Text to_text(std::string_view utf8) {
  return convert_encoding(utf8, Encoding::kUtf8, Encoding::kGbk);
}

std::string to_utf8(std::string_view text) {
  return convert_encoding(text, Encoding::kGbk, Encoding::kUtf8);
}

// Accepts 1 to 9 digits with no leading zero: "1" passes, while "01", "" and "1a" fail. The number
// is only checked, never kept.
bool is_version(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return false;
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<AudioQuality> read_quality(std::string_view name) {
  if (name == "high") return AudioQuality::kHigh;
  if (name == "normal") return AudioQuality::kNormal;
  return std::nullopt;
}

// An album's block while it is read: which of its once-only lines came.
struct Block {
  IndexedAlbum album;
  bool site = false;
  bool quality = false;
  bool names = false;
};

// Having no open block succeeds. A block fails if it lacks a site or a quality, or if its address
// repeats an earlier album's. Resetting the block lets the next "album" line start fresh.
bool close_block(std::optional<Block>& block, AlbumIndex& index) {
  if (!block) return true;
  if (!block->site || !block->quality || index.find(block->album.address) != nullptr) return false;
  index.albums.push_back(std::move(block->album));
  block.reset();
  return true;
}

}  // namespace

Text album_url(const AlbumAddress& address) { return address.site_base + address.path; }

std::optional<AlbumAddress> album_on_site(const Text& url, const Text& site_base) {
  if (site_base.empty() || !url.starts_with(site_base)) return std::nullopt;
  Text path = url.substr(site_base.size());
  if (path.size() < 2 || path[0] != '/') return std::nullopt;
  return AlbumAddress{site_base, std::move(path)};
}

// Linear scan that returns the first album with an equal address; close_block keeps parsed
// addresses unique.
const IndexedAlbum* AlbumIndex::find(const AlbumAddress& address) const {
  for (const IndexedAlbum& album : albums)
    if (album.address == address) return &album;
  return nullptr;
}

std::optional<AlbumIndex> parse_album_index(std::string_view utf8) {
  // The size cap matches the one read_album_index reads to. A NUL byte anywhere rejects the index.
  if (utf8.size() > kLargestAlbumIndex || utf8.find('\0') != std::string_view::npos)
    return std::nullopt;
  // Every byte must be UTF-8 that has a GBK form leading back to it; the
  // lines are then converted one by one.
  if (to_utf8(to_text(utf8)) != utf8) return std::nullopt;

  AlbumIndex index;
  std::optional<Block> block;
  bool first = true;
  // A final line without a newline is still read, and trailing carriage returns are stripped so
  // CRLF files parse the same.
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line must be the header. An empty input leaves first true, so the check below
    // rejects it.
    if (first) {
      if (!line.starts_with(kFirstWord) || !is_version(line.substr(kFirstWord.size())))
        return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    const std::size_t space = line.find(' ');
    const std::string_view keyword = line.substr(0, space);
    const std::string_view raw =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    const bool known = keyword == "album" || keyword == "site" || keyword == "quality" ||
                       keyword == "names" || keyword == "track";
    // Unknown lines are kept unescaped and whole. Before any album they belong to the index,
    // otherwise to the open block, which is where render_album_index writes them back.
    if (!known) {
      (block ? block->album.other_lines : index.other_lines).push_back(to_text(line));
      continue;
    }
    const std::optional<std::string> value = unescaped(raw);
    if (!value) return std::nullopt;
    // An empty path, or a failure to close the previous block, rejects the index.
    if (keyword == "album") {
      if (!close_block(block, index) || value->empty()) return std::nullopt;
      block.emplace();
      block->album.address.path = to_text(*value);
      continue;
    }
    // site, quality, names and track must follow an album line. The first three may each come once
    // per block; repeated track ids merge in the set.
    if (!block) return std::nullopt;
    if (keyword == "site") {
      if (block->site || value->empty()) return std::nullopt;
      block->site = true;
      block->album.address.site_base = to_text(*value);
    } else if (keyword == "quality") {
      const std::optional<AudioQuality> quality = read_quality(*value);
      if (block->quality || !quality) return std::nullopt;
      block->quality = true;
      block->album.quality = *quality;
    } else if (keyword == "names") {
      if (block->names) return std::nullopt;
      block->names = true;
      block->album.names = to_text(*value);
    } else {
      if (value->empty()) return std::nullopt;
      block->album.held.insert(to_text(*value));
    }
  }
  // The last block is only checked here, so an album missing its site at the end of the file fails
  // too.
  if (first || !close_block(block, index)) return std::nullopt;
  return index;
}

// Always writes version 1. An empty names field is left out, and the parser then leaves names
// empty.
std::string render_album_index(const AlbumIndex& index) {
  std::string out = std::string(kFirstWord) + "1\n";
  const auto line = [&out](std::string_view keyword, const Text& value) {
    out.append(keyword).append(" ").append(escaped(to_utf8(value))).append("\n");
  };
  for (const Text& other : index.other_lines) out.append(to_utf8(other)).append("\n");
  for (const IndexedAlbum& album : index.albums) {
    line("album", album.address.path);
    line("site", album.address.site_base);
    line("quality", quality_name(album.quality));
    if (!album.names.empty()) line("names", album.names);
    for (const Text& id : album.held) line("track", id);
    for (const Text& other : album.other_lines) out.append(to_utf8(other)).append("\n");
  }
  return out;
}

AlbumIndexReading read_album_index(const Text& folder) {
  const Text path = join_path(folder, kAlbumIndexName);
  const FileReader file(path);
  // A file that exists but cannot be opened is damaged rather than missing.
  if (!file.ok())
    return {file_exists(path) ? AlbumIndexState::kDamaged : AlbumIndexState::kMissing};
  // One byte more than the largest index: a larger file reads as damaged
  // without being held whole.
  const std::optional<std::string> bytes = file.read_at(0, kLargestAlbumIndex + 1);
  if (!bytes) return {AlbumIndexState::kDamaged};
  std::optional<AlbumIndex> index = parse_album_index(*bytes);
  if (!index) return {AlbumIndexState::kDamaged};
  return {AlbumIndexState::kRead, std::move(*index)};
}

// Returns 0 or an errno value, using EIO when the failed step left no error. The text goes to a
// temporary file in the folder and is only then committed to the index name.
int write_album_index(const Text& folder, const AlbumIndex& index) {
  TemporaryFile file(folder);
  if (!file.ok()) return file.error();
  if (!file.write(render_album_index(index)) || !file.commit(join_path(folder, kAlbumIndexName)))
    return file.error() != 0 ? file.error() : EIO;
  return 0;
}

// An existing album keeps its held tracks; its names change only when the new names are non-empty.
void record_album(AlbumIndex& index, const AlbumAddress& address, AudioQuality quality,
                  const Text& names) {
  for (IndexedAlbum& album : index.albums) {
    if (album.address != address) continue;
    album.quality = quality;
    if (!names.empty()) album.names = names;
    return;
  }
  index.albums.push_back({.address = address, .quality = quality, .names = names});
}

// Empty ids are skipped. Returns false when no album has the address, and nothing is added in that
// case.
bool add_held_tracks(AlbumIndex& index, const AlbumAddress& address, const std::set<Text>& ids) {
  for (IndexedAlbum& album : index.albums) {
    if (album.address != address) continue;
    for (const Text& id : ids)
      if (!id.empty()) album.held.insert(id);
    return true;
  }
  return false;
}

// Only whole files with an id count. The quality is the majority of "high" and "normal", with ties
// and no files going to high: 3 high and 3 normal give high, while 2 high and 5 normal give
// normal.
AlbumIndex rebuild_album_index(const std::vector<TaggedFile>& files, const AlbumAddress& address,
                               const Text& names) {
  std::set<Text> held;
  int high = 0;
  int normal = 0;
  for (const TaggedFile& file : files) {
    if (!file.whole || file.id.empty()) continue;
    held.insert(file.id);
    if (file.quality == "high") ++high;
    if (file.quality == "normal") ++normal;
  }
  AlbumIndex index;
  record_album(index, address, normal > high ? AudioQuality::kNormal : AudioQuality::kHigh, names);
  add_held_tracks(index, address, held);
  return index;
}

}  // namespace orvendel
