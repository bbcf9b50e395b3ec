#include "json/json_member_reader.h"

#include <charconv>
#include <new>
#include <string_view>
#include <utility>

#include "json/script_engine.h"
#include "json/support_script.h"
#include "text/byte_buffers.h"
#include "text/encoding.h"
#include "text/text_numbers.h"

namespace orvendel {
namespace {

// The global that carries a document's text into the engine as a string.
constexpr const char* kDocumentText = "__member_document";

bool is_plain_name(const Text& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

// Defines __read_members(): the document text parsed as data (never run),
// then each member as one answer: "n" and the number's shortest round-trip
// digits ("-0" for negative zero), or "s" and the text JsonObject's reading
// gives before its conversion to GBK, cut at its first NUL. The answers are
// joined by NUL, which no answer then holds; null when there is no document.
std::string reading_function(const std::vector<Text>& names) {
  std::string list;
  for (const Text& name : names) {
    if (!list.empty()) list += ",";
    list += is_plain_name(name) ? "'" + name + "'" : "null";
  }
  return "function __read_members() {\n"
         "  var text = " +
         std::string(kDocumentText) + ", d;\n  delete " + kDocumentText +
         ";\n"
         "  try { d = JSON.parse(text); } catch (e) { return null; }\n"
         "  if (d == null) return null;\n"
         "  var names = [" +
         list +
         "], out = [];\n"
         "  for (var i = 0; i < names.length; i++) {\n"
         "    var s = '';\n"
         "    try {\n"
         "      var v = names[i] === null ? undefined : d[names[i]];\n"
         "      if (typeof v === 'number') s = 'n' + (v === 0 && 1 / v < 0 ? '-0' : String(v));\n"
         "      else s = 's' + (v == null ? '' : String(v));\n"
         "    } catch (e) { s = 's'; }\n"
         "    var nul = s.indexOf('\\u0000');\n"
         "    out.push(nul < 0 ? s : s.slice(0, nul));\n"
         "  }\n"
         "  return out.join('\\u0000');\n"
         "}\n";
}

// One answer of __read_members() (UTF-8) as get_member_text gives it.
Text member_text(std::string_view answer) {
  if (answer.empty()) return {};
  const std::string_view value = answer.substr(1);
  if (answer.front() == 'n') {
    double number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number_to_text(number);
  }
  return cut_at_nul(convert_encoding(value, Encoding::kUtf8, Encoding::kGbk));
}

}  // namespace

JsonMemberReader::JsonMemberReader(std::vector<Text> names) : names_(std::move(names)) {}
JsonMemberReader::~JsonMemberReader() = default;

bool JsonMemberReader::ready() {
  if (engine_ && engine_->usable()) return true;
  engine_.reset();
  try {
    auto engine = std::make_unique<ScriptEngine>();
    if (engine->usable() && engine->run(support_script) && engine->run(reading_function(names_))) {
      engine_ = std::move(engine);
    }
  } catch (const std::bad_alloc&) {
  }
  return engine_ != nullptr;
}

std::optional<std::vector<Text>> JsonMemberReader::read(const Text& text) {
  if (text.empty() || !ready()) return std::nullopt;
  if (!engine_->set_global_string(kDocumentText,
                                  convert_encoding(text, Encoding::kGbk, Encoding::kUtf8))) {
    return std::nullopt;
  }
  const std::optional<std::string> answers = engine_->call_text("__read_members");
  if (!answers) return std::nullopt;
  std::vector<Text> members;
  members.reserve(names_.size());
  std::string_view rest = *answers;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::size_t end = rest.find('\0');
    members.push_back(member_text(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return members;
}

}  // namespace orvendel
