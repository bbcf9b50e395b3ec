#include "catalogue/album_on_disk.h"

#include <utility>

#include "tags/id3_tag.h"
#include "text/encoding.h"
#include "text/file_system.h"

namespace orvendel {

bool quality_serves(const Text& saved, AudioQuality wanted) {
  return saved == quality_name(AudioQuality::kHigh) ||
         (saved == quality_name(AudioQuality::kNormal) && wanted == AudioQuality::kNormal);
}

AlbumOnDisk AlbumOnDisk::read(const Text& folder, const Text& site_base) {
  const std::string owner = convert_encoding(site_base, Encoding::kGbk, Encoding::kUtf8);
  const auto gbk = [](const std::string& utf8) {
    return convert_encoding(utf8, Encoding::kUtf8, Encoding::kGbk);
  };
  std::vector<TaggedFile> files;
  for (Text& name : file_names_in(folder)) {
    const std::optional<SavedFile> saved = read_saved_file(join_path(folder, name), owner);
    if (!saved) continue;
    const TrackTag& tag = saved->tag.fields;
    files.push_back({.name = std::move(name),
                     .id = gbk(tag.track_id),
                     .title = gbk(tag.title),
                     .quality = gbk(tag.quality),
                     .whole = saved->whole()});
  }
  return AlbumOnDisk(folder, std::move(files));
}

std::optional<TaggedFile> AlbumOnDisk::whole_file(const Text& id, AudioQuality wanted) const {
  if (id.empty()) return std::nullopt;
  for (const TaggedFile& file : files_)
    if (file.id == id && file.whole && quality_serves(file.quality, wanted)) return file;
  return std::nullopt;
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
