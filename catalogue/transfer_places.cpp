/*
 * Counts the places of each kind that are taken under one mutex, and each taker waits on one
 * condition variable shared by both kinds.
 */
#include "catalogue/transfer_places.h"

#include <algorithm>

namespace orvendel {

TransferPlaces::TransferPlaces(int count) : count_(std::max(1, count)) {}

bool TransferPlaces::take(TransferKind kind, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  Kind& places = of(kind);
  // The wait returns the predicate's value, so false means stop came while every place was taken,
  // and nothing was counted.
  if (!freed_.wait(lock, stop, [&] { return places.taken < count_; })) return false;
  ++places.taken;
  places.most = std::max(places.most, places.taken);
  return true;
}

void TransferPlaces::give_back(TransferKind kind) {
  {
    std::lock_guard lock(mutex_);
    --of(kind).taken;
  }
  // Notified after the lock is released. notify_all is needed because waiters of both kinds share
  // freed_, and notify_one could wake only a waiter of the other kind.
  freed_.notify_all();
}

int TransferPlaces::most_taken(TransferKind kind) const {
  std::lock_guard lock(mutex_);
  return kind == TransferKind::kAudio ? audio_.most : documents_.most;
}

}  // namespace orvendel
