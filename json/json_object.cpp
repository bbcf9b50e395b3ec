/*
 * JsonObject keeps one JSON value in a global variable of a script engine, named by var_name_, and
 * does every read and write by building script source around that name and evaluating it. Source
 * goes into the engine converted from GBK to UTF-8, and text answers come back converted to GBK
 * and cut at their first NUL. A copy shares its engine, so a change made through either shows in
 * both, until one of them parses and so gets an engine of its own. Without an engine every call
 * does nothing and answers empty text, 0 or false.
 */
#include "json/json_object.h"

#include <new>
#include <optional>

#include "json/script_engine.h"
#include "json/support_script.h"
#include "text/byte_buffers.h"
#include "text/encoding.h"
#include "text/text_cutting.h"
#include "text/text_lists.h"
#include "text/text_numbers.h"
#include "text/text_search.h"

namespace orvendel {
namespace {

// The global that carries a document's text into the engine as a string.
constexpr const char* kDocumentText = "__document_text";

std::string to_engine(const Text& t) {
  return convert_encoding(t, Encoding::kGbk, Encoding::kUtf8);
}

Text from_engine(const std::string& utf8) {
  return cut_at_nul(convert_encoding(utf8, Encoding::kUtf8, Encoding::kGbk));
}

// A key that starts with "[" is an index and joins with no dot: "[0]" gives "da[0]", "title" gives
// "da.title".
Text separator_for(const Text& key) { return text_left(key, 1) == "[" ? "" : "."; }

}  // namespace

JsonObject::JsonObject() : var_name_("da") { start_engine(); }
JsonObject::~JsonObject() = default;
// Copying copies the shared_ptr, not the engine: both objects then address the same global in the
// same engine.
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;

void JsonObject::start_engine() {
  // Reset first, so that a failed or unusable engine, or a bad_alloc swallowed below, leaves
  // engine_ null.
  engine_.reset();
  try {
    auto engine = std::make_shared<ScriptEngine>();
    if (engine->usable()) engine_ = std::move(engine);
  } catch (const std::bad_alloc&) {
  }
  if (!engine_) return;
  engine_->run(support_script);
  // The value starts as an empty object.
  run("var " + var_name_ + "={}");
}

bool JsonObject::parse(const Text& text) {
  if (!engine_) return false;
  // A new engine for each document: nothing set or parsed before stays, and copies that shared the
  // old engine keep their value.
  start_engine();
  if (!engine_) return false;
  const Text& n = var_name_;
  // Set to null first, so that a failed set_global_string or a JSON.parse that throws leaves null
  // and parse answers false.
  run("var " + n + "=null");
  if (text.empty()) {
    run(n + "=undefined");
    return false;
  }
  // The text goes in as a string value and is read by JSON.parse: whoever
  // serves the document cannot make the program run anything.
  if (engine_->set_global_string(kDocumentText, to_engine(text)))
    run(concat_text("try {", n, "=JSON.parse(", kDocumentText, ")} finally {delete ", kDocumentText,
                    "}"));
  // "null !=" is also false for undefined; so empty text, text that is not JSON and the text
  // "null" all answer false.
  return boolean("null !=" + n);
}

Text JsonObject::to_json() { return text("JSON.stringify(" + var_name_ + ")"); }

void JsonObject::set_member(const Text& key, const Text& value, bool json) {
  if (json)
    run(concat_text(var_name_, ".", key, "= eval(", value.empty() ? Text("{}") : value, ")"));
  else
    run(concat_text(var_name_, ".", key, "='", value, "'"));
}

void JsonObject::set_member_json(const Text& key, const Text& json_text) {
  run(concat_text(var_name_, ".", key, "= eval(", json_text, ")"));
}

void JsonObject::set_member_number(const Text& key, double number) {
  run(concat_text(var_name_, ".", key, "=", number_to_text(number)));
}

double JsonObject::get_member_number(const Text& key) {
  return number(concat_text(var_name_, ".", key));
}

Text JsonObject::member_to_json(const Text& key) {
  return text(concat_text("JSON.stringify(", var_name_, ".", key, ")"));
}

Text JsonObject::get_member_text(const Text& key, bool json) {
  const Text path = concat_text(var_name_, separator_for(key), key);
  if (json) return text("JSON.stringify(" + path + ")");
  if (!engine_) return {};
  // A number goes through number_to_text rather than the engine's String(), so that, for example,
  // negative zero reads "-0".
  if (member_type(key) == kJsonNumber) return number_to_text(get_member_number(key));
  return text(path);
}

JsonObject JsonObject::get_member_object(const Text& key) {
  const Text json = text(concat_text("JSON.stringify(", var_name_, separator_for(key), key, ")"));
  JsonObject member;
  // The member comes back through its JSON text into an object with its own engine: changing it
  // does not change this one.
  member.parse(json);
  return member;
}

int JsonObject::member_count(const Text& key) {
  const Text path = key.empty() ? var_name_ : concat_text(var_name_, separator_for(key), key);
  // get__count is defined by the support script; its answer is rounded to int by real_to_int.
  return real_to_int(number("get__count(" + path + ")"));
}

void JsonObject::push_value(const Text& value, const Text& key, bool raw) {
  const Text path = key.empty() ? var_name_ : concat_text(var_name_, ".", key);
  const Text q = raw ? "" : "'";
  // A path that holds no array is first replaced by a new empty one; unless raw, the value is
  // pushed wrapped in single quotes as a string.
  run(concat_text("if (Object.prototype.toString.call(", path, ") != '[object Array]') { ", path,
                  "=new Array();} ", path, ".push(", q, value, q, ")"));
}

JsonObject JsonObject::get_element_object(int index, const Text& key) {
  const Text path = key.empty() ? var_name_ : concat_text(var_name_, ".", key);
  // The element comes back through its JSON text into a separate object, as in get_member_object.
  const Text json = text(concat_text("JSON.stringify(", path, "[", number_to_text(index), "])"));
  JsonObject element;
  element.parse(json);
  return element;
}

Text JsonObject::get_element_text(int index, const Text& key, bool json) {
  const Text path = key.empty() ? var_name_ : concat_text(var_name_, ".", key);
  const Text element = concat_text(path, "[", number_to_text(index), "]");
  return text(json ? "JSON.stringify(" + element + ")" : element);
}

void JsonObject::set_element(int index, const Text& value, bool raw) {
  const Text q = raw ? "" : "'";
  run(concat_text(var_name_, "[", number_to_text(index), "]=", q, value, q));
}

void JsonObject::remove_element(int index) {
  run(concat_text(var_name_, ".splice(", number_to_text(index), ",1)"));
}

void JsonObject::delete_member(const Text& key) {
  run(concat_text("delete ", var_name_, ".", key));
}

void JsonObject::reset_as(int type_code) {
  // An absent type code gives an empty object; codes other than absent, object and array leave the
  // value unchanged.
  if (type_code == kJsonAbsent || type_code == kJsonObject)
    run("var " + var_name_ + "={}");
  else if (type_code == kJsonArray)
    run("var " + var_name_ + "=new Array()");
}

void JsonObject::assign(const Text& value, bool raw) {
  const Text q = raw ? "" : "'";
  run(concat_text(var_name_, "=", q, value, q));
}

bool JsonObject::has_member(const Text& key) {
  return boolean(concat_text(var_name_, ".", key, " !=null"));
}

int JsonObject::member_names(TextList& names, const Text& key) {
  const Text path = key.empty() ? var_name_ : concat_text(var_name_, ".", key);
  // Gathered in the engine and read one at a time: a name may hold any
  // character, the "," a joined list would be split at included.
  const int count = real_to_int(number(concat_text(
      "var ary=[]; for (var key in ", path,
      ") {if (key !== 'toJSONString' && key !== 'parseJSON') ary.push(key);} ary.length")));
  list_clear(names);
  // Each name is read by its own evaluation, ary[0], ary[1] and so on, up to the count the
  // gathering gave.
  for (int i = 0; i < count; ++i)
    list_append(names, text(concat_text("ary[", number_to_text(i), "]")));
  // The temporary list is dropped so it does not stay in the engine's globals.
  run("ary=null");
  return list_count(names);
}

int JsonObject::member_type(const Text& key) {
  const Text path = key.empty() ? var_name_ : concat_text(var_name_, ".", key);
  // "==null" holds for both null and undefined, so a missing member and a null one are both
  // kJsonAbsent.
  if (boolean(path + "==null")) return kJsonAbsent;
  const Text type = text("typeof (" + path + ")");
  if (type == "string") return kJsonString;
  if (type == "number") return kJsonNumber;
  if (type == "object")
    return text_left(text("JSON.stringify(" + path + ")"), 1) == "[" ? kJsonArray : kJsonObject;
  return kJsonOther;
}

void JsonObject::clear() { run(var_name_ + "={}"); }

void JsonObject::run(const Text& source) {
  if (engine_) engine_->run(to_engine(source));
}

Text JsonObject::text(const Text& source) {
  if (!engine_) return {};
  const std::optional<std::string> answer = engine_->text(to_engine(source));
  // No answer from the engine gives empty text, the same as an empty string member.
  return answer ? from_engine(*answer) : Text();
}

double JsonObject::number(const Text& source) {
  return engine_ ? engine_->number(to_engine(source)).value_or(0) : 0;
}

bool JsonObject::boolean(const Text& source) {
  return engine_ && engine_->boolean(to_engine(source)).value_or(false);
}

}  // namespace orvendel
