#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

enum class BuilderSelectionIntent { change, question };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::BuilderSelectionIntent> {
  static constexpr std::string_view type = "BuilderSelectionIntent";
  static constexpr std::array<std::string_view, 2> values{"change", "question"};
};

namespace tarvik {

/// "수정" or "질문", as the message text shows the intent.
std::string_view labelOf(BuilderSelectionIntent intent);

struct BuilderSelectionBounds {
  double width = 0;
  double height = 0;
  bool operator==(const BuilderSelectionBounds&) const = default;
};

/// One element the user picked in the preview, with what they want of it.
struct BuilderSelection {
  int number = 1;
  BuilderSelectionIntent intent = BuilderSelectionIntent::change;
  std::string request{};
  std::string widgetType{};
  std::optional<std::string> text{};
  std::optional<std::string> sourcePath{};
  std::optional<int> line{};
  std::optional<int> column{};
  std::vector<std::string> widgetPath{};
  std::optional<BuilderSelectionBounds> bounds{};
  /// The picked widget's type when it is not the project's own code.
  std::optional<std::string> substitutedFrom{};
  bool operator==(const BuilderSelection&) const = default;
};

struct ScreenFeedbackContext {
  std::string appName{};
  std::string device{};
  double viewportWidth = 0;
  double viewportHeight = 0;
  std::string theme{};
  bool operator==(const ScreenFeedbackContext&) const = default;
};

/// The outgoing form of picked elements: a redacted text block for the AI service and a
/// JSON form for chat records. Nothing of a pick reaches either unredacted.
class ScreenFeedbackMessage {
 public:
  static constexpr std::size_t kMaxBytes = 32 * 1024;

  ScreenFeedbackMessage(const std::optional<ScreenFeedbackContext>& context,
                        const std::vector<BuilderSelection>& selections, bool includeScreenshots = false);
  ~ScreenFeedbackMessage();
  ScreenFeedbackMessage(const ScreenFeedbackMessage&);
  ScreenFeedbackMessage& operator=(const ScreenFeedbackMessage&);

  const std::string& text() const;
  std::size_t byteLength() const { return text().size(); }
  bool isTooLarge() const { return byteLength() > kMaxBytes; }
  bool isEmpty() const;
  bool includeScreenshots() const { return includeScreenshots_; }
  int availableScreenshotCount() const { return 0; }
  int screenshotCount() const { return includeScreenshots_ ? availableScreenshotCount() : 0; }
  bool questionsOnly() const;
  /// Each kept source path with its distinct lines, in first-seen order.
  const std::vector<std::pair<std::string, std::vector<int>>>& sourceLines() const;
  nlohmann::ordered_json toJson(bool inlineScreenshotData = false) const;

 private:
  struct Views;
  std::shared_ptr<Views> views_;
  bool includeScreenshots_;
};

/// Picks waiting to be sent; every change gives a new value. Selections are numbered 1, 2,
/// 3 … in list order.
class PendingScreenFeedback {
 public:
  PendingScreenFeedback(ScreenFeedbackContext context, std::vector<BuilderSelection> selections,
                        bool includeContext = true, bool includeScreenshots = false);

  const std::vector<BuilderSelection>& selections() const { return selections_; }
  const ScreenFeedbackContext& context() const { return context_; }
  bool includeContext() const { return includeContext_; }
  bool includeScreenshots() const { return includeScreenshots_; }

  PendingScreenFeedback append(const std::vector<BuilderSelection>& selections, ScreenFeedbackContext context) const;
  /// None when nothing is left; the same feedback when `number` is not there.
  std::optional<PendingScreenFeedback> without(int number) const;
  PendingScreenFeedback copyWith(std::optional<bool> includeContext, std::optional<bool> includeScreenshots) const;
  /// Built on first use, then kept.
  const ScreenFeedbackMessage& message() const;

  bool operator==(const PendingScreenFeedback& other) const {
    return selections_ == other.selections_ && context_ == other.context_ && includeContext_ == other.includeContext_ &&
           includeScreenshots_ == other.includeScreenshots_;
  }

 private:
  std::vector<BuilderSelection> selections_;
  ScreenFeedbackContext context_;
  bool includeContext_;
  bool includeScreenshots_;
  mutable std::shared_ptr<ScreenFeedbackMessage> message_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::BuilderSelectionBounds> {
  std::size_t operator()(const tarvik::BuilderSelectionBounds& b) const {
    return tarvik::platform::hashOf(b.width, b.height);
  }
};

template <>
struct std::hash<tarvik::BuilderSelection> {
  std::size_t operator()(const tarvik::BuilderSelection& s) const {
    const auto bounds = s.bounds ? std::hash<tarvik::BuilderSelectionBounds>{}(*s.bounds) : std::size_t{0x51ed27};
    return tarvik::platform::hashOf(s.number, s.intent, s.request, s.widgetType, s.text, s.sourcePath, s.line, s.column,
                                    s.widgetPath, bounds, s.substitutedFrom);
  }
};

template <>
struct std::hash<tarvik::ScreenFeedbackContext> {
  std::size_t operator()(const tarvik::ScreenFeedbackContext& c) const {
    return tarvik::platform::hashOf(c.appName, c.device, c.viewportWidth, c.viewportHeight, c.theme);
  }
};
