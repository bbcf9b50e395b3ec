/*
 * Parses an --items list into ranges of places and answers questions about it. parse splits the
 * text at commas and reads each part as a single place or a from-to range, with to 0 meaning
 * open-ended. It keeps the ranges in the order typed, neither merging nor sorting them. contains,
 * chooses_any and pages each scan every range, so overlapping or repeated ranges do no harm.
 */
#include "cli/item_places.h"

#include <algorithm>
#include <charconv>

namespace orvendel::cli {
namespace {

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A place: decimal digits only, 1 to INT_MAX.
std::optional<int> place_of(const std::string& text) {
  // The digit check comes first so that a sign, a space or any trailing letter is refused
  // outright; "0" passes it but fails the value < 1 test below.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number past INT_MAX makes from_chars report result_out_of_range, so "2147483648" is refused
  // rather than wrapped.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return {};
  return value;
}

}  // namespace

std::optional<ItemPlaces> ItemPlaces::parse(const std::string& text, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<ItemPlaces> {
    if (error) *error = why;
    return std::nullopt;
  };
  ItemPlaces chosen;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string part =
        trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    const std::size_t dash = part.find('-');
    Range range;
    if (dash == std::string::npos) {
      const std::optional<int> place = place_of(part);
      if (!place) return fail("\"" + part + "\" is not a place (a number from 1) nor a range");
      range = {*place, *place};
    } else {
      const std::optional<int> from = place_of(trimmed(part.substr(0, dash)));
      const std::string last = trimmed(part.substr(dash + 1));
      // An empty right side means an open range, stored as to 0 ("200-" -> {200, 0}); a right side
      // that is present must be a place, so it is never 0 itself.
      const std::optional<int> to = last.empty() ? std::optional<int>(0) : place_of(last);
      if (!from || !to) return fail("\"" + part + "\" is not a range such as 1-100 or 200-");
      // Open ranges skip the order check; "9-3" fails here while "3-3" is kept as one place.
      if (*to != 0 && *to < *from) return fail("\"" + part + "\" runs backwards");
      range = {*from, *to};
    }
    chosen.ranges_.push_back(range);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return chosen;
}

bool ItemPlaces::contains(int place) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [place](const Range& r) {
    return place >= r.from && (r.to == 0 || place <= r.to);
  });
}

bool ItemPlaces::chooses_any(int count) const {
  return std::any_of(ranges_.begin(), ranges_.end(),
                     [count](const Range& r) { return r.from <= count; });
}

std::vector<int> ItemPlaces::pages(int count, int per_page, int max_pages) const {
  std::vector<int> pages;
  for (int page = 1; page <= max_pages; ++page) {
    // Page p covers places (p-1)*per_page+1 to p*per_page, clipped to count: with 100 a page and
    // 250 tracks, page 3 is 201..250. The long long arithmetic keeps large page numbers from
    // overflowing int.
    const long long first = static_cast<long long>(page - 1) * per_page + 1;
    const long long last =
        std::min(static_cast<long long>(page) * per_page, static_cast<long long>(count));
    // Once the first place passes count, every later page is empty too, so the loop stops; a count
    // of 0 yields no pages.
    if (first > last) break;
    const bool holds = std::any_of(ranges_.begin(), ranges_.end(), [&](const Range& r) {
      // A range touches the page when it starts no later than the page's last place and ends no
      // earlier than its first: "150-" of 250 touches page 2 (101..200) and page 3.
      return r.from <= last && (r.to == 0 || r.to >= first);
    });
    if (holds) pages.push_back(page);
  }
  return pages;
}

}  // namespace orvendel::cli
