#pragma once
// Places for transfers that several download runs share, so that runs
// going on side by side (the albums of one update) ask no more of the site
// at once than one run would: at most `count` audio transfers and `count`
// track documents under way over all of them. A run given the places takes
// one for each attempt at a transfer and gives it back as the attempt ends
// (never across a retry's wait), so that a run waiting for its folder or for
// time to pass holds none. Safe to use from any thread.

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace orvendel {

enum class TransferKind { kAudio, kDocument };

class TransferPlaces {
 public:
  // count: places of each kind, 1 or more (a smaller count is taken as 1).
  explicit TransferPlaces(int count);

  // Takes a place of kind, waiting while every one is taken; false (and
  // nothing taken) when stop was requested first.
  bool take(TransferKind kind, std::stop_token stop);
  // Gives back a place taken.
  void give_back(TransferKind kind);

  // The most places of kind that were taken at one time, for tests.
  int most_taken(TransferKind kind) const;

 private:
  struct Kind {
    int taken = 0;
    int most = 0;
  };
  Kind& of(TransferKind kind) { return kind == TransferKind::kAudio ? audio_ : documents_; }

  const int count_;
  mutable std::mutex mutex_;
  std::condition_variable_any freed_;
  Kind audio_;
  Kind documents_;
};

// A place held for as long as it lives: taken on making (when places is not
// null), given back on destruction. A stop while waiting takes none.
class TransferPlace {
 public:
  TransferPlace(TransferPlaces* places, TransferKind kind, std::stop_token stop)
      : places_(places), kind_(kind) {
    if (places_ && !places_->take(kind_, std::move(stop))) places_ = nullptr;
  }
  ~TransferPlace() {
    if (places_) places_->give_back(kind_);
  }
  TransferPlace(const TransferPlace&) = delete;
  TransferPlace& operator=(const TransferPlace&) = delete;

 private:
  TransferPlaces* places_;
  const TransferKind kind_;
};

}  // namespace orvendel
