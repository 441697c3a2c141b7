#pragma once

#include "app/contracts/ide_ai_failure.hpp"

#include <exception>
#include <optional>
#include <string>

namespace tarvik {

/// The user-facing texts of failed AI turns.
struct IdeAiCopy {
  static std::string of(IdeAiFailureKind kind);
  /// The text of an `IdeAiFailure`; none for any other error.
  static std::optional<std::string> maybeOf(std::exception_ptr error);
  /// Whether a conversation can go on after a failure of this kind.
  static bool sessionSurvives(IdeAiFailureKind kind);
};

}  // namespace tarvik
