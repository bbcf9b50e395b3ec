#include "app/window_layout.h"

#include <algorithm>
#include <cmath>

namespace orvendel {
namespace {

// The form: the client area's margin, the group boxes' widths (whose
// proportion shares out extra width), the room its captions leave above
// the controls, and the margins the controls keep inside their box.
constexpr int kMargin = 8;
constexpr int kSearchBoxWidth = 280;
constexpr int kDownloadBoxWidth = 368;
constexpr int kTitleRoom = 16;
constexpr int kBoxRightMargin = 11;  // from the right of 按钮1 (and 按钮2) to its box's edge
constexpr int kListSpace = 8;        // between a list and what stands above it, and below it
constexpr int kListHeight = 256;     // a list's smallest height
// Between two controls of a row that larger fonts have pushed together.
constexpr int kGap = 8;

int at_least(int form, int need) { return std::max(form, need); }

}  // namespace

WindowGeometry lay_out_window(QSize client, const ControlNeeds& needs) {
  WindowGeometry g;
  // Controls move down by as much as a caption is taller than the form's room for it.
  const int dy = std::max(0, needs.title_height - kTitleRoom);

  g.keyword = QRect(8, 16 + dy, 200, at_least(32, needs.keyword.height()));
  g.query = QRect(std::max(216, g.keyword.right() + 1 + kGap), 16 + dy,
                  at_least(53, needs.query.width()), at_least(30, needs.query.height()));

  g.selector = QRect(16, 24 + dy, at_least(120, needs.selector.width()),
                     at_least(21, needs.selector.height()));
  // A radio button's rectangle may run under the next one, as in the form;
  // its text may not.
  g.high = QRect(std::max(144, g.selector.right() + 1 + kGap), 22 + dy,
                 at_least(80, needs.high.width()), at_least(24, needs.high.height()));
  g.normal = QRect(std::max(216, g.high.x() + needs.high.width() + kGap), 22 + dy,
                   at_least(80, needs.normal.width()), at_least(24, needs.normal.height()));
  g.download = QRect(std::max(304, g.normal.x() + needs.normal.width() + kGap), 16 + dy,
                     at_least(53, needs.download.width()), at_least(30, needs.download.height()));

  // Both lists begin at one height, below the taller of the two rows.
  const int rows_bottom = std::max({g.keyword.bottom(), g.query.bottom(), g.selector.bottom(),
                                    g.high.bottom(), g.normal.bottom(), g.download.bottom()});
  const int list_top = std::max(56 + dy, rows_bottom + 1 + kListSpace);

  const int search_min = at_least(kSearchBoxWidth, g.query.right() + 1 + kBoxRightMargin);
  const int download_min = at_least(kDownloadBoxWidth, g.download.right() + 1 + kBoxRightMargin);
  const int box_min_height = list_top + kListHeight + kListSpace;
  g.minimum =
      QSize(kMargin + search_min + download_min + kMargin, kMargin + box_min_height + kMargin);

  const QSize size = client.expandedTo(g.minimum);
  const int extra = size.width() - g.minimum.width();
  const int search_extra = static_cast<int>(std::lround(
      extra * static_cast<double>(kSearchBoxWidth) / (kSearchBoxWidth + kDownloadBoxWidth)));
  const int box_height = size.height() - 2 * kMargin;
  g.search_box = QRect(kMargin, kMargin, search_min + search_extra, box_height);
  g.download_box =
      QRect(g.search_box.right() + 1, kMargin, download_min + extra - search_extra, box_height);

  const int list_height = box_height - list_top - kListSpace;
  g.albums = QRect(8, list_top, g.search_box.width() - 16, list_height);
  g.tracks = QRect(8, list_top, g.download_box.width() - 16, list_height);
  return g;
}

}  // namespace orvendel
