#pragma once
// What every fuzz target reads its input as, and how it states an invariant.
//
// An input is a first byte of switches, then texts separated by NUL bytes: a
// Text never holds NUL, so each separated piece is a valid Text, and seed
// files can be written by hand ("\x01" "abc" "\0" "b"). Missing texts are "".
// A broken invariant prints what broke and aborts, which libFuzzer reports
// with the input that did it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/test_text.h"
#include "text/character_walk.h"
#include "text/text_types.h"

namespace orvendel::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {
    if (!rest_.empty()) {
      switches_ = static_cast<unsigned char>(rest_[0]);
      rest_.remove_prefix(1);
    }
  }

  // Switch n (0 to 7) of the first byte.
  bool on(int n) const { return (switches_ >> n) & 1; }
  unsigned switches() const { return switches_; }

  // The next NUL-separated text; "" once the input is used up.
  Text text() {
    const std::size_t nul = rest_.find('\0');
    Text t(rest_.substr(0, nul));
    rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
    return t;
  }

  // All that is left, NUL bytes included.
  std::string_view rest() const { return rest_; }

 private:
  unsigned switches_ = 0;
  std::string_view rest_;
};

[[noreturn]] inline void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %s\n  %s\n", what, testing::hex(detail).c_str());
  std::abort();
}

// Aborts with what and the bytes of detail when condition does not hold.
inline void check(bool condition, const char* what, std::string_view detail = {}) {
  if (!condition) broken(what, detail);
}

// Whether the byte at every character start of a walk over t from its first
// byte (two bytes for a byte of 0x80 or above) satisfies pred.
template <typename Pred>
bool every_character_start(const Text& t, Pred pred) {
  for (std::size_t p = 0; p < t.size(); p += character_width(t[p]))
    if (!pred(t[p])) return false;
  return true;
}

}  // namespace orvendel::fuzz
