#pragma once
// Writing one listed item as one row of its list, each field in its column
// (list_layout.h).

#include "catalogue/page_readers.h"
#include "workflows/controls.h"

namespace orvendel {

// Appends a row to the album list holding album's path, name, description,
// plays and track count, and returns its index; -1 (and nothing written)
// when no row could be added. Each call into controls is its own control
// operation: run the whole within run_as_one_step to write the row in one go.
int append_album_row(Controls& controls, const AlbumSummary& album);

// Appends a row to the track list holding track's id, name and plays, its
// status empty, as append_album_row does.
int append_track_row(Controls& controls, const TrackSummary& track);

}  // namespace orvendel
