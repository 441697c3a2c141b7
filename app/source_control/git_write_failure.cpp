#include "app/source_control/git_write_failure.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

/// `number` occurs in `text` with no letter or digit right before or after it.
bool containsWholeNumber(std::string_view text, std::string_view number) {
  for (auto at = text.find(number); at != std::string_view::npos; at = text.find(number, at + 1)) {
    const bool before = at > 0 && isWordCharacter(text[at - 1]);
    const auto end = at + number.size();
    const bool after = end < text.size() && isWordCharacter(text[end]);
    if (!before && !after) return true;
  }
  return false;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

}  // namespace

GitWriteFailure::GitWriteFailure(GitWriteFailureKind kind)
    : std::runtime_error("GitWriteFailure(" + std::string(platform::enumValueName(kind)) + ")"), kind_(kind) {}

GitWriteFailureKind classifyGitFailure(std::string_view standardOutput, std::string_view standardError) {
  std::string text;
  text.reserve(standardOutput.size() + 1 + standardError.size());
  text.append(standardOutput).append("\n").append(standardError);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (containsAny(text, {"authentication", "permission denied", "could not read username"}) ||
      containsWholeNumber(text, "403") || containsWholeNumber(text, "401")) {
    return GitWriteFailureKind::authentication;
  }
  if (containsAny(text, {"non-fast-forward", "[rejected]", "fetch first"})) return GitWriteFailureKind::rejected;
  if (containsAny(text, {"tell me who you are", "unable to auto-detect email", "gpg failed", "failed to sign"})) {
    return GitWriteFailureKind::identity;
  }
  if (containsAny(text, {"unmerged", "unresolved conflict"})) return GitWriteFailureKind::conflict;
  return GitWriteFailureKind::unavailable;
}

}  // namespace tarvik
