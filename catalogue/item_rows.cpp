/*
 * Adds one row to a list control and fills its cells left to right.
 */
#include "catalogue/item_rows.h"

namespace orvendel {

void append_row(Controls& controls, Control list, std::initializer_list<Text> cells) {
  const int row = controls.table_append_row(list);
  int column = 0;
  for (const Text& cell : cells) controls.table_set_cell(list, row, column++, cell);
}

}  // namespace orvendel
