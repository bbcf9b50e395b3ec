// download_probe SITE_BASE TRACK_IDS [IGNORED_SIGNAL]: the program against
// SITE_BASE with the tracks listed (TRACK_IDS: ids joined by ","), whose
// download starts at once; for a test that ends it by a signal in the middle
// of the download. It starts as from
// a desktop or a terminal, with SIGTERM, SIGINT and SIGHUP at their default
// action, except IGNORED_SIGNAL (a number), ignored as nohup ignores SIGHUP.
#include <QPushButton>
#include <csignal>
#include <string>

#include "app/program.h"
#include "app/qt_text.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "workflows/list_layout.h"

using namespace orvendel;

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
  if (argc == 4) std::signal(std::stoi(argv[3]), SIG_IGN);
  const Text site_base = argv[1];
  const Text track_ids = argv[2];
  run_program(site_base, {}, [track_ids](MainWindow& window) {
    Controls& controls = window.controls();
    for (const Text& id : split_text(track_ids, ",")) {
      const int row = controls.table_append_row(Control::超级列表框2);
      controls.table_set_cell(kTrackList, row, kTrackIdColumn, id);
    }
    window.findChild<QPushButton*>(to_qstring("按钮2"_gbk))->click();
  });
}
