#pragma once
// The layout of the window's two lists: which column holds what, with the
// titles and widths the window gives them. The window adds its columns
// from kListColumns, and the workflows and their tests address cells by the
// names below, so a column stands in this one place.

#include "text/gbk_literal.h"
#include "workflows/controls.h"

namespace orvendel {

// 超级列表框1, the albums of a search.
inline constexpr Control kAlbumList = Control::超级列表框1;
inline constexpr int kAlbumPathColumn = 0;  // the album page's path, hidden: "/album/1001"
inline constexpr int kAlbumNameColumn = 1;
inline constexpr int kAlbumDescriptionColumn = 2;
inline constexpr int kAlbumPlaysColumn = 3;
inline constexpr int kAlbumTracksColumn = 4;  // the album's track-count text ("更新")

// 超级列表框2, the tracks of an album page.
inline constexpr Control kTrackList = Control::超级列表框2;
inline constexpr int kTrackIdColumn = 0;  // the track id, hidden: "1001003"
inline constexpr int kTrackNameColumn = 1;
inline constexpr int kTrackPlaysColumn = 2;
inline constexpr int kTrackStatusColumn = 3;  // the download's status, with its reason as tooltip

struct ListColumn {
  Control list;
  const char* title;  // GBK
  int width;          // 0: the column exists and keeps its cells, but is not shown
  // The column holds names: it takes a share of the room its list gains when
  // the window grows, in proportion to its width (app/report_view.h says
  // how). Numbers and statuses keep their width.
  bool holds_names = false;
};

// Every column of both lists, in the order the window adds them: each list's
// columns in column order.
inline constexpr ListColumn kListColumns[] = {
    {kAlbumList, "地址"_gbk, 0},         {kAlbumList, "名称"_gbk, 80, true},
    {kAlbumList, "描述"_gbk, 80, true},  {kAlbumList, "播放"_gbk, 80},
    {kAlbumList, "更新"_gbk, 80},        {kTrackList, "专辑"_gbk, 0},
    {kTrackList, "名称"_gbk, 150, true}, {kTrackList, "播放"_gbk, 100},
    {kTrackList, "状态"_gbk, 70},
};

}  // namespace orvendel
