#include "app/builder/screen_feedback.hpp"

#include "app/builder/screen_feedback_redactor.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {
namespace {

using FeedbackJson = nlohmann::ordered_json;

struct SelectionView {
  int number = 0;
  BuilderSelectionIntent intent{};
  std::string widgetType;
  std::string request;
  std::optional<std::string> text;
  std::optional<std::string> path;
  std::optional<int> line;
  std::optional<int> column;
  std::vector<std::string> widgetPath;
  std::optional<std::pair<long long, long long>> size;
  std::optional<std::string> substitutedFrom;
};

struct ContextView {
  std::string appName;
  std::string device;
  std::string theme;
  std::optional<std::pair<long long, long long>> viewport;
};

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

SelectionView viewOf(const BuilderSelection& s) {
  using R = ScreenFeedbackRedactor;
  SelectionView v;
  v.number = s.number;
  v.intent = s.intent;
  v.path = R::relativePath(s.sourcePath);
  if (v.path && s.line && *s.line >= 1) v.line = s.line;
  if (v.line && s.column && *s.column >= 1) v.column = s.column;
  std::vector<std::string> names;
  for (const auto& name : s.widgetPath) {
    auto cleaned = R::line(name, false, 60);
    if (!cleaned.empty()) names.push_back(std::move(cleaned));
  }
  if (names.size() > 40) {
    std::vector<std::string> kept{"…"};
    kept.insert(kept.end(), names.end() - 39, names.end());
    names = std::move(kept);
  }
  v.widgetPath = std::move(names);
  v.widgetType = R::line(s.widgetType, false);
  if (v.widgetType.empty()) v.widgetType = "Widget";
  v.request = R::block(s.request);
  if (s.text) v.text = nonEmpty(R::line(*s.text, true));
  if (s.substitutedFrom) v.substitutedFrom = nonEmpty(R::line(*s.substitutedFrom, false));
  if (s.bounds) {
    const auto [w, h] = std::pair{s.bounds->width, s.bounds->height};
    if (std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0 && w <= 100'000 && h <= 100'000) {
      v.size = std::pair{std::llround(w), std::llround(h)};
    }
  }
  return v;
}

std::optional<ContextView> viewOf(const std::optional<ScreenFeedbackContext>& context) {
  if (!context) return std::nullopt;
  using R = ScreenFeedbackRedactor;
  ContextView v;
  const double w = context->viewportWidth;
  const double h = context->viewportHeight;
  if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && w <= 100'000 && h <= 100'000) {
    v.viewport = std::pair{std::llround(w), std::llround(h)};
  }
  v.appName = R::line(context->appName, false, 80);
  v.device = R::line(context->device, false, 40);
  v.theme = R::line(context->theme, false, 40);
  if (v.appName.empty() && v.device.empty() && v.theme.empty() && !v.viewport) return std::nullopt;
  return v;
}

std::string sizeText(const std::pair<long long, long long>& size) {
  return std::to_string(size.first) + "×" + std::to_string(size.second);
}

std::vector<BuilderSelection> renumbered(std::vector<BuilderSelection> selections) {
  for (std::size_t i = 0; i < selections.size(); ++i) selections[i].number = static_cast<int>(i + 1);
  return selections;
}

}  // namespace

std::string_view labelOf(BuilderSelectionIntent intent) {
  return intent == BuilderSelectionIntent::question ? "질문" : "수정";
}

struct ScreenFeedbackMessage::Views {
  std::vector<SelectionView> selections;
  std::optional<ContextView> context;
  std::optional<std::string> text;
  std::optional<std::vector<std::pair<std::string, std::vector<int>>>> sourceLines;
};

ScreenFeedbackMessage::ScreenFeedbackMessage(const std::optional<ScreenFeedbackContext>& context,
                                             const std::vector<BuilderSelection>& selections, bool includeScreenshots)
    : views_(std::make_shared<Views>()), includeScreenshots_(includeScreenshots) {
  for (const auto& s : selections) views_->selections.push_back(viewOf(s));
  views_->context = viewOf(context);
}

ScreenFeedbackMessage::~ScreenFeedbackMessage() = default;
ScreenFeedbackMessage::ScreenFeedbackMessage(const ScreenFeedbackMessage&) = default;
ScreenFeedbackMessage& ScreenFeedbackMessage::operator=(const ScreenFeedbackMessage&) = default;

bool ScreenFeedbackMessage::isEmpty() const { return views_->selections.empty(); }

bool ScreenFeedbackMessage::questionsOnly() const {
  return !views_->selections.empty() && std::all_of(views_->selections.begin(), views_->selections.end(), [](auto& s) {
    return s.intent == BuilderSelectionIntent::question;
  });
}

const std::string& ScreenFeedbackMessage::text() const {
  if (views_->text) return *views_->text;
  std::string out;
  if (const auto& c = views_->context) {
    out = "화면 피드백";
    std::vector<std::string> parts;
    if (!c->appName.empty()) parts.push_back(c->appName);
    std::string device = c->device;
    if (c->viewport) device += (device.empty() ? "" : " ") + sizeText(*c->viewport);
    if (!device.empty()) parts.push_back(device);
    if (!c->theme.empty()) parts.push_back(c->theme);
    for (const auto& part : parts) out += " · " + part;
  }
  for (const auto& s : views_->selections) {
    if (!out.empty()) out += "\n\n";
    out += "#" + std::to_string(s.number) + " [" + std::string(labelOf(s.intent)) + "] " + s.widgetType;
    if (s.text) out += " \"" + *s.text + "\"";
    if (s.substitutedFrom) out += "\n   대체  " + *s.substitutedFrom + " → " + s.widgetType + " (내 코드 위젯으로 바꿈)";
    if (s.path) {
      out += "\n   위치  " + *s.path;
      if (s.line) out += ":" + std::to_string(*s.line);
      if (s.column) out += ":" + std::to_string(*s.column);
    }
    if (!s.widgetPath.empty()) {
      out += "\n   경로  ";
      for (std::size_t i = 0; i < s.widgetPath.size(); ++i) out += (i ? " › " : "") + s.widgetPath[i];
    }
    if (s.size) out += "\n   크기  " + sizeText(*s.size);
    if (!s.request.empty()) {
      out += "\n   요청  ";
      for (const char c : s.request) out += c == '\n' ? std::string("\n       ") : std::string(1, c);
    }
  }
  views_->text = std::move(out);
  return *views_->text;
}

const std::vector<std::pair<std::string, std::vector<int>>>& ScreenFeedbackMessage::sourceLines() const {
  if (!views_->sourceLines) {
    std::vector<std::pair<std::string, std::vector<int>>> lines;
    for (const auto& s : views_->selections) {
      if (!s.path) continue;
      auto it = std::find_if(lines.begin(), lines.end(), [&](auto& entry) { return entry.first == *s.path; });
      if (it == lines.end()) {
        lines.emplace_back(*s.path, std::vector<int>{});
        it = lines.end() - 1;
      }
      if (s.line && std::find(it->second.begin(), it->second.end(), *s.line) == it->second.end()) {
        it->second.push_back(*s.line);
      }
    }
    views_->sourceLines = std::move(lines);
  }
  return *views_->sourceLines;
}

FeedbackJson ScreenFeedbackMessage::toJson(bool) const {
  FeedbackJson out = FeedbackJson::object();
  if (const auto& c = views_->context) {
    FeedbackJson context = FeedbackJson::object();
    if (!c->appName.empty()) context["appName"] = c->appName;
    if (!c->device.empty()) context["device"] = c->device;
    if (c->viewport) context["viewport"] = {{"width", c->viewport->first}, {"height", c->viewport->second}};
    if (!c->theme.empty()) context["theme"] = c->theme;
    out["context"] = std::move(context);
  }
  FeedbackJson list = FeedbackJson::array();
  for (const auto& s : views_->selections) {
    FeedbackJson item = FeedbackJson::object();
    item["number"] = s.number;
    item["intent"] = std::string(platform::enumValueName(s.intent));
    item["widgetType"] = s.widgetType;
    if (s.text) item["text"] = *s.text;
    if (s.substitutedFrom) item["substitutedFrom"] = *s.substitutedFrom;
    if (s.path) {
      FeedbackJson source{{"path", *s.path}};
      if (s.line) source["line"] = *s.line;
      if (s.column) source["column"] = *s.column;
      item["source"] = std::move(source);
    }
    if (!s.widgetPath.empty()) item["path"] = s.widgetPath;
    if (s.size) item["bounds"] = {{"width", s.size->first}, {"height", s.size->second}};
    if (!s.request.empty()) item["request"] = s.request;
    list.push_back(std::move(item));
  }
  out["selections"] = std::move(list);
  return out;
}

PendingScreenFeedback::PendingScreenFeedback(ScreenFeedbackContext context, std::vector<BuilderSelection> selections,
                                             bool includeContext, bool includeScreenshots)
    : selections_(renumbered(std::move(selections))),
      context_(std::move(context)),
      includeContext_(includeContext),
      includeScreenshots_(includeScreenshots) {}

PendingScreenFeedback PendingScreenFeedback::append(const std::vector<BuilderSelection>& selections,
                                                    ScreenFeedbackContext context) const {
  auto all = selections_;
  all.insert(all.end(), selections.begin(), selections.end());
  return PendingScreenFeedback(std::move(context), std::move(all), includeContext_, includeScreenshots_);
}

std::optional<PendingScreenFeedback> PendingScreenFeedback::without(int number) const {
  std::vector<BuilderSelection> rest;
  for (const auto& s : selections_) {
    if (s.number != number) rest.push_back(s);
  }
  if (rest.size() == selections_.size()) return *this;
  if (rest.empty()) return std::nullopt;
  return PendingScreenFeedback(context_, std::move(rest), includeContext_, includeScreenshots_);
}

PendingScreenFeedback PendingScreenFeedback::copyWith(std::optional<bool> includeContext,
                                                      std::optional<bool> includeScreenshots) const {
  return PendingScreenFeedback(context_, selections_, includeContext.value_or(includeContext_),
                               includeScreenshots.value_or(includeScreenshots_));
}

const ScreenFeedbackMessage& PendingScreenFeedback::message() const {
  if (!message_) {
    message_ = std::make_shared<ScreenFeedbackMessage>(
        includeContext_ ? std::optional<ScreenFeedbackContext>(context_) : std::nullopt, selections_,
        includeScreenshots_);
  }
  return *message_;
}

}  // namespace tarvik
