#pragma once

#include "app/builder/screen_feedback.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// One request of the builder chat.
struct BuilderRequest {
  std::string request{};
  /// The open project folder as the chat knows it (links not yet resolved).
  std::string projectPath{};
  std::vector<BuilderSelection> selections{};
  /// None when the user left the preview's context out.
  std::optional<ScreenFeedbackContext> feedbackContext{};

  bool operator==(const BuilderRequest&) const = default;
  /// The same project with another text; each given value replaces the old one.
  BuilderRequest copyWith(std::string text, std::optional<std::vector<BuilderSelection>> newSelections = std::nullopt,
                          std::optional<std::optional<ScreenFeedbackContext>> newContext = std::nullopt) const;
};

/// Answers whether project files may be written now.
using CanApply = std::function<bool()>;

}  // namespace tarvik
