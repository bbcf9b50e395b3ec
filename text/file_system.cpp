#include "text/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "text/byte_buffers.h"
#include "text/encoding.h"

namespace orvendel {
namespace {

// How a FileReader opens a file. O_NONBLOCK: opening a named pipe would
// otherwise wait for a writer; a regular file reads as it would without it.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

std::string native(const Text& path) {
  return convert_encoding(path, Encoding::kGbk, Encoding::kUtf8);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// count random letters and digits: a temporary name no other file is likely
// to have.
std::string random_letters(std::size_t count) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<std::uint64_t> calls{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // No entropy yet: the clock and a count still differ from call to call.
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (calls.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(::getpid());
  }
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += kLetters[bits % (sizeof kLetters - 1)];
    bits /= sizeof kLetters - 1;
  }
  return out;
}

// How many new bytes a temporary file collects before their writeback is started.
constexpr std::int64_t kWritebackBytes = 4 << 20;

// The native paths of the temporary files in use, for remove_unfinished_files.
std::mutex unfinished_mutex;
std::set<std::string>& unfinished() {
  static auto* paths = new std::set<std::string>;  // never destroyed: used at exit
  return *paths;
}
// Set by remove_unfinished_files: no temporary file is made after it.
bool unfinished_closed = false;  // guarded by unfinished_mutex

}  // namespace

Text join_path(const Text& folder, const Text& name) { return folder + path_separator + name; }

std::optional<Text> join_name(const Text& folder, const Text& name) {
  const std::string component = native(name);
  if (component.empty() || component == "." || component == ".." ||
      component.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return std::nullopt;
  Text path = join_path(folder, name);
  // Checked on the whole path as it will be converted at the system call, so
  // that no conversion across the join can make it name something else.
  if (native(path) != native(folder) + path_separator + component) return std::nullopt;
  return path;
}

Text current_directory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr)
      return convert_encoding(cut_at_nul(std::move(buffer)), Encoding::kUtf8, Encoding::kGbk);
    if (errno != ERANGE) return {};
    buffer.assign(buffer.size() * 2, '\0');
  }
}

bool create_directory(const Text& path) {
  return !path.empty() && ::mkdir(native(path).c_str(), 0777) == 0;
}

bool file_exists(const Text& path) {
  struct stat info;
  return !path.empty() && ::stat(native(path).c_str(), &info) == 0;
}

bool rename_file(const Text& from, const Text& to) {
  return !from.empty() && !to.empty() && std::rename(native(from).c_str(), native(to).c_str()) == 0;
}

bool remove_file(const Text& path) { return !path.empty() && ::unlink(native(path).c_str()) == 0; }

std::vector<Text> file_names_in(const Text& folder) {
  FolderListing listing(folder);
  return listing.names();
}

FolderListing::FolderListing(const Text& folder) {
  if (folder.empty()) return;
  const int fd = ::open(native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The listing reads and closes a copy; fd stays open for the files.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* const listing = copy < 0 ? nullptr : ::fdopendir(copy);
  if (listing == nullptr) {
    if (copy >= 0) ::close(copy);
    ::close(fd);
    return;
  }
  folder_fd_ = fd;
  std::vector<std::pair<Text, std::string>> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string on_disk = entry->d_name;
    if (on_disk == "." || on_disk == "..") continue;
    if (entry->d_type != DT_REG) {
      // A link is followed; DT_UNKNOWN: the file system does not tell.
      struct stat info;
      if ((entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) ||
          ::fstatat(fd, on_disk.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode))
        continue;
    }
    Text name = convert_encoding(on_disk, Encoding::kUtf8, Encoding::kGbk);
    if (native(name) == on_disk) found.emplace_back(std::move(name), on_disk);
  }
  ::closedir(listing);
  std::sort(found.begin(), found.end());
  names_.reserve(found.size());
  native_.reserve(found.size());
  for (auto& [name, on_disk] : found) {
    names_.push_back(std::move(name));
    native_.push_back(std::move(on_disk));
  }
}

FolderListing::~FolderListing() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

TemporaryFile::TemporaryFile(const Text& folder) {
  const std::string prefix = native(join_path(folder, ".orvendel-"));
  std::lock_guard lock(unfinished_mutex);
  if (unfinished_closed) {  // the process is ending: the file would outlive the sweep
    error_ = ECANCELED;
    return;
  }
  // Made like any other new file (mkostemps would make it 0600): the system
  // applies the umask, or the folder's default ACL, to 0666 as the file is
  // created, and the file keeps its mode when it is put in place.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string path = prefix + random_letters(6) + ".part";
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      native_path_ = path;
    else if (errno != EEXIST)
      break;
  }
  if (fd_ >= 0) {
    unfinished().insert(native_path_);
  } else {
    fail();
  }
}

namespace {

// Opens the regular file at path, never through a link, cut to keep bytes
// and placed after them; -1 with errno set otherwise.
int open_kept(const std::string& path, std::int64_t keep) {
  if (keep < 0) {
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK: a pipe under the name fails at once instead of waiting for a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (info.st_size < keep) {
    error = ERANGE;
  } else if (::ftruncate(fd, static_cast<off_t>(keep)) != 0 ||
             ::lseek(fd, static_cast<off_t>(keep), SEEK_SET) != static_cast<off_t>(keep)) {
    error = errno;
  }
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

TemporaryFile::TemporaryFile(const Text& folder, const KnownName& known) {
  const std::optional<Text> path = join_name(folder, known.name);
  const std::optional<Text> side = join_name(folder, known.side_name);
  std::lock_guard lock(unfinished_mutex);
  if (unfinished_closed) {
    error_ = ECANCELED;
    return;
  }
  if (!path || !side) {
    errno = EINVAL;
    fail();
    return;
  }
  const std::string native_file = native(*path);
  const std::string native_side = native(*side);
  if (known.keep) {
    fd_ = open_kept(native_file, *known.keep);
  } else {
    // What was there describes a file that is no more.
    ::unlink(native_side.c_str());
    if (::unlink(native_file.c_str()) == 0 || errno == ENOENT)
      fd_ = ::open(native_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  }
  if (fd_ < 0) {
    fail();
    return;
  }
  native_path_ = native_file;
  native_side_path_ = native_side;
  size_ = handed_to_disk_ = known.keep.value_or(0);
  unfinished().insert(native_path_);
  unfinished().insert(native_side_path_);
}

TemporaryFile::~TemporaryFile() { discard(); }

bool TemporaryFile::fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  return false;
}

bool TemporaryFile::write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  if (!write_all(fd_, bytes.data(), bytes.size())) {
    failed_ = true;
    fail();
    return false;
  }
  size_ += static_cast<std::int64_t>(bytes.size());
  if (write_behind_ && size_ - handed_to_disk_ >= kWritebackBytes) {
    // Starts the writeback of what is new and returns at once: the disk
    // works while the next bytes arrive. A failure here is only a missed
    // head start; the flush of commit still catches any real error.
    ::sync_file_range(fd_, handed_to_disk_, size_ - handed_to_disk_, SYNC_FILE_RANGE_WRITE);
    handed_to_disk_ = size_;
  }
  return true;
}

bool TemporaryFile::overwrite(std::int64_t offset, std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  if (offset < 0 || offset > size_ || static_cast<std::uint64_t>(size_ - offset) < bytes.size()) {
    errno = EINVAL;
    failed_ = true;
    return fail();
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  off_t at = static_cast<off_t>(offset);
  while (left > 0) {
    const ssize_t written = ::pwrite(fd_, data, left, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      failed_ = true;
      return fail();
    }
    data += written;
    left -= static_cast<std::size_t>(written);
    at += written;
  }
  return true;
}

bool TemporaryFile::restart() {
  if (fd_ < 0 || failed_) return false;
  if (size_ == 0) return true;  // nothing to take back, and nothing a side file could vouch for
  if (!native_side_path_.empty()) ::unlink(native_side_path_.c_str());
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    failed_ = true;
    return fail();
  }
  size_ = handed_to_disk_ = 0;
  return true;
}

bool TemporaryFile::sync() { return fd_ >= 0 && !failed_ && ::fdatasync(fd_) == 0; }

bool TemporaryFile::commit(const Text& target) {
  if (fd_ < 0) return false;
  const std::string native_target = target.empty() ? std::string() : native(target);
  // A file that replaces an earlier one reaches the disk first, so that a
  // crash leaves the earlier file or the new one whole. A new name puts
  // nothing at stake: the system writes the file out in its own time.
  const bool replacing = !native_target.empty() && ::access(native_target.c_str(), F_OK) == 0;
  bool ok = !failed_ && (!replacing || ::fdatasync(fd_) == 0 || fail());
  ok = (::close(fd_) == 0 || fail()) && ok;
  fd_ = -1;
  if (ok && target.empty()) {
    errno = ENOENT;
    ok = fail();
  }
  ok = ok && (std::rename(native_path_.c_str(), native_target.c_str()) == 0 || fail());
  if (ok) {
    std::lock_guard lock(unfinished_mutex);
    unfinished().erase(native_path_);
    native_path_.clear();
  }
  discard();
  return ok;
}

void TemporaryFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (native_path_.empty() && native_side_path_.empty()) return;
  if (!native_side_path_.empty()) ::unlink(native_side_path_.c_str());
  if (!native_path_.empty()) ::unlink(native_path_.c_str());
  std::lock_guard lock(unfinished_mutex);
  unfinished().erase(native_path_);
  unfinished().erase(native_side_path_);
  native_path_.clear();
  native_side_path_.clear();
}

FileReader::FileReader(const Text& path) {
  if (!path.empty()) take(::open(native(path).c_str(), kReadFlags));
}

FileReader::FileReader(const FolderListing& listing, std::size_t i) {
  if (listing.folder_fd_ >= 0 && i < listing.native_.size())
    take(::openat(listing.folder_fd_, listing.native_[i].c_str(), kReadFlags));
}

void FileReader::take(int fd) {
  if (fd < 0) return;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = static_cast<std::int64_t>(info.st_size);
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> FileReader::read_at(std::int64_t offset, std::size_t count) const {
  if (fd_ < 0 || offset < 0) return std::nullopt;
  // Never more than the file held when opened: a hostile count asks for no memory.
  const std::int64_t there = offset < size_ ? size_ - offset : 0;
  std::string bytes(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(there)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file became shorter since it was opened
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

void remove_unfinished_files() {
  std::lock_guard lock(unfinished_mutex);
  for (const std::string& path : unfinished()) ::unlink(path.c_str());
  unfinished().clear();
  unfinished_closed = true;
}

namespace internal {

bool write_file_parts(const Text& path, const ByteBuffer* const* parts, std::size_t count) {
  if (path.empty()) return false;
  const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t i = 0; i < count && ok; ++i)
    ok = write_all(fd, parts[i]->data(), parts[i]->size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace internal
}  // namespace orvendel
