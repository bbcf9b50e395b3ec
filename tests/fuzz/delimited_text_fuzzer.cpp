// Cutting between markers, as the pages are cut: every cut is a part of the
// page that stands between its markers, and every walk ends.
//
// Input: switches, then the page, the left marker, the right marker, a prefix
// and a suffix. Switch 0: ignore case; 1: keep the left marker; 2: keep the
// right one; 3-5: max_length (0 or 1 to 7 times 8); 6: start at the page's
// middle.

#include "tests/fuzz/fuzz_input.h"
#include "text/delimited_text.h"
#include "text/text_primitives.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text page = in.text();
  const Text left = in.text();
  const Text right = in.text();
  const Text prefix = in.text();
  const Text suffix = in.text();
  const bool fold = in.on(0);
  const int max_length = static_cast<int>((in.switches() >> 3) & 7) * 8;
  const int start = in.on(6) ? text_length(page) / 2 : 0;
  // The token stands for a quote. Each marker is looked at alone: joined, a
  // lead byte that ends the left one would pair with the right one's first.
  const bool plain_markers =
      find_text(left, kQuoteToken) == -1 && find_text(right, kQuoteToken) == -1;
  const Text all = page + "|" + left + "|" + right;

  const Text between = text_between(page, left, right, start, fold);
  check(page.find(between) != Text::npos, "text_between is a part of the page", all);
  if (!between.empty() && !fold && plain_markers)
    check(page.find(left + between + right) != Text::npos,
          "text_between stands between its markers", all);

  TextList hits = {"left over"};
  const int count = extract_all_between(page, left, right, hits, !fold, max_length, prefix, suffix,
                                        in.on(1), in.on(2), start);
  check(count == list_count(hits), "extract_all_between counts its hits", all);
  check(!left.empty() || hits.empty(), "an empty left marker finds nothing", all);
  const bool undecorated = prefix.empty() && suffix.empty() && !in.on(1) && !in.on(2);
  for (const Text& hit : hits) {
    check(!hit.empty(), "no empty hit", all);
    if (max_length > 0) check(text_length(hit) < max_length, "hits shorter than max_length", all);
    if (undecorated) {
      check(page.find(hit) != Text::npos, "an undecorated hit is a part of the page", all);
      check(trim_both_ends(hit) == hit, "an undecorated hit is trimmed", all);
    }
  }
  return 0;
}
