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

// Lists one page (current_page) of the album listed (the listed_album its
// handler kept) in 超级列表框2, noting each row's place in the album beside
// it, and when first_load is set fills 组合框1 with the album's pages and
// shows the page listed there. Stops, writing nothing more, once job is
// superseded.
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
// beside the list (listed_tracks). download_stop stops the run as closing the
// window would: transfers given up, their temporary files removed, the rows
// under way left without a status. download_row is the row whose audio
// started last.
void download_tracks(const Workbench& bench, const DownloadChoice& choice = {});

}  // namespace orvendel
