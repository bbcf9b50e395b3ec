#pragma once
// Lists of texts, members numbered from 1. These change the list they are given.

#include "text/text_types.h"

namespace orvendel {

int list_count(const TextList& l);
// Member i for 1 <= i <= list_count(l); "" for any other i.
Text list_item(const TextList& l, int i);
void list_append(TextList& l, const Text& t);
void list_clear(TextList& l);

}  // namespace orvendel
