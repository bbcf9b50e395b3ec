// The one user of the JSON library (nlohmann-json): records written as JSON.
#include <nlohmann/json.hpp>

#include "cli/output_lines.h"

namespace orvendel::cli {

std::string json_line(const Record& record) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Field& field : record) {
    std::visit([&](const auto& value) { object[field.name] = value; }, field.value);
  }
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace orvendel::cli
