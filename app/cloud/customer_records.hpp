#pragma once

#include "app/cloud/cloud_json.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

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
  /// When the account was opened; none when the service did not say.
  std::optional<platform::WallTime> createdAt{};
  bool operator==(const CustomerAccount&) const = default;

  /// A copy with `notificationsEnabled` replaced.
  CustomerAccount withNotifications(bool enabled) const {
    auto copy = *this;
    copy.notificationsEnabled = enabled;
    return copy;
  }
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

  /// Exactly one revision, labelled as the base app: nothing was changed yet.
  bool isUntouchedBase() const;
  /// The first revision is labelled as the base app.
  bool startedFromBase() const;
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

/// The label of the first revision of an app started from the base app.
inline constexpr std::string_view kCustomerBaseRevisionLabel = "기본 앱";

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

namespace tarvik::detail {
inline long long wallTicks(platform::WallTime time) { return time.time_since_epoch().count(); }
inline std::optional<long long> wallTicks(const std::optional<platform::WallTime>& time) {
  return time ? std::optional<long long>(wallTicks(*time)) : std::nullopt;
}
}  // namespace tarvik::detail

template <>
struct std::hash<tarvik::CustomerAccount> {
  std::size_t operator()(const tarvik::CustomerAccount& a) const {
    return tarvik::platform::hashOf(a.email, a.displayName, a.businessName, a.role, a.aiEditsUsed, a.onboarded,
                                    a.notificationsEnabled, tarvik::detail::wallTicks(a.createdAt));
  }
};

template <>
struct std::hash<tarvik::CustomerRevision> {
  std::size_t operator()(const tarvik::CustomerRevision& r) const {
    return tarvik::platform::hashOf(r.id, r.label, tarvik::detail::wallTicks(r.createdAt));
  }
};

template <>
struct std::hash<tarvik::CustomerProject> {
  std::size_t operator()(const tarvik::CustomerProject& p) const {
    return tarvik::platform::hashOf(p.id, p.name, p.currentRevisionId, p.previewUrl, p.shareUrl,
                                    tarvik::detail::wallTicks(p.shareExpiresAt), p.revisions);
  }
};

template <>
struct std::hash<tarvik::CustomerBrand> {
  std::size_t operator()(const tarvik::CustomerBrand& b) const {
    return tarvik::platform::hashOf(b.colors, b.keywords, b.tone, b.shape, b.depth, b.motion);
  }
};

template <>
struct std::hash<tarvik::CustomerBuildPlan> {
  std::size_t operator()(const tarvik::CustomerBuildPlan& p) const {
    return tarvik::platform::hashOf(p.id, p.name, p.screens, p.features, p.brand);
  }
};

template <>
struct std::hash<tarvik::CustomerBuildJob> {
  std::size_t operator()(const tarvik::CustomerBuildJob& j) const {
    return tarvik::platform::hashOf(j.id, j.projectId, j.conversationId, j.kind, j.plan);
  }
};

template <>
struct std::hash<tarvik::CustomerSnapshot> {
  std::size_t operator()(const tarvik::CustomerSnapshot& s) const {
    return tarvik::platform::hashOf(s.account, s.projects, s.activeBuild, s.offline);
  }
};
