#pragma once

#include "app/builder/screen_feedback.hpp"

#include <string>
#include <vector>

namespace tarvik {

struct PreviewAnnotation;
struct PreviewScreenInfo;

/// Turns the requests a user made on the live preview, and the screen they made them on,
/// into the screen feedback the chats take and the text the clipboard gets.
struct PreviewFeedbackBridge {
  /// One selection per annotation, in order: a question stays a question, anything else
  /// asks for a change.
  static std::vector<BuilderSelection> selections(const std::vector<PreviewAnnotation>& annotations);
  static ScreenFeedbackContext context(const PreviewScreenInfo& screen);
  /// The feedback text, redacted; without any screen detail it has no header line.
  static std::string text(const std::vector<PreviewAnnotation>& annotations, const PreviewScreenInfo& screen);
};

}  // namespace tarvik
