#pragma once
// The names of saved tracks, by a template the user may choose: "{title}"
// (the default, the names the program always gave), "{n} {title}" (the
// window's 文件名加序号), or any other made of the fields {n}, {title} and
// {id} and text between them.

#include <optional>
#include <vector>

#include "text/text_types.h"

namespace orvendel {

struct NameTemplateReading;

// What a track's file is named from.
struct TrackNaming {
  Text title = {};  // the document's "title": "第1集"
  Text id = {};     // the track id: "1001003"
  // The track's place in its album, from 1 (track 101 is the first of page
  // 2); 0 when unknown.
  int place = 0;
  // The album's track count as its page states it; 0 when unknown.
  int album_track_count = 0;

  friend bool operator==(const TrackNaming&, const TrackNaming&) = default;
};

class NameTemplate {
 public:
  // The default, "{title}".
  NameTemplate();

  // The pattern as it was read: "{n} {title}".
  const Text& pattern() const { return pattern_; }
  // Whether this is the default, "{title}": the names of files saved before
  // templates existed.
  bool is_default() const;

  // The file name of track with number (1 for the first of its names, 2 and
  // up for " (2)", ...): the pattern with each field filled in, cleaned as
  // names are (name_part: no \ / : * ? | < > ", no control character),
  // leading dots and spaces dropped, then ".mp3" or " (number).mp3", and a
  // Windows device name made safe: "CON" -> "CON_.mp3".
  //   {n}      the place, zero-padded to 3 digits or to the digits of the
  //            album's count when more: 7 of 250 -> "007", 7 of 1500 ->
  //            "0007", 1234 of 0 -> "1234"; "" when the place is unknown
  //   {title}  the title; one that leaves nothing (empty, dots and spaces
  //            only, "?*", control characters only)
  //            is the id instead: {"", "1001003"} -> "1001003.mp3"
  //   {id}     the id
  // A name too long for the disk (kMaxNameBytes of UTF-8, or
  // kMaxNameUtf16Units) has its title shortened after a code point (never
  // by the byte walk, so a four-byte form after the euro sign stays whole),
  // and nothing else unless no title
  // would do: then the name is cut from its end, the suffix kept. A name
  // that leaves nothing ("{n}" of an unknown place) is the id's; with no
  // id either, "未命名". So the result is always exactly one path component
  // that a file manager shows: "{title}" of "../../x" -> "x.mp3".
  Text file_name(const TrackNaming& track, int number = 1) const;

  // Whether name is file_name(track, n) for some n of 1 or more, case
  // folded (name_case_key): the names track may be saved under, as a file
  // system that ignores case sees them. ("a (2).mp3", {"a"}) -> true,
  // ("A (2).mp3", {"a"}) -> true, ("a (2).mp3", {"a (2)"}) -> true (n = 1),
  // ("a (02).mp3", {"a"}) -> false.
  bool is_file_name(const Text& name, const TrackNaming& track) const;

  friend bool operator==(const NameTemplate& a, const NameTemplate& b) {
    return a.pattern_ == b.pattern_;
  }

 private:
  friend NameTemplateReading read_name_template(const Text& pattern);

  enum class Field { kText, kPlace, kTitle, kId };
  struct Piece {
    Field field = Field::kText;
    Text text = {};  // kText: the text, cleaned
  };

  Text pattern_;
  std::vector<Piece> pieces_;
};

// A pattern read as a template, or what is wrong with it.
struct NameTemplateReading {
  std::optional<NameTemplate> name_template = {};
  // Why there is none, for the user: "unknown field {x}: the fields are {n},
  // {title} and {id}", "\"{\" not closed: {title", "the name template is
  // empty". "" when read.
  Text error = {};
};

// Reads pattern (GBK). Fields are written {n}, {title} and {id}, lower case;
// a "}" outside a field is text of its own; "{" within a field's name, an
// unknown name ("{x}", "{}", "{Title}") and a "{" without its "}" are
// errors, and so is a pattern of nothing. Walks by character, so the second
// byte of a two-byte character (0x7B, 0x7D) is never a brace.
//   "{n} {title}" -> pieces {n}, " ", {title};  "第{n}集" -> text, {n}, text
NameTemplateReading read_name_template(const Text& pattern);

}  // namespace orvendel
