#include "app/cloud/customer_records.hpp"

#include "app/cloud/customer_json_fields.hpp"
#include "app/contracts/wire/iso_time.hpp"
#include "platform/base/errors.hpp"

#include <cctype>

namespace tarvik {

using platform::FormatError;

std::string_view customerRoleWireValue(CustomerRole role) { return platform::enumValueName(role); }

std::optional<CustomerRole> customerRoleFromWire(std::string_view value) {
  return platform::enumFromName<CustomerRole>(value);
}

namespace {

using namespace json_field;

bool isHexColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

CustomerRevision revisionFromJson(const Json& object) {
  return CustomerRevision{requiredText(object, "id"), requiredText(object, "label"), requiredTime(object, "createdAt")};
}

CustomerProject projectFromJson(const Json& object) {
  CustomerProject project;
  project.id = requiredText(object, "id");
  project.name = requiredText(object, "name");
  project.currentRevisionId = requiredText(object, "currentRevisionId");
  project.previewUrl = optionalText(object, "previewUrl");
  project.shareUrl = optionalText(object, "shareUrl");
  if (!absentOrNull(object, "shareExpiresAt")) project.shareExpiresAt = requiredTime(object, "shareExpiresAt");
  for (const auto& revision : requiredList(object, "revisions")) project.revisions.push_back(revisionFromJson(revision));
  return project;
}

CustomerBuildJob buildJobFromJson(const Json& object) {
  CustomerBuildJob job;
  job.id = requiredText(object, "id");
  job.projectId = requiredText(object, "projectId");
  job.conversationId = optionalText(object, "conversationId");
  job.kind = requiredText(object, "kind");
  const auto& plan = member(object, "plan");
  if (!plan.is_object()) throw FormatError("\"plan\" is not an object");
  job.plan = customerBuildPlanFromJson(plan);
  return job;
}

}  // namespace

std::optional<CustomerBrand> CustomerBrand::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto colors = value.find("colors");
  if (colors == value.end() || !colors->is_array() || colors->empty()) return std::nullopt;
  CustomerBrand brand;
  for (const auto& colour : *colors) {
    if (!colour.is_string() || !isHexColour(colour.get<std::string>())) return std::nullopt;
    brand.colors.push_back(colour.get<std::string>());
  }
  auto keywords = value.find("keywords");
  if (keywords != value.end() && keywords->is_array()) {
    for (const auto& keyword : *keywords) {
      if (keyword.is_string()) brand.keywords.push_back(keyword.get<std::string>());
    }
  }
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  brand.tone = text("tone");
  brand.shape = text("shape");
  brand.depth = text("depth");
  brand.motion = text("motion");
  return brand;
}

CustomerBuildPlan customerBuildPlanFromJson(const Json& object) {
  CustomerBuildPlan plan;
  plan.id = requiredText(object, "id");
  plan.name = requiredText(object, "name");
  plan.screens = requiredTexts(object, "screens");
  plan.features = requiredTexts(object, "features");
  auto brand = object.find("brand");
  if (brand != object.end()) plan.brand = CustomerBrand::fromJson(*brand);
  return plan;
}

CustomerAccount customerAccountFromProfile(const Json& object) {
  CustomerAccount account;
  account.email = absentOrNull(object, "email") ? std::string() : requiredText(object, "email");
  account.displayName = requiredText(object, "displayName");
  account.businessName = requiredText(object, "businessName");
  const auto& plan = member(object, "plan");
  auto role = plan.is_string() ? customerRoleFromWire(plan.get<std::string>()) : std::nullopt;
  if (!role) throw FormatError("Invalid plan");
  account.role = *role;
  account.aiEditsUsed = requiredInteger(object, "aiEditsUsed");
  account.onboarded = requiredBool(object, "onboarded");
  account.notificationsEnabled = requiredBool(object, "notificationsEnabled");
  account.createdAt = lenientTime(object, "createdAt");
  return account;
}

CustomerSnapshot customerSnapshotFromWorkspace(const Json& object) {
  CustomerSnapshot snapshot;
  const auto& account = member(object, "account");
  if (!account.is_object()) throw FormatError("\"account\" is not an object");
  snapshot.account = customerAccountFromProfile(account);
  for (const auto& project : requiredList(object, "projects")) snapshot.projects.push_back(projectFromJson(project));
  if (!absentOrNull(object, "activeBuild")) {
    const auto& build = object.at("activeBuild");
    if (!build.is_object()) throw FormatError("\"activeBuild\" is not an object");
    snapshot.activeBuild = buildJobFromJson(build);
  }
  return snapshot;
}

Json customerProfileJson(const CustomerAccount& account) {
  Json profile = Json::object();
  profile["email"] = account.email;
  profile["displayName"] = account.displayName;
  profile["businessName"] = account.businessName;
  profile["plan"] = std::string(customerRoleWireValue(account.role));
  profile["aiEditsUsed"] = account.aiEditsUsed;
  profile["onboarded"] = account.onboarded;
  profile["notificationsEnabled"] = account.notificationsEnabled;
  if (account.createdAt) profile["createdAt"] = formatIsoWallTime(*account.createdAt);
  return profile;
}

bool CustomerProject::isUntouchedBase() const {
  return revisions.size() == 1 && revisions.front().label == kCustomerBaseRevisionLabel;
}

bool CustomerProject::startedFromBase() const {
  return !revisions.empty() && revisions.front().label == kCustomerBaseRevisionLabel;
}

namespace json_field {

const Json& member(const Json& object, const char* key) {
  if (!object.is_object()) throw FormatError("Expected an object");
  auto it = object.find(key);
  if (it == object.end()) throw FormatError(std::string("Missing \"") + key + "\"");
  return *it;
}

std::string requiredText(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_string()) throw FormatError(std::string("\"") + key + "\" is not a text");
  return value.get<std::string>();
}

bool requiredBool(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_boolean()) throw FormatError(std::string("\"") + key + "\" is not a boolean");
  return value.get<bool>();
}

long long requiredInteger(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_number_integer()) throw FormatError(std::string("\"") + key + "\" is not an integer");
  return value.get<long long>();
}

const Json& requiredList(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_array()) throw FormatError(std::string("\"") + key + "\" is not a list");
  return value;
}

std::vector<std::string> requiredTexts(const Json& object, const char* key) {
  std::vector<std::string> out;
  for (const auto& element : requiredList(object, key)) {
    if (!element.is_string()) throw FormatError(std::string("\"") + key + "\" holds a non-text");
    out.push_back(element.get<std::string>());
  }
  return out;
}

platform::WallTime requiredTime(const Json& object, const char* key) {
  auto text = requiredText(object, key);
  auto time = parseIsoWallTime(text);
  if (!time) throw FormatError(std::string("\"") + key + "\" is not a time");
  return *time;
}

bool absentOrNull(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  if (absentOrNull(object, key)) return std::nullopt;
  return requiredText(object, key);
}

std::optional<platform::WallTime> lenientTime(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return parseIsoWallTime(it->get<std::string>());
}

}  // namespace json_field

}  // namespace tarvik
