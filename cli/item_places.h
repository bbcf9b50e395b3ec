#pragma once
// --items: which tracks of an album, by their places in it, counted from 1
// across pages in the album's listing order (place 101 is the first track
// of page 2).

#include <optional>
#include <string>
#include <vector>

namespace orvendel::cli {

class ItemPlaces {
 public:
  // One range of places: from .. to, to 0 for "to the album's end".
  struct Range {
    int from = 1;
    int to = 0;
  };

  // Reads ranges of places separated by ",": "7" (one place), "1-100",
  // "200-" (to the end), spaces around each part allowed: "5,7,9-12". A
  // range that runs backwards ("9-3"), a place below 1, a part that is not a
  // number or a range ("a", "1-2-3", "", "3,"), and a number past
  // 2,147,483,647 make it malformed: nullopt, and *error (when given) says
  // what is wrong ("\"9-3\" runs backwards").
  static std::optional<ItemPlaces> parse(const std::string& text, std::string* error = nullptr);

  // Whether place is chosen.
  bool contains(int place) const;
  // Whether a place of an album of count tracks is chosen: "300-" of 250 ->
  // false, "1-5" of 0 -> false.
  bool chooses_any(int count) const;
  // The pages of an album of count tracks, per_page a page, that hold a
  // chosen place, ascending, among its first max_pages: "150-" of 250 at
  // 100 a page -> 2, 3; "5,7" -> 1; "300-" of 250 -> none.
  std::vector<int> pages(int count, int per_page, int max_pages) const;

 private:
  std::vector<Range> ranges_;
};

}  // namespace orvendel::cli
