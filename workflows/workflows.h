#pragma once
// The three jobs the program exists for. Each runs on a worker thread from
// start to end, takes its input from the controls and the shared state and
// writes its results into the controls.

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

// Saves every track listed in 超级列表框2 when it starts into its album's
// folder under the working directory, several at once (run_downloads):
// writes each row's status and, as the row ends, why (its tooltip,
// track_reason), and counts the ended rows in 分组框2's caption, "下载(n/N)",
// until a listing replaces the rows. download_row is the row whose audio
// started last.
void download_tracks(const Workbench& bench);

}  // namespace orvendel
