#pragma once

// The team-workspace catalogue of a user. Parsers refuse a catalogue whole with a
// `FormatError` ("Unknown IDE workspace schema", "Invalid IDE workspace catalog",
// "Invalid IDE workspace"), a `CustomerTypeError` for a missing or mistyped member, or the
// date parser's `FormatError`.

#include "app/contracts/json.hpp"
#include "app/contracts/wire/iso_time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

struct CustomerIdeWorkspace {
  /// 48 lower-case hexadecimal digits.
  std::string id;
  std::string name;
  /// "admin" or "customer": the user's role in this workspace.
  std::string role;
  std::int64_t memberCount = 0;
  std::int64_t appCount = 0;
  Microseconds createdAt{};
  bool isDefault = false;
  bool operator==(const CustomerIdeWorkspace&) const = default;

  static CustomerIdeWorkspace fromJson(const Json& object);
  Json toJson() const;
};

struct CustomerIdeWorkspaces {
  std::string userId;
  /// The service's version of the user's selection, sent back when switching.
  std::int64_t revision = 0;
  std::optional<std::string> selectedWorkspaceId;
  /// Only in the reply to a create request; never written by `toJson`.
  std::optional<std::string> createdWorkspaceId;
  /// At most 100, ids distinct, in the order received.
  std::vector<CustomerIdeWorkspace> workspaces;
  bool operator==(const CustomerIdeWorkspaces&) const = default;

  static CustomerIdeWorkspaces fromJson(const Json& object);
  Json toJson() const;
  /// The compact JSON text of `toJson`: the value of the cache record.
  std::string encode() const;
  const CustomerIdeWorkspace* find(const std::optional<std::string>& id) const;
};

/// Preferences key prefix of the cached catalogue; the cache scope follows.
inline constexpr std::string_view kIdeWorkspaceCachePrefix = "tarvik.ide-workspaces.v1.";
/// Longest cached value read back, in UTF-16 code units.
inline constexpr std::size_t kIdeWorkspaceCacheLimit = 131'072;

/// Reads a cached catalogue: none or a value over the limit fails as "Missing workspace
/// cache" without being parsed; a catalogue of another user fails with the state error
/// "WORKSPACE_IDENTITY_CHANGED".
CustomerIdeWorkspaces decodeIdeWorkspaceCache(const std::optional<std::string>& value, std::string_view userId);

}  // namespace tarvik
