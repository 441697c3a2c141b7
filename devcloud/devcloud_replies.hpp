#pragma once

// Reply helpers shared by devcloud's endpoint handlers.

#include "devcloud/devcloud_store.hpp"
#include "platform/net/loopback_http_server.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::devcloud {

using Json = nlohmann::ordered_json;

platform::HttpServerResponse jsonResponse(int status, const Json& body);
/// The service's typed error: {"className": "customer.CustomerWorkspaceException", "data": {"code": …}}.
platform::HttpServerResponse workspaceError(int status, const std::string& code);
/// The text with the five characters that HTML gives meaning to as character references.
std::string htmlEscaped(std::string_view text);
/// "YYYY-MM-DDTHH:MM:SSZ".
std::string isoTime(std::int64_t seconds);
/// The text member `key` of a request body, or none.
std::optional<std::string> text(const Json& body, const char* key);
/// An account as the profile object of a snapshot.
Json profileOf(const Account& account);

}  // namespace tarvik::devcloud
