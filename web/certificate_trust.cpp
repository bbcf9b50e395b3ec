/*
 * Keeps the added authorities' PEM text in one mutex-guarded string, so any thread may read a copy
 * or replace it.
 */
#include "web/certificate_trust.h"

#include <mutex>
#include <utility>

namespace orvendel {
namespace {

std::mutex mutex;
std::string added;

}  // namespace

std::string added_certificate_authorities() {
  std::lock_guard lock(mutex);
  return added;
}

void set_added_certificate_authorities(std::string pem) {
  std::lock_guard lock(mutex);
  added = std::move(pem);
}

}  // namespace orvendel
