/*
 * TextList wrappers mapping 1-based positions to vector indexes.
 */
#include "text/text_lists.h"

#include "text/size_to_int.h"

namespace orvendel {

int list_count(const TextList& l) { return size_to_int(l.size()); }

Text list_item(const TextList& l, int i) {
  // Zero, negative or too large i gives "".
  if (i < 1 || i > list_count(l)) return {};
  return l[static_cast<std::size_t>(i - 1)];
}

void list_append(TextList& l, const Text& t) { l.push_back(t); }

void list_clear(TextList& l) { l.clear(); }

}  // namespace orvendel
