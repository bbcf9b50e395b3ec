#pragma once
// Reading a few top-level members of one JSON document after another, fast:
// one engine serves every document, and all the members of a document are
// read in one evaluation. The answers are exactly JsonObject's: parse, then
// get_member_text of each name without the JSON switch.
//
// For the same text, read(text) is nullopt exactly when JsonObject::parse
// is false (a text that is not JSON, "null", ""), and otherwise holds
// get_member_text(name) for every name in order: a string as its characters
// (every character kept, cut at its first NUL), a number as
// number_to_text gives it (12345 -> "12345", 1e21 -> "1e+21", -0 -> "-0",
// 1e400 -> "inf"), null and absent as "", anything else as the engine's
// conversion ("true", "1,2" for [1,2], "[object Object]"), and "" where
// that conversion fails. A document that is no object (an array, a string,
// a number) has none of the members.
//
// Between documents nothing of the earlier one stays in the engine. The
// engine is made on first use and made anew after a fatal error (memory
// running out past the engine's cap, see ScriptEngine); a document that
// kills it reads nullopt. A reader belongs to one thread at a time.

#include <memory>
#include <optional>
#include <vector>

#include "text/text_types.h"

namespace orvendel {

class ScriptEngine;

class JsonMemberReader {
 public:
  // names: top-level member names of ASCII letters, digits and "_", such
  // as "title" and "play_path_64"; any other name is read as "".
  explicit JsonMemberReader(std::vector<Text> names);
  ~JsonMemberReader();
  JsonMemberReader(const JsonMemberReader&) = delete;
  JsonMemberReader& operator=(const JsonMemberReader&) = delete;

  // The members of the document `text` (GBK JSON text), in the order of the
  // names given; nullopt when there is no document to read them from.
  std::optional<std::vector<Text>> read(const Text& text);

 private:
  // The engine with the support definitions and the reading function; false
  // when none can be made.
  bool ready();

  std::vector<Text> names_;
  std::unique_ptr<ScriptEngine> engine_;
};

}  // namespace orvendel
