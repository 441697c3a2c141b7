#pragma once

// A web view without a browser, for tests of the views and sessions built on one: it
// records every call, answers scripts from `scriptHandler`, and lets the test play the
// page (load errors, loading states, binding calls, frames).

#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/webview/web_view_controller.hpp"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tarvik::platform::webview {

class FakeWebViewController : public WebViewController {
 public:
  /// Answers `executeScript`; without one every script answers "null". A handler may
  /// throw `WebViewScriptError` to play a script that threw.
  std::function<std::string(const std::string& script)> scriptHandler;

  /// When set, `initialise` throws `WebViewError` with this text.
  std::optional<std::string> initialiseError;
  /// When set, `loadUrl` reports this status to the load-error listeners and throws
  /// `WebViewError` with "net::" and the status (the URL is still recorded).
  std::optional<std::string> loadError;

  bool initialised = false;
  bool disposed = false;
  bool focused = false;
  std::vector<std::string> scripts;
  std::vector<std::string> loadedUrls;
  std::vector<double> zooms;
  std::vector<WebViewDeviceMetrics> deviceMetrics;
  std::vector<std::string> scriptsOnNewDocument;
  std::map<std::string, std::function<void(const std::string&)>> bindings;
  std::map<std::string, std::function<std::optional<WebViewResource>(const std::string&)>> resources;
  std::vector<WebViewPointerEvent> pointerEvents;
  std::vector<WebViewWheelEvent> wheelEvents;
  std::vector<WebViewKeyEvent> keyEvents;
  /// Every composition update: the text, then the selection.
  std::vector<std::tuple<std::string, int, int>> compositions;
  std::vector<std::string> insertedTexts;

  awaitable<void> initialise() override {
    check();
    if (initialiseError) throw WebViewError(*initialiseError);
    initialised = true;
    co_return;
  }

  awaitable<void> loadUrl(std::string url) override {
    check();
    loadedUrls.push_back(url);
    if (loadError) {
      emitLoadError(*loadError);
      throw WebViewError("net::" + *loadError);
    }
    emitLoadingState(WebViewLoadingState::started);
    emitLoadingState(WebViewLoadingState::navigationCompleted);
    co_return;
  }

  awaitable<std::string> executeScript(std::string script) override {
    check();
    scripts.push_back(script);
    co_return scriptHandler ? scriptHandler(script) : std::string("null");
  }

  awaitable<void> setZoomFactor(double zoom) override {
    check();
    zooms.push_back(zoom);
    co_return;
  }

  awaitable<void> setDeviceMetrics(WebViewDeviceMetrics metrics) override {
    check();
    deviceMetrics.push_back(metrics);
    co_return;
  }

  awaitable<void> addScriptOnNewDocument(std::string script) override {
    check();
    scriptsOnNewDocument.push_back(std::move(script));
    co_return;
  }

  awaitable<void> addBinding(std::string name, std::function<void(const std::string&)> onCall) override {
    check();
    bindings[std::move(name)] = std::move(onCall);
    co_return;
  }

  awaitable<void> serveResources(std::string prefix,
                                 std::function<std::optional<WebViewResource>(const std::string& path)> lookup) override {
    check();
    resources[std::move(prefix)] = std::move(lookup);
    co_return;
  }

  void dispatchPointer(WebViewPointerEvent event) override {
    check();
    pointerEvents.push_back(event);
  }
  void dispatchWheel(WebViewWheelEvent event) override {
    check();
    wheelEvents.push_back(event);
  }
  void dispatchKey(WebViewKeyEvent event) override {
    check();
    keyEvents.push_back(std::move(event));
  }
  void setComposition(std::string text, int selectionStart, int selectionEnd) override {
    check();
    compositions.emplace_back(std::move(text), selectionStart, selectionEnd);
  }
  void insertText(std::string text) override {
    check();
    insertedTexts.push_back(std::move(text));
  }
  void setFocused(bool value) override {
    check();
    focused = value;
  }

  Subscription onLoadError(std::function<void(const WebViewLoadError&)> listener) override {
    return loadErrors_.listen(std::move(listener));
  }
  Subscription onLoadingState(std::function<void(WebViewLoadingState)> listener) override {
    return loadingStates_.listen([listener = std::move(listener)](const WebViewLoadingState& s) { listener(s); });
  }
  Subscription onFrame(std::function<void(const WebViewFrame&)> listener) override {
    return frames_.listen(std::move(listener));
  }

  void dispose() override { disposed = true; }

  void emitLoadError(const std::string& status) { loadErrors_.emit(WebViewLoadError{status}); }
  void emitLoadingState(WebViewLoadingState state) { loadingStates_.emit(state); }
  /// Plays the page calling `window[name](text)`; false when no such binding was added.
  bool callBinding(const std::string& name, const std::string& text) {
    auto it = bindings.find(name);
    if (it == bindings.end()) return false;
    auto onCall = it->second;  // the binding may be replaced while it runs
    onCall(text);
    return true;
  }
  void emitFrame(const WebViewFrame& frame) { frames_.emit(frame); }
  /// Plays the page requesting `url`: the answer of the resources whose prefix it begins
  /// with, or none (a 404).
  std::optional<WebViewResource> request(const std::string& url) const {
    for (const auto& [prefix, lookup] : resources) {
      if (url.starts_with(prefix)) return lookup(url.substr(prefix.size()));
    }
    return std::nullopt;
  }

 private:
  void check() const {
    if (disposed) throw WebViewError("The web view was disposed");
  }

  Broadcast<WebViewLoadError> loadErrors_;
  Broadcast<WebViewLoadingState> loadingStates_;
  Broadcast<WebViewFrame> frames_;
};

/// Makes fakes and keeps a pointer to each, so a test can reach the controller a view
/// made for itself.
class FakeWebViewFactory : public WebViewFactory {
 public:
  std::vector<FakeWebViewController*> controllers;
  std::unique_ptr<WebViewController> createController() override {
    auto controller = std::make_unique<FakeWebViewController>();
    controllers.push_back(controller.get());
    return controller;
  }
};

}  // namespace tarvik::platform::webview
