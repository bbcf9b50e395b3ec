/*
 * Formats the terminal view of a download. display_width and fit_to_width measure and cut UTF-8
 * text by terminal columns, decoding one code point at a time through character_at. running_line,
 * overall_line and closing_line build the progress and summary lines from the core's size, speed
 * and time-left texts. The functions keep no state between calls.
 */
#include "cli/progress_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "catalogue/download_reasons.h"
#include "text/code_points.h"

namespace orvendel::cli {
namespace {

// The code point of the UTF-8 character at text[i] and its length in bytes
// (next_code_point's reading: a byte that begins no valid character is one
// U+FFFD of its own).
std::pair<char32_t, std::size_t> character_at(std::string_view text, std::size_t i) {
  std::string_view rest = text.substr(i);
  const char32_t c = next_code_point(rest);
  // next_code_point consumes the character from rest, so the character's byte length is the
  // remainder before the call minus what is left after it.
  return {c, text.size() - i - rest.size()};
}

int character_width(char32_t c) {
  // Control bytes take no column; code points in the ranges below take two, and everything else
  // takes one.
  if (c < 0x20 || c == 0x7F) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                    (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                    (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

std::string size_utf8(std::int64_t bytes) { return size_text(bytes); }  // ASCII only

}  // namespace

int display_width(std::string_view text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, size] = character_at(text, i);
    width += character_width(c);
    i += size;
  }
  return width;
}

std::string fit_to_width(std::string_view text, int columns) {
  if (columns <= 0) return {};
  // Text that already fits is returned whole, with no ellipsis.
  if (display_width(text) <= columns) return std::string(text);
  // Room for the "…" (one column) at the end.
  std::string out;
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, size] = character_at(text, i);
    const int w = character_width(c);
    // One column is held back for the ellipsis, and a character that would cross that limit ends
    // the copy: ("三国演义", 5) keeps two characters (4 columns), then "…" makes 5; with columns 1
    // only "…" is left.
    if (width + w > columns - 1) break;
    out.append(text.substr(i, size));
    width += w;
    i += size;
  }
  return out + "…";
}

std::string running_line(const RunningTrack& track) {
  std::string line = "  " + track.name + "  ";
  // A track waiting to be tried again shows its note alone, with no sizes or speed.
  if (!track.note.empty()) return line + track.note;
  line += size_utf8(track.have);
  if (track.length) line += " / " + size_utf8(*track.length);
  line += "  " + speed_text(track.bytes_per_second) + "  ";
  return line + time_left_text(seconds_left(track.have, track.length, track.bytes_per_second));
}

std::string overall_line(const RunTotals& totals) {
  std::string line = std::to_string(totals.ended) + "/" + std::to_string(totals.total) +
                     " tracks: " + std::to_string(totals.saved) + " saved, ";
  if (totals.already_there > 0) line += std::to_string(totals.already_there) + " already there, ";
  return line + std::to_string(totals.failed) + " failed, " + std::to_string(totals.paid) +
         " paid, " + size_utf8(totals.bytes) + " at " + speed_text(totals.bytes_per_second);
}

std::string duration_text(double seconds) {
  // The negated test also catches NaN, which compares false with everything, so it reads "0 s" as
  // well.
  if (!(seconds > 0)) return "0 s";
  if (seconds < 10) {
    char text[16];
    // Under one second shows two decimals and under ten one: 0.25 -> "0.25 s", 4.2 -> "4.2 s".
    std::snprintf(text, sizeof text, seconds < 1 ? "%.2f s" : "%.1f s", seconds);
    return text;
  }
  // Longer times round to whole seconds first, so 59.6 reads "1 min 0 s"; from an hour up the
  // seconds are dropped: 3725 -> "1 h 2 min".
  const auto whole = static_cast<long long>(std::llround(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

std::string closing_line(const RunTotals& totals, double seconds) {
  return std::to_string(totals.total) + (totals.total == 1 ? " track: " : " tracks: ") +
         std::to_string(totals.saved) + " saved, " + std::to_string(totals.already_there) +
         " already there, " + std::to_string(totals.failed) + " failed, " +
         std::to_string(totals.paid) + " paid; " + size_utf8(totals.bytes) + " in " +
         duration_text(seconds) + ", " +
         speed_text(seconds > 0 ? static_cast<double>(totals.bytes) / seconds : 0);
}

}  // namespace orvendel::cli
