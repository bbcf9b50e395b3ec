#pragma once
// A library of album folders, as an update finds and reads it: which
// folders under a folder the user names are album folders (they hold an
// index, album_index.h), which albums each holds for the site a run talks
// to, and which tracks an album lists that its folder has never held.
// Nothing here touches the network; the update command (cli/update.h)
// fetches the album pages and runs the downloads.

#include <cerrno>
#include <cstddef>
#include <vector>

#include "catalogue/album_index.h"
#include "text/text_types.h"

namespace orvendel {

// The album folders of root, a folder the user named (GBK path).
struct AlbumFolders {
  // 0 when root is a folder that could be read; else why not: ENOENT (no
  // such folder), ENOTDIR (a file, not a folder), EACCES (may not be read),
  // or another system error number. Nothing is made either way: a stick
  // that is not mounted is told, never made a folder of.
  int error = 0;
  // root itself when it holds an index (a ".orvendel-album" of any kind),
  // then each folder directly in root that holds one, in byte order of the
  // names; a folder whose name starts with "." is passed over, and nothing
  // further down is looked at, so that a home folder full of other files
  // costs one listing and a look into each of its folders.
  std::vector<Text> folders;
};
AlbumFolders find_album_folders(const Text& root);

// The albums a folder holds for the site an update talks to.
struct FolderAlbums {
  // Its albums of site_base, in the index's order.
  std::vector<IndexedAlbum> albums;
  // Albums of another site the folder names: passed over, and told, so
  // that no file sends the program to a host it was not pointed at.
  std::vector<AlbumAddress> other_sites;
  // The index could not be read (damaged): albums were made anew from the
  // files' tags (their WOAS address, name template, track id and quality);
  // the tracks deleted since are forgotten.
  bool rebuilt = false;
};

// The albums of folder (GBK path) as its index gives them; a damaged index
// gives what the files' tags say, album by album (rebuild_album_index),
// every file of a site_base address counted; a missing one gives none.
//   index {album /album/1 site http://h.t, album /album/2 site http://g.t}, "http://h.t"
//     -> albums {/album/1}, other_sites {{http://g.t, /album/2}}
FolderAlbums albums_of_folder(const Text& folder, const Text& site_base);

// The places (from 0) in listed, an album's track ids in its order, of the
// tracks its folder has never held: not in album.held, and not "" (a
// listing without an id names no track), each once (an id listed twice is
// fetched at its first place).
//   {"1", "2", "3", "2", ""}, held {"1"} -> {1, 2}
std::vector<std::size_t> tracks_never_held(const std::vector<Text>& listed,
                                           const IndexedAlbum& album);

}  // namespace orvendel
