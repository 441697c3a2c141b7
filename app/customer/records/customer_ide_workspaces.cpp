#include "app/customer/records/customer_ide_workspaces.hpp"

#include "app/customer/records/customer_record_fields.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <unordered_set>

namespace tarvik {

using namespace customer_fields;

namespace {

bool ideNameHasControl(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

CustomerIdeWorkspace CustomerIdeWorkspace::fromJson(const Json& json) {
  object(json, "workspace");
  CustomerIdeWorkspace workspace;
  workspace.id = text(json, "id");
  workspace.name = text(json, "name");
  workspace.role = text(json, "role");
  workspace.memberCount = integer(json, "memberCount");
  workspace.appCount = integer(json, "appCount");
  workspace.createdAt = time(json, "createdAt");
  workspace.isDefault = boolean(json, "isDefault");
  const bool valid = isIdeWorkspaceKey(workspace.id) && !isBlankText(workspace.name) &&
                     platform::codePointLength(workspace.name) <= 80 && !ideNameHasControl(workspace.name) &&
                     (workspace.role == "admin" || workspace.role == "customer") && workspace.memberCount > 0 &&
                     workspace.appCount >= 0;
  if (!valid) throw platform::FormatError("Invalid IDE workspace");
  return workspace;
}

Json CustomerIdeWorkspace::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  json["role"] = role;
  json["memberCount"] = memberCount;
  json["appCount"] = appCount;
  json["createdAt"] = formatUtc(createdAt);
  json["isDefault"] = isDefault;
  return json;
}

CustomerIdeWorkspaces CustomerIdeWorkspaces::fromJson(const Json& json) {
  object(json, "catalog");
  const auto schema = json.find("schema");
  if (schema == json.end() || !schema->is_number() || *schema != 1) {
    throw platform::FormatError("Unknown IDE workspace schema");
  }
  CustomerIdeWorkspaces catalog;
  catalog.userId = text(json, "userId");
  catalog.revision = integer(json, "revision");
  catalog.selectedWorkspaceId = optionalText(json, "selectedWorkspaceId");
  catalog.createdWorkspaceId = optionalText(json, "createdWorkspaceId");
  for (const Json& workspace : objects(json, "workspaces")) {
    catalog.workspaces.push_back(CustomerIdeWorkspace::fromJson(workspace));
  }
  std::unordered_set<std::string> ids;
  for (const auto& workspace : catalog.workspaces) ids.insert(workspace.id);
  const auto known = [&](const std::optional<std::string>& id) { return !id || ids.contains(*id); };
  const bool valid = isCustomerUserId(catalog.userId) && catalog.revision >= 0 &&
                     ids.size() == catalog.workspaces.size() && ids.size() <= 100 &&
                     known(catalog.selectedWorkspaceId) && known(catalog.createdWorkspaceId);
  if (!valid) throw platform::FormatError("Invalid IDE workspace catalog");
  return catalog;
}

Json CustomerIdeWorkspaces::toJson() const {
  Json json = Json::object();
  json["schema"] = 1;
  json["userId"] = userId;
  json["revision"] = revision;
  json["selectedWorkspaceId"] = selectedWorkspaceId ? Json(*selectedWorkspaceId) : Json(nullptr);
  Json list = Json::array();
  for (const auto& workspace : workspaces) list.push_back(workspace.toJson());
  json["workspaces"] = std::move(list);
  return json;
}

std::string CustomerIdeWorkspaces::encode() const { return toJson().dump(); }

const CustomerIdeWorkspace* CustomerIdeWorkspaces::find(const std::optional<std::string>& id) const {
  if (!id) return nullptr;
  for (const auto& workspace : workspaces) {
    if (workspace.id == *id) return &workspace;
  }
  return nullptr;
}

CustomerIdeWorkspaces decodeIdeWorkspaceCache(const std::optional<std::string>& value, std::string_view userId) {
  if (!value || platform::utf16Length(*value) > kIdeWorkspaceCacheLimit) {
    throw platform::FormatError("Missing workspace cache");
  }
  const Json json = Json::parse(*value, nullptr, false);
  if (json.is_discarded()) throw platform::FormatError("Invalid workspace cache");
  auto catalog = CustomerIdeWorkspaces::fromJson(json);
  if (catalog.userId != userId) throw platform::StateError("WORKSPACE_IDENTITY_CHANGED");
  return catalog;
}

}  // namespace tarvik
