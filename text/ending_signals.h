#pragma once
// The signals that ask the program to end, and which of them it heeds. The
// window and the command line each catch them in a way of their own; the
// list and the rule of which to catch are here, once.

#include <csignal>
#include <vector>

namespace orvendel {

// The signals that ask a program to end: kill and shutdown (SIGTERM),
// Ctrl+C (SIGINT), a closed terminal or session (SIGHUP).
inline constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The ending signals whose action is not to ignore them, in the order of
// kEndingSignals. Read before the program sets an action of its own, these
// are the ones to catch: a signal the program was started ignoring stays
// ignored, as nohup (SIGHUP) and background jobs expect. A signal at its
// default action or with a handler is heeded: with SIGHUP ignored and the
// others at their default, {SIGTERM, SIGINT}.
std::vector<int> ending_signals_to_heed();

}  // namespace orvendel
