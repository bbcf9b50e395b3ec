/*
 * Writes one album or one track as a new row of its list, putting each field in the column that
 * list_layout.h names for it.
 */
#include "workflows/item_rows.h"

#include "workflows/list_layout.h"

namespace orvendel {

int append_album_row(Controls& controls, const AlbumSummary& album) {
  const int row = controls.table_append_row(kAlbumList);
  // A negative index means no row was added, so no cell is set and the caller gets that same value
  // back.
  if (row < 0) return row;
  controls.table_set_cell(kAlbumList, row, kAlbumPathColumn, album.path);
  controls.table_set_cell(kAlbumList, row, kAlbumNameColumn, album.name);
  controls.table_set_cell(kAlbumList, row, kAlbumDescriptionColumn, album.description);
  controls.table_set_cell(kAlbumList, row, kAlbumPlaysColumn, album.plays);
  controls.table_set_cell(kAlbumList, row, kAlbumTracksColumn, album.tracks);
  return row;
}

int append_track_row(Controls& controls, const TrackSummary& track) {
  const int row = controls.table_append_row(kTrackList);
  if (row < 0) return row;
  // The status column is left empty here; the download writes it later.
  controls.table_set_cell(kTrackList, row, kTrackIdColumn, track.id);
  controls.table_set_cell(kTrackList, row, kTrackNameColumn, track.name);
  controls.table_set_cell(kTrackList, row, kTrackPlaysColumn, track.plays);
  return row;
}

}  // namespace orvendel
