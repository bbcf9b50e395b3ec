#pragma once
// What a workflow works with: the window, the shared state, the site and the
// folder the albums are saved under.

#include "text/text_types.h"
#include "workflows/controls.h"
#include "workflows/shared_state.h"

namespace orvendel {

// The workflows get the site from here, never from a constant of their own,
// so that tests can point them at a server on 127.0.0.1. The program passes
// its built-in site base (the build's ORVENDEL_SITE_BASE).
struct Workbench {
  Controls& controls;
  SharedState& state;
  Text site_base;  // "http://" + host, no "/" at the end: "http://www.orvendel.com"
  // Where the album folders are made: the process's working directory, read
  // once where the program starts ("" when it cannot be read: every track
  // then fails with nowhere to go). No workflow reads the process's own.
  Text working_directory;
};

}  // namespace orvendel
