#pragma once
// The three jobs the program exists for. Each runs on a worker thread from
// start to end, takes its input from the controls and the shared state and
// writes its results into the controls.

#include <optional>

#include "workflows/shared_state.h"
#include "workflows/workbench.h"

namespace orvendel {

// Lists the albums matching 编辑框1's keyword in 超级列表框1, page after page,
// with a running count in 分组框1's caption. Stops, writing nothing more, once
// job is superseded.
void search_albums(const Workbench& bench, Job job);

// The page selector's value for "全部", every page of the album.
inline constexpr int kEveryPage = 0;

// Lists one page (current_page) of the album listed (the listed_album its
// handler kept) in 超级列表框2, noting each row's place in the album beside
// it, and when first_load is set fills 组合框1 with the album's pages ("第1页"
// ... "第N页", and "全部" (kEveryPage) after them when N > 1) and shows the
// page listed there. current_page kEveryPage lists every page, in page order,
// each page's rows as it arrives, through the site-reading road
// (read_album_pages: at most the listing cap, ending at a page that lists
// nothing, or at one that could not be read, which the 下载 box's caption
// names with the reason as tooltip); 按钮2 is disabled meanwhile. A listing
// that could not read its page says so in the same way, "下载(无法读取专辑)".
// Stops, writing nothing more, once job is superseded.
void list_album_tracks(const Workbench& bench, Job job);

// Which of the listed tracks a download saves.
struct DownloadChoice {
  std::optional<int> row;  // this row alone (下载此曲目); nullopt: every row
};

// Saves every track listed in 超级列表框2 when it starts (or the one row of
// choice) into its album's folder under the working directory, several at
// once (run_downloads): writes each row's status; while a row downloads, how
// far it has come, how fast and how long it has left in its tooltip; as it
// ends, why (a saved track the file it went into, "已保存为：第1集.mp3"; a
// failed one track_reason); and counts the ended rows in 分组框2's caption,
// "下载(n/N)", with the failures once there are some, "下载(8/8，失败 4)",
// until a listing replaces the rows. The file each track went into is noted
// beside the list (listed_tracks). The run names the album listed
// (listed_tracks' album path), whose folder keeps its index; while another
// run holds the album folder every row's tooltip reads
// "等待另一个下载结束：三国", and an index rebuilt or a folder that cannot be
// locked is said in 分组框2's tooltip. download_stop stops the run as closing the
// window would: transfers given up, their temporary files removed, the rows
// under way left without a status. download_row is the row whose audio
// started last.
void download_tracks(const Workbench& bench, const DownloadChoice& choice = {});

}  // namespace orvendel
