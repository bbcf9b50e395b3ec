#pragma once
// The file-system operations, on GBK paths. Each converts its path to the
// file system's encoding (UTF-8) at the system call; a path character
// without a UTF-8 form cannot occur, since every GBK character has one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_types.h"

namespace orvendel {

// The separator between a folder and a name in a path, on this platform.
inline constexpr const char* path_separator = "/";

// folder + path_separator + name: join_path("/a", "b") == "/a/b".
Text join_path(const Text& folder, const Text& name);

// join_path(folder, name) when name is exactly one path component as the
// file system is given it: the UTF-8 path that the system call sees is
// folder's, one "/", and name's UTF-8 form, which holds no "/" and no NUL and
// is not "", "." or "..". Otherwise nullopt, so that no name from outside can
// climb out of folder or reach into a folder below it:
// join_name("/a", "b") == "/a/b", join_name("/a", "...") == "/a/...",
// join_name("/a", "..") == nullopt, join_name("/a", "\x80/b") == nullopt
// (0x80 is the euro sign, one byte, so the "/" is a separator).
std::optional<Text> join_name(const Text& folder, const Text& name);

// The process's working directory, however long, in GBK; "" when it cannot
// be read. Every character of its name is kept (one GBK lacks in its GB18030
// form); only bytes that are not UTF-8 read as "?".
Text current_directory();

// Creates one directory level; true when it was created, false when it
// existed already, its parent is missing or it cannot be made.
bool create_directory(const Text& path);

// true when a file or directory exists at path. "" gives false.
bool file_exists(const Text& path);

// Creates path, or truncates it, and writes each buffer in order.
// false at once for an empty path; false when it cannot be opened or a write
// fails (a file created before the failure stays).
template <typename... Buffers>
bool write_file(const Text& path, const Buffers&... buffers);

// Renames from to to, replacing to when it exists; true on success.
bool rename_file(const Text& from, const Text& to);

// Removes the file at path; true when it was removed.
bool remove_file(const Text& path);

// The names (GBK) of the regular files directly in folder, symbolic links
// to them included, in byte order: no folder, no device, pipe or socket, and
// no name whose on-disk form has no GBK form that leads back to it (a name
// that is not UTF-8, or holds a character GBK lacks), since no GBK path
// could reach that file. Empty when folder cannot be read.
// {"a.mp3", "第1集.mp3"} for a folder holding those two files and a folder "sub".
std::vector<Text> file_names_in(const Text& folder);

// The regular files of a folder as file_names_in lists them, with the
// folder kept open, so that each file is opened by its name within it
// (FileReader(listing, i)): no path is converted or walked again for each
// file, and a regular file is known from the listing without looking it up
// (a symbolic link, or a file system that does not tell, is looked up).
// For reading many files of one folder. Lists nothing when folder cannot
// be read.
class FolderListing {
 public:
  explicit FolderListing(const Text& folder);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // file_names_in(folder): the names in GBK, in byte order.
  const std::vector<Text>& names() const { return names_; }

 private:
  friend class FileReader;
  int folder_fd_ = -1;
  std::vector<Text> names_;
  std::vector<std::string> native_;  // each name as the file system has it, in names_' order
};

// A temporary file of a name of its own (KnownName), which a later process
// may find and continue, and the file that describes it (its side file),
// which goes wherever it goes.
struct KnownName {
  Text name;       // one path component: ".orvendel-945003-high.part"
  Text side_name;  // one path component: ".orvendel-945003-high.resume"
  // nullopt: the file is made anew (one there of that name, and its side
  // file, removed first); a size: the file there is kept up to that many
  // bytes (cut off after them) and written on from there.
  std::optional<std::int64_t> keep = std::nullopt;
};

// A file written in pieces under a temporary name beside its target, and put
// in place only when it is whole: the target is never seen half-written, and
// an existing target stays byte for byte as it was until commit succeeds.
// The temporary file is removed on destruction unless committed, and by
// remove_unfinished_files() when the process ends early; so is its side
// file, when it has a known name.
class TemporaryFile {
 public:
  // Creates a new, empty file with a unique name in folder
  // (".orvendel-XXXXXX.part"), made as any new file is: mode 0666 less the
  // umask (0644 under umask 022), or as the folder's default ACL says. The
  // file keeps that mode when commit puts it in place, also over a target
  // of another mode. ok() tells whether it could be created.
  explicit TemporaryFile(const Text& folder);
  // The file folder/known.name: made anew as above (a file or link there
  // removed first), or, with known.keep, the regular file there opened
  // (never through a symbolic link), cut to keep bytes and written on
  // after them, size() starting at keep. Not ok() when a name is not one
  // path component (EINVAL), the file to keep is missing (ENOENT), is a
  // link (ELOOP), a folder (EISDIR), a pipe (ENXIO) or anything else but a
  // regular file (EINVAL), is shorter than keep (ERANGE; keep below 0:
  // EINVAL), or cannot be opened, cut or made (the system's error).
  // Its side file, folder/known.side_name, is never written here: it is
  // removed whenever the file is (destroyed uncommitted, swept by
  // remove_unfinished_files, put in place by commit) and when the file is
  // restarted, since it describes bytes that are then gone.
  TemporaryFile(const Text& folder, const KnownName& known);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Appends bytes; false once any write failed. With write_behind, every
  // few MiB the bytes written so far are handed to the disk without waiting
  // for it.
  bool write(std::string_view bytes);
  // For a file expected to replace another, whose commit flushes it to disk:
  // its writes then hand their bytes to the disk as they go, so that the
  // flush has little left to do. Off by default: a new file is left to the
  // system, which writes it out in its own time (writing out a large file
  // while it is written slows the writing down). Only
  // the time taken depends on it; commit flushes whenever it replaces.
  void write_behind(bool on) { write_behind_ = on; }
  // Writes bytes over those already at offset, for a field that is known
  // only once the file is written (an audio length in a tag at its start).
  // The bytes must lie within what was written: offset >= 0 and
  // offset + bytes.size() <= size(); the next write() still appends at the
  // end and size() does not change. false, as for a failed write (the file
  // is then never committed), when it reaches outside (EINVAL) or the write
  // fails; an empty bytes at an offset within the file writes nothing and
  // gives true.
  bool overwrite(std::int64_t offset, std::string_view bytes);
  // Empties the file to write it anew from its start (its side file
  // removed first); false (as for a failed write) when it cannot be emptied.
  bool restart();
  // Hands the bytes written so far to the disk and waits until they are
  // there (fdatasync), so that a record may vouch for them. false when the
  // disk does not confirm it; the file stays usable (a commit that replaces
  // a file flushes it again and fails then).
  bool sync();
  // The file's bytes: those kept (KnownName::keep) and those written since
  // it was made, or all those written since it was last restarted.
  std::int64_t size() const { return size_; }
  // Closes the file and renames it to target, replacing a file there; when
  // it replaces one, the file's data is flushed to disk first, so that a
  // crash leaves one of the two whole. false (and the temporary file
  // removed) when any write, the flush, the close or the rename failed.
  bool commit(const Text& target);
  // The system's error number (errno) of the first thing that failed: the
  // file's creation (ENOENT for a missing folder, EACCES for one that may not
  // be written, ECANCELED once remove_unfinished_files has run), a write
  // (ENOSPC for a full disk), the flush, the close or the rename. 0 while
  // nothing failed; never 0 after a failure.
  int error() const { return error_; }

 private:
  void discard();
  bool fail();  // keeps errno as error_ unless one is kept already; returns false
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  std::int64_t size_ = 0;
  bool write_behind_ = false;
  std::int64_t handed_to_disk_ = 0;  // bytes whose writeback has been started
  std::string native_path_;
  std::string native_side_path_;  // "" without a known name
};

// A file opened for reading at any offset: only the bytes asked for are
// read, so that the head of a large file costs no more than its size.
class FileReader {
 public:
  // Opens the regular file at path; ok() is false when it is missing, is a
  // folder or anything else that is not a regular file (a pipe, a device:
  // opening one never waits for a writer), or cannot be read.
  explicit FileReader(const Text& path);
  // The same for the file names()[i] of listing, opened within its folder;
  // not ok() for an i past names().
  FileReader(const FolderListing& listing, std::size_t i);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The file's size in bytes when it was opened; 0 when not ok().
  std::int64_t size() const { return size_; }
  // Up to count bytes from offset on: fewer at the end of the file, none
  // from its end or past it (""). nullopt when not ok(), offset < 0 or the
  // read fails. A count larger than the file is no request for memory: at
  // most the bytes the file has from offset are held.
  std::optional<std::string> read_at(std::int64_t offset, std::size_t count) const;

 private:
  // Keeps fd when it is a regular file, else closes it; fd < 0: nothing.
  void take(int fd);

  int fd_ = -1;
  std::int64_t size_ = 0;
};

// Removes the temporary files of every TemporaryFile not yet committed or
// destroyed, and from then on refuses new ones: a TemporaryFile made later,
// on any thread, is not ok() and makes no file. For a process that is about
// to end without running destructors, while workers may still be saving.
// A TemporaryFile of before keeps failing cleanly: its commit finds no file.
void remove_unfinished_files();

// --- Implementation details. ---
namespace internal {
bool write_file_parts(const Text& path, const ByteBuffer* const* parts, std::size_t count);
}

template <typename... Buffers>
bool write_file(const Text& path, const Buffers&... buffers) {
  const ByteBuffer* parts[] = {&buffers..., nullptr};
  return internal::write_file_parts(path, parts, sizeof...(buffers));
}

}  // namespace orvendel
