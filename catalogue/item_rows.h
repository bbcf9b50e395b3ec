#pragma once
// Writing one listed item as one row of a list view.

#include <initializer_list>

#include "catalogue/controls.h"
#include "text/text_types.h"

namespace orvendel {

// Appends a row to list and writes cells into its columns 0, 1, ... in
// order; a cell beyond the list's columns is dropped, and nothing is written
// when no row could be added. Each call is its own control operation: run
// the whole within run_as_one_step to write the row in one go.
void append_row(Controls& controls, Control list, std::initializer_list<Text> cells);

}  // namespace orvendel
