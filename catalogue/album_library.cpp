/*
 * Finds which folders under a root hold an album index, reads the albums a folder holds for one
 * site, and picks the listed tracks a folder never held. find_album_folders lists the root once
 * and probes each candidate folder through the root's open descriptor. albums_of_folder takes the
 * index when it reads, gives nothing when it is missing, and, when it is damaged, rebuilds each
 * album from the files' tags with AlbumOnDisk::read and rebuild_album_index.
 */
#include "catalogue/album_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "catalogue/album_on_disk.h"
#include "text/encoding.h"

namespace orvendel {
namespace {

// Paths are held in GBK, while the system calls take UTF-8.
std::string native(const Text& path) {
  return convert_encoding(path, Encoding::kGbk, Encoding::kUtf8);
}

// Whether the folder open as fd holds an index (any kind of file of its name).
bool holds_index(int fd, const char* name = ".") {
  // name "." probes fd's own folder; AT_SYMLINK_NOFOLLOW counts an index that is a symlink, even a
  // dangling one, as found.
  const int folder = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  struct stat info;
  const bool found = ::fstatat(folder, kAlbumIndexName, &info, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(folder);
  return found;
}

}  // namespace

AlbumFolders find_album_folders(const Text& root) {
  AlbumFolders found;
  const int fd = ::open(native(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    found.error = errno;
    return found;
  }
  // fdopendir owns the descriptor it is given, and closedir closes it, so the listing gets a
  // duplicate and fd stays open for the openat probes.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* const listing = copy < 0 ? nullptr : ::fdopendir(copy);
  if (listing == nullptr) {
    found.error = errno;
    // When fdopendir fails, the duplicate is still ours to close.
    if (copy >= 0) ::close(copy);
    ::close(fd);
    return found;
  }
  if (holds_index(fd)) found.folders.push_back(root);
  std::vector<Text> inside;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string on_disk = entry->d_name;
    if (on_disk.empty() || on_disk.front() == '.') continue;
    // Links and unknown types go on to the probe, where openat with O_DIRECTORY decides whether
    // they are folders.
    if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    // A name without a GBK form that leads back to it could not be reached again.
    Text name = convert_encoding(on_disk, Encoding::kUtf8, Encoding::kGbk);
    if (native(name) != on_disk || !holds_index(fd, on_disk.c_str())) continue;
    inside.push_back(std::move(name));
  }
  ::closedir(listing);
  ::close(fd);
  std::sort(inside.begin(), inside.end());
  // "/music" and "/music/" both give "/music/" + name, never a doubled slash.
  const Text prefix = root.ends_with('/') ? root : root + "/";
  for (const Text& name : inside) found.folders.push_back(prefix + name);
  return found;
}

FolderAlbums albums_of_folder(const Text& folder, const Text& site_base) {
  FolderAlbums albums;
  const AlbumIndexReading reading = read_album_index(folder);
  if (reading.state == AlbumIndexState::kRead) {
    for (const IndexedAlbum& album : reading.index.albums) {
      if (album.address.site_base == site_base) {
        albums.albums.push_back(album);
      } else {
        albums.other_sites.push_back(album.address);
      }
    }
    return albums;
  }
  // Only a damaged index sets rebuilt and reaches the tags.
  if (reading.state == AlbumIndexState::kMissing) return albums;
  albums.rebuilt = true;
  const AlbumOnDisk on_disk = AlbumOnDisk::read(folder, site_base);
  // The albums the files name, in the order their first file comes, with
  // the template the first of them was saved by.
  std::vector<AlbumAddress> order;
  std::map<AlbumAddress, Text> names;
  std::set<AlbumAddress> others;
  for (const TaggedFile& file : on_disk.files()) {
    if (file.album_url.empty()) continue;
    const std::optional<AlbumAddress> address = album_on_site(file.album_url, site_base);
    if (!address) {
      // An other-site album is keyed by its whole URL with an empty path, so each URL is told
      // once.
      if (others.insert({file.album_url, {}}).second)
        albums.other_sites.push_back({file.album_url, {}});
      continue;
    }
    // emplace keeps the first file's template for an address, and order keeps first appearance.
    if (names.emplace(*address, file.names).second) order.push_back(*address);
  }
  for (const AlbumAddress& address : order) {
    AlbumIndex rebuilt = rebuild_album_index(on_disk.files(), address, names[address]);
    if (!rebuilt.albums.empty()) albums.albums.push_back(std::move(rebuilt.albums.front()));
  }
  return albums;
}

std::vector<std::size_t> tracks_never_held(const std::vector<Text>& listed,
                                           const IndexedAlbum& album) {
  std::vector<std::size_t> places;
  std::set<Text> seen;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const Text& id = listed[i];
    // {"1","2","3","2",""}, held {"1"}: "1" is held, "2" at 1 and "3" at 2 are new, the second "2"
    // is seen, "" is skipped, giving {1, 2}.
    if (id.empty() || album.held.contains(id) || !seen.insert(id).second) continue;
    places.push_back(i);
  }
  return places;
}

}  // namespace orvendel
