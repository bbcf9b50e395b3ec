#include "catalogue/album_on_disk.h"

#include <future>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "catalogue/unfinished_file.h"
#include "tags/id3_tag.h"
#include "text/case_folding.h"
#include "text/encoding.h"
#include "text/file_system.h"

namespace orvendel {
namespace {

// From this many files on, a folder is read on two threads: fewer are read
// sooner than a thread starts.
constexpr std::size_t kFilesForTwoThreads = 64;

// The files of listing's names [from, to) with a tag of ours for owner
// (UTF-8), in order.
std::vector<TaggedFile> tagged_files(const FolderListing& listing, std::size_t from, std::size_t to,
                                     const std::string& owner) {
  const auto gbk = [](const std::string& utf8) {
    return convert_encoding(utf8, Encoding::kUtf8, Encoding::kGbk);
  };
  std::vector<TaggedFile> files;
  for (std::size_t i = from; i < to; ++i) {
    // A part bears our tag too, and may even be whole (finished, never put
    // in place): it is never a track's file.
    if (is_unfinished_file_name(listing.names()[i])) continue;
    const std::optional<SavedFile> saved = read_saved_file(FileReader(listing, i), owner);
    if (!saved) continue;
    const TrackTag& tag = saved->tag.fields;
    files.push_back({.name = listing.names()[i],
                     .id = gbk(tag.track_id),
                     .title = gbk(tag.title),
                     .quality = gbk(tag.quality),
                     .whole = saved->whole(),
                     .album_url = gbk(tag.album_address),
                     .names = gbk(tag.name_template)});
  }
  return files;
}

}  // namespace

bool quality_serves(const Text& saved, AudioQuality wanted) {
  return saved == quality_name(AudioQuality::kHigh) ||
         (saved == quality_name(AudioQuality::kNormal) && wanted == AudioQuality::kNormal);
}

AlbumOnDisk AlbumOnDisk::read(const Text& folder, const Text& site_base) {
  const std::string owner = convert_encoding(site_base, Encoding::kGbk, Encoding::kUtf8);
  const FolderListing listing(folder);
  const std::size_t count = listing.names().size();
  std::size_t half = count;
  // Its destructor waits for the thread, which reads listing: declared after it.
  std::future<std::vector<TaggedFile>> second_half;
  if (count >= kFilesForTwoThreads) {
    half = count / 2;
    try {
      second_half = std::async(std::launch::async,
                               [&, half] { return tagged_files(listing, half, count, owner); });
    } catch (const std::system_error&) {  // no thread to be had: this one reads them all
      half = count;
    }
  }
  std::vector<TaggedFile> files = tagged_files(listing, 0, half, owner);
  if (second_half.valid()) {
    std::vector<TaggedFile> rest = second_half.get();
    files.insert(files.end(), std::make_move_iterator(rest.begin()),
                 std::make_move_iterator(rest.end()));
  }
  AlbumOnDisk on_disk(folder, std::move(files));
  on_disk.names_ = listing.names();
  return on_disk;
}

AlbumOnDisk::AlbumOnDisk(Text folder, std::vector<TaggedFile> files)
    : folder_(std::move(folder)), files_(std::move(files)) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i].id.empty()) by_id_[files_[i].id].push_back(i);
    ++folded_names_[name_case_key(files_[i].name)];
  }
}

bool AlbumOnDisk::shares_name_folded(const TaggedFile& file) const {
  const auto found = folded_names_.find(name_case_key(file.name));
  return found != folded_names_.end() && found->second > 1;
}

FileAtName file_at_name(const Text& path, const Text& site_base, const Text& id) {
  const FileReader file(path);
  if (!file.ok()) return file_exists(path) ? FileAtName::kKeep : FileAtName::kNone;
  const std::optional<SavedFile> saved =
      read_saved_file(file, convert_encoding(site_base, Encoding::kGbk, Encoding::kUtf8));
  if (!saved) return FileAtName::kReplace;
  const Text holder = convert_encoding(saved->tag.fields.track_id, Encoding::kUtf8, Encoding::kGbk);
  return holder == id ? FileAtName::kReplace : FileAtName::kKeep;
}

const TaggedFile* AlbumOnDisk::whole_file(const Text& id, AudioQuality wanted) const {
  const auto found = by_id_.find(id);
  if (found == by_id_.end()) return nullptr;
  for (const std::size_t i : found->second) {
    const TaggedFile& file = files_[i];
    if (file.whole && quality_serves(file.quality, wanted)) return &file;
  }
  return nullptr;
}

void AlbumOnDisk::enter_into(FileNamesLedger& ledger, const std::set<Text>& ids) const {
  for (const TaggedFile& file : files_) {
    if (!file.id.empty() && ids.contains(file.id)) {
      ledger.enter_owned(folder_, file.name, file.id);
    } else {
      ledger.enter_taken(folder_, file.name);
    }
  }
}

}  // namespace orvendel
