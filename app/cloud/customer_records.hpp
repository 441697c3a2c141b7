#pragma once

#include "app/cloud/cloud_json.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The account's plan: administrators get the development environment; the two customer
/// plans are treated alike.
enum class CustomerRole { admin, free, pro };

/// The wire value of "plan" for a role, and back (none for any other value).
std::string_view customerRoleWireValue(CustomerRole role);
std::optional<CustomerRole> customerRoleFromWire(std::string_view value);

struct CustomerAccount {
  std::string email;
  std::string displayName;
  std::string businessName;
  CustomerRole role = CustomerRole::free;
  long long aiEditsUsed = 0;
  bool onboarded = false;
  bool notificationsEnabled = false;
  bool operator==(const CustomerAccount&) const = default;
};

struct CustomerRevision {
  std::string id;
  std::string label;
  platform::WallTime createdAt;
  bool operator==(const CustomerRevision&) const = default;
};

struct CustomerProject {
  std::string id;
  std::string name;
  std::string currentRevisionId;
  std::optional<std::string> previewUrl;
  std::optional<std::string> shareUrl;
  std::optional<platform::WallTime> shareExpiresAt;
  std::vector<CustomerRevision> revisions;
  bool operator==(const CustomerProject&) const = default;
};

struct CustomerBrand {
  std::vector<std::string> colors;
  std::vector<std::string> keywords;
  std::optional<std::string> tone;
  std::optional<std::string> shape;
  std::optional<std::string> depth;
  std::optional<std::string> motion;
  bool operator==(const CustomerBrand&) const = default;

  /// None when `value` is not an object or its "colors" are not a non-empty list of
  /// "#RRGGBB" texts.
  static std::optional<CustomerBrand> fromJson(const Json& value);
};

struct CustomerBuildPlan {
  std::string id;
  std::string name;
  std::vector<std::string> screens;
  std::vector<std::string> features;
  std::optional<CustomerBrand> brand;
  bool operator==(const CustomerBuildPlan&) const = default;
};

struct CustomerBuildJob {
  std::string id;
  std::string projectId;
  std::optional<std::string> conversationId;
  std::string kind;
  CustomerBuildPlan plan;
  bool operator==(const CustomerBuildJob&) const = default;
};

/// One user's workspace as the service describes it. `offline` marks the copy built from
/// the stored account while the service cannot be reached.
struct CustomerSnapshot {
  CustomerAccount account;
  std::vector<CustomerProject> projects;
  std::optional<CustomerBuildJob> activeBuild;
  bool offline = false;
  bool operator==(const CustomerSnapshot&) const = default;
};

/// Decoders of the service's JSON. Required members that are missing or of another type
/// fail with `FormatError`; optional members are lenient.
CustomerSnapshot customerSnapshotFromWorkspace(const Json& object);
CustomerAccount customerAccountFromProfile(const Json& object);
CustomerBuildPlan customerBuildPlanFromJson(const Json& object);

/// The profile form of an account (as the service sends it), for the offline copy.
Json customerProfileJson(const CustomerAccount& account);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CustomerRole> {
  static constexpr std::string_view type = "CustomerRole";
  static constexpr std::array<std::string_view, 3> values{"admin", "free", "pro"};
};
