#pragma once

#include <nlohmann/json.hpp>

namespace tarvik {

/// JSON as the program reads and writes it: the cloud API, the language server protocol
/// and the stored files of the workspace. Members keep the order in which they were
/// written or received.
using Json = nlohmann::ordered_json;

}  // namespace tarvik
