#pragma once

#include "app/agent_team/team_verification.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// The user's chosen task per project folder: the folder's canonical path and the task's
/// key, in the order the folders were first chosen.
using TeamVerificationSelection = std::vector<std::pair<std::string, std::string>>;

/// The verification history file "verification-runs.json": compact JSON, one object
/// {"version":1,"history":[attempts, oldest first],"selection":{folder: task key}}.
namespace team_verification_file {

inline constexpr const char* kFileName = "verification-runs.json";

struct Contents {
  std::vector<TeamVerification> history;
  TeamVerificationSelection selection;
  bool operator==(const Contents&) const = default;
};

std::string encode(const Contents& contents);
/// The whole file or a throw: malformed JSON fails as the parser's error, anything else
/// with `FormatError` ("Version" for a file that is not version 1). Nothing is dropped or
/// repaired.
Contents decode(std::string_view text);

}  // namespace team_verification_file

}  // namespace tarvik
