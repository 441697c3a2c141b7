#include "app/editor/web/monaco_host.hpp"

#include "app/editor/web/monaco_page.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/webview/web_view_controller.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tarvik {

namespace monaco_host_detail {

std::string mimeTypeOf(const std::string& path) {
  auto ends = [&](std::string_view suffix) { return path.ends_with(suffix); };
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".html")) return "text/html";
  if (ends(".json")) return "application/json";
  if (ends(".ttf")) return "font/ttf";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

template <class... Args>
std::string hostCall(std::string_view function, Args&&... jsonArguments) {
  const std::vector<std::string> arguments{std::string(std::forward<Args>(jsonArguments))...};
  std::string expression = "window.__tarvikHost." + std::string(function) + "(";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) expression += ", ";
    expression += arguments[i];
  }
  return expression + ")";
}

std::string markersJson(const std::vector<TarvikMonacoMarker>& markers) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& m : markers) {
    list.push_back({{"startLine", m.startLine},
                    {"startColumn", m.startColumn},
                    {"endLine", m.endLine},
                    {"endColumn", m.endColumn},
                    {"message", m.message},
                    {"severity", m.severity},
                    {"source", m.source}});
  }
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<platform::webview::WebViewResource> lookupResource(const std::string& path) {
  const std::string clean = path.substr(0, path.find_first_of("?#"));
  if (clean.find("..") != std::string::npos) return std::nullopt;
  if (clean.starts_with("page/")) {
    if (auto text = tarvikMonacoPageFile(clean.substr(5))) {
      return platform::webview::WebViewResource{mimeTypeOf(clean), std::move(*text)};
    }
    return std::nullopt;
  }
  if (!clean.starts_with("monaco/")) return std::nullopt;
  const auto file = tarvikMonacoAssetsDir() / "node_modules/monaco-editor/min" / clean.substr(7);
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream body;
  body << in.rdbuf();
  return platform::webview::WebViewResource{mimeTypeOf(clean), body.str()};
}

}  // namespace monaco_host_detail

struct TarvikMonacoHost::State {
  bool ready = false;
  bool timedOut = false;
  platform::WaitList changed;
};

TarvikMonacoHost::TarvikMonacoHost(platform::webview::WebViewController& view, platform::Clock& clock, double fontSize)
    : view_(view), clock_(clock), fontSize_(fontSize), state_(std::make_shared<State>()) {}

TarvikMonacoHost::~TarvikMonacoHost() = default;

awaitable<void> TarvikMonacoHost::boot() {
  auto state = state_;
  co_await view_.initialise();
  std::function<std::optional<platform::webview::WebViewResource>(const std::string&)> lookup =
      monaco_host_detail::lookupResource;
  co_await view_.serveResources(std::string(kMonacoOrigin), std::move(lookup));
  co_await view_.addScriptOnNewDocument("window.__tarvikHostOptions = {fontSize: " +
                                        nlohmann::json(fontSize_).dump() + "};");
  std::function<void(const std::string&)> onEvent = [this](const std::string& text) { handlePageEvent(text); };
  co_await view_.addBinding("__tarvikHostEvent", std::move(onEvent));
  platform::Subscription limit = clock_.callAfter(kReadyLimit, [state] {
    state->timedOut = true;
    state->changed.notifyAll();
  });
  co_await view_.loadUrl(std::string(kMonacoPageUrl));
  while (!state->ready && !state->timedOut) co_await state->changed.wait();
  if (!state->ready) throw platform::StateError("The web editor page did not report readiness within 20 seconds.");
}

void TarvikMonacoHost::handlePageEvent(const std::string& text) {
  const auto event = nlohmann::json::parse(text, nullptr, false);
  if (!event.is_object()) return;
  const std::string type = event.value("type", "");
  if (type == "ready") {
    if (state_->ready) {
      reloads_.emit(true);
    } else {
      state_->ready = true;
      state_->changed.notifyAll();
    }
  } else if (type == "content") {
    auto uri = event.find("uri");
    contentChanges_.emit(uri != event.end() && uri->is_string() ? std::optional<std::string>(uri->get<std::string>())
                                                                : std::nullopt);
  } else if (type == "focus") {
    focusChanges_.emit(event.value("focused", false));
  } else if (type == "action") {
    if (auto it = actions_.find(event.value("id", "")); it != actions_.end() && it->second) {
      auto run = it->second;
      run();
    }
  }
}

awaitable<std::string> TarvikMonacoHost::evaluate(std::string expression) {
  co_return co_await view_.executeScript(std::move(expression));
}

awaitable<void> TarvikMonacoHost::callHost(std::string expression) {
  co_await view_.executeScript(std::move(expression));
}

awaitable<void> TarvikMonacoHost::openModel(std::string language, std::string text, std::string uri) {
  co_await callHost(monaco_host_detail::hostCall("openModel", tarvikJsonString(language), tarvikJsonString(text), tarvikJsonString(uri)));
}

awaitable<void> TarvikMonacoHost::activateModel(std::string uri) {
  co_await callHost(monaco_host_detail::hostCall("activateModel", tarvikJsonString(uri)));
}

awaitable<void> TarvikMonacoHost::closeModel(std::string uri) {
  co_await callHost(monaco_host_detail::hostCall("closeModel", tarvikJsonString(uri)));
}

awaitable<void> TarvikMonacoHost::setMarkers(std::string uri, std::string owner, std::vector<TarvikMonacoMarker> markers) {
  co_await callHost(monaco_host_detail::hostCall("setMarkers", tarvikJsonString(uri), tarvikJsonString(owner),
                                                           monaco_host_detail::markersJson(markers)));
}

awaitable<void> TarvikMonacoHost::setSelection(int startLine, int startColumn, int endLine, int endColumn) {
  co_await callHost(monaco_host_detail::hostCall("setSelection", std::to_string(startLine), std::to_string(startColumn), std::to_string(endLine),
                                     std::to_string(endColumn)));
}

awaitable<void> TarvikMonacoHost::addAction(std::string id, std::string label, std::function<void()> run) {
  actions_[id] = std::move(run);
  co_await callHost(monaco_host_detail::hostCall("addAction", tarvikJsonString(id), tarvikJsonString(label)));
}

awaitable<void> TarvikMonacoHost::requestFocus(bool /*userInitiated*/) {
  view_.setFocused(true);
  co_await callHost(monaco_host_detail::hostCall("focus"));
}

awaitable<bool> TarvikMonacoHost::hasFocus() {
  const std::string answer = co_await view_.executeScript("window.__tarvikHost.hasFocus()");
  co_return answer == "true";
}

void TarvikMonacoHost::releaseFocus() {
  view_.setFocused(false);
}

platform::Subscription TarvikMonacoHost::onContentChanged(
    std::function<void(const std::optional<std::string>& uri)> listener) {
  return contentChanges_.listen(std::move(listener));
}

platform::Subscription TarvikMonacoHost::onFocusChanged(std::function<void(bool)> listener) {
  return focusChanges_.listen([listener = std::move(listener)](const bool& focused) { listener(focused); });
}

platform::Subscription TarvikMonacoHost::onReloaded(std::function<void()> listener) {
  return reloads_.listen([listener = std::move(listener)](const bool&) { listener(); });
}

}  // namespace tarvik
