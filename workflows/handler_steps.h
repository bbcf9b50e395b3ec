#pragma once
// What the window's handlers do on its own thread before they hand a job to
// a worker: start the job, clear what it will fill, set the shared state.
// Each starts the new job before it clears anything, so that a superseded
// worker's writes stop before the controls are emptied. The caller runs a
// step whole, with nothing else in between (on the window's thread, or in
// one step of it), then gives the job to its workflow.

#include "workflows/shared_state.h"
#include "workflows/workbench.h"

namespace orvendel {

// 按钮1 clicked: a new search; 超级列表框1 emptied.
Job begin_search(const Workbench& bench);

// A row of 超级列表框1 clicked (or Enter on it): a new listing of its album
// from page 1, the album's path kept as the one listed; 组合框1 and
// 超级列表框2 emptied, 分组框2's caption back to "下载" (no count of a
// download of other rows).
Job begin_album_listing(const Workbench& bench);

// An entry of 组合框1 chosen: a new listing of the page it holds, within the
// album listed last (wherever the album list's selection is now); 超级列表框2 emptied, 分组框2's
// caption back to "下载".
Job begin_page_listing(const Workbench& bench);

}  // namespace orvendel
