#pragma once
// One run per album folder at a time: a lock on the folder itself
// (flock(2) on a descriptor of the folder, kept open while held), which
// needs no lock file, leaves nothing behind, and is released when the
// holder closes it or its process ends, however it ends (a kill, a crash).
//
// The lock covers one machine: flock locks are kept by the local kernel,
// so two machines on one network share do not see each other's (and some
// network file systems refuse them: kUnsupported, run without the lock).
// flock locks belong to an open file description, so two FolderLocks of
// one process on one folder exclude each other as two processes do (two
// runs of the window at once); a child made by fork shares its parent's
// descriptor and holds the lock with it until both have closed it (the
// descriptor is close-on-exec, so a program started by exec holds none).

#include <chrono>
#include <functional>
#include <stop_token>

#include "text/text_types.h"

namespace orvendel {

enum class FolderLockState {
  kHeld,         // this FolderLock holds the folder until it is released or destroyed
  kBusy,         // another holder has it (try_lock only)
  kStopped,      // the wait was stopped before the folder came free
  kUnsupported,  // the file system cannot lock it (ENOLCK, EOPNOTSUPP, ...): work without
                 // the lock, say so once, and neither continue nor remove unfinished files
  kNoFolder,     // the folder could not be opened (missing, not a folder, may not be read)
};

// What flock's result (0, or -1 with err, the errno) says of the lock:
//   0 -> kHeld; EWOULDBLOCK -> kBusy; EINTR -> kTryAgain (a signal cut it short);
//   any other (ENOLCK on a network share, EOPNOTSUPP, EINVAL, EBADF) -> kUnsupported.
// err is looked at only when result is -1.
enum class LockAttempt { kHeld, kBusy, kTryAgain, kUnsupported };
LockAttempt read_lock_attempt(int result, int err);

class FolderLock {
 public:
  // How often wait() tries the lock again while another run holds it.
  static constexpr std::chrono::milliseconds kPollInterval{200};

  // Holds nothing (state kNoFolder, error 0).
  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Tries once, without waiting: kHeld, kBusy, kUnsupported or kNoFolder.
  static FolderLock try_lock(const Text& folder);

  // Takes the lock, waiting while another run holds it: tries the
  // non-blocking lock every poll interval until it is free, and ends at
  // once, kStopped, when stop is requested (before it takes the lock or
  // while it waits: the wait is woken by the request, never by a signal,
  // so the threads of a program that keeps its ending signals blocked can
  // wait too). on_wait is called once, on the calling thread, when the
  // folder is first found held by another, so the caller says "waiting for
  // another run in ..."; never when the folder is free at once or cannot be
  // locked. It may request stop, or release the other holder; what it
  // throws goes to the caller (nothing is held then).
  // Gives kHeld, kStopped, kUnsupported or kNoFolder, never kBusy.
  static FolderLock wait(const Text& folder, std::stop_token stop,
                         const std::function<void()>& on_wait = {},
                         std::chrono::milliseconds poll_interval = kPollInterval);

  FolderLockState state() const { return state_; }
  bool held() const { return state_ == FolderLockState::kHeld; }
  // The errno of kUnsupported (flock's) and kNoFolder (open's: ENOENT,
  // ENOTDIR, EACCES); 0 otherwise.
  int error() const { return error_; }
  // Lets the folder go (closes the descriptor); the state becomes kNoFolder.
  // Nothing happens when nothing is held.
  void release();

 private:
  int fd_ = -1;
  FolderLockState state_ = FolderLockState::kNoFolder;
  int error_ = 0;
};

}  // namespace orvendel
