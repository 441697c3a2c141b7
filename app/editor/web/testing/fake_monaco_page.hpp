#pragma once

// A web editor page without a browser: it answers the host's and the bridge's calls on a
// fake web view from models held here (text, version, undo and redo stacks, a journal),
// so the surface can be tested without Chromium. Offsets count bytes, so tests keep to
// ASCII text where offsets matter.

#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

class FakeMonacoPage {
 public:
  struct Model {
    std::string language;
    std::string text;
    long long version = 1;
    std::vector<std::string> undo;
    std::vector<std::string> redo;
  };

  explicit FakeMonacoPage(platform::webview::FakeWebViewController& view) : view_(view) {
    view_.scriptHandler = [this](const std::string& script) { return answer(script); };
  }

  std::map<std::string, Model> models;
  std::map<std::string, nlohmann::json> journal;
  std::vector<std::string> calls;
  std::optional<std::string> activeUri;
  std::map<std::string, nlohmann::json> markers;
  bool hasFocus = false;
  /// The next commitText applies its edit and then throws, as a lost answer.
  bool throwAfterNextCommit = false;
  /// Every rollbackTransaction throws before touching the model.
  bool failRollback = false;
  int commitsApplied = 0;

  void emitReady() { view_.callBinding("__tarvikHostEvent", R"({"type":"ready"})"); }
  void emitFocus(bool focused) {
    view_.callBinding("__tarvikHostEvent", nlohmann::json{{"type", "focus"}, {"focused", focused}}.dump());
  }
  void pressSave() { view_.callBinding("__tarvikHostEvent", R"({"type":"action","id":"tarvik.save"})"); }

  /// The user types: the model's text becomes `text` as one undo step.
  void type(const std::string& uri, const std::string& text) {
    push(models.at(uri), text);
    view_.callBinding("__tarvikHostEvent", nlohmann::json{{"type", "content"}, {"uri", uri}}.dump());
  }
  void undo(const std::string& uri) {
    Model& m = models.at(uri);
    m.redo.push_back(m.text);
    m.text = m.undo.back();
    m.undo.pop_back();
    ++m.version;
  }
  /// The page reloads: models, bridge and journal are gone.
  void reload() {
    models.clear();
    journal.clear();
    activeUri.reset();
    emitReady();
  }
  std::size_t count(const std::string& function) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c == function;
    return n;
  }

 private:
  static void push(Model& m, std::string text) {
    m.undo.push_back(m.text);
    m.redo.clear();
    m.text = std::move(text);
    ++m.version;
  }
  static nlohmann::json snapshot(const Model& m) { return {{"text", m.text}, {"version", m.version}}; }
  static nlohmann::json diff(const std::string& a, const std::string& b) {
    std::size_t s = 0;
    while (s < a.size() && s < b.size() && a[s] == b[s]) ++s;
    std::size_t ea = a.size(), eb = b.size();
    while (ea > s && eb > s && a[ea - 1] == b[eb - 1]) --ea, --eb;
    return nlohmann::json::array({s, ea, b.substr(s, eb - s)});
  }
  static std::string applyEdit(const std::string& text, const nlohmann::json& edit) {
    const auto start = edit[0].get<std::size_t>();
    const auto end = edit[1].get<std::size_t>();
    return text.substr(0, start) + edit[2].get<std::string>() + text.substr(end);
  }
  Model* modelOf(const nlohmann::json& uri) {
    auto it = models.find(uri.get<std::string>());
    return it == models.end() ? nullptr : &it->second;
  }
  nlohmann::json* operationOf(const nlohmann::json& uri, const nlohmann::json& id) {
    auto it = journal.find(id.get<std::string>());
    if (it == journal.end()) return nullptr;
    if (it->second["uri"] != uri) throw platform::webview::WebViewScriptError("Native operation URI mismatch");
    return &it->second;
  }

  std::string answer(const std::string& script) {
    if (script.starts_with("(function")) return "true";
    const auto open = script.find('(');
    const std::string name = script.substr(0, open);
    const std::string function = name.substr(name.rfind('.') + 1);
    const auto args = nlohmann::json::parse("[" + script.substr(open + 1, script.size() - open - 2) + "]");
    calls.push_back(function);
    return call(function, args).dump();
  }

  nlohmann::json call(const std::string& function, const nlohmann::json& a) {
    using platform::webview::WebViewScriptError;
    if (function == "openModel") {
      models[a[2].get<std::string>()] = Model{a[0].get<std::string>(), a[1].get<std::string>(), 1, {}, {}};
      return true;
    }
    if (function == "activateModel") {
      activeUri = a[0].get<std::string>();
      return true;
    }
    if (function == "closeModel") {
      if (activeUri == a[0].get<std::string>()) activeUri.reset();
      return models.erase(a[0].get<std::string>()) > 0;
    }
    if (function == "setMarkers") {
      markers[a[0].get<std::string>()] = a[2];
      return true;
    }
    if (function == "setSelection" || function == "addAction" || function == "revealLine") return true;
    if (function == "focus") {
      hasFocus = true;
      return true;
    }
    if (function == "hasFocus") return hasFocus;
    if (function == "readSnapshot") {
      Model* m = modelOf(a[0]);
      return m ? snapshot(*m) : nlohmann::json();
    }
    if (function == "applyText") {
      Model* m = modelOf(a[0]);
      if (!m || m->version != a[1].get<long long>() || m->text != a[2].get<std::string>()) return nullptr;
      if (a[2] != a[3]) push(*m, a[3].get<std::string>());
      return snapshot(*m);
    }
    if (function == "commitText") {
      if (auto* known = operationOf(a[0], a[1])) return *known;
      nlohmann::json record{{"id", a[1]}, {"uri", a[0]}, {"status", "unresolved"}};
      auto& stored = journal[a[1].get<std::string>()] = record;
      Model* m = modelOf(a[0]);
      if (!m || m->version != a[2].get<long long>() || m->text != a[3].get<std::string>()) {
        stored["status"] = "rejected";
        return stored;
      }
      if (a[3] != a[4]) push(*m, a[4].get<std::string>());
      ++commitsApplied;
      stored["status"] = "applied";
      stored["version"] = m->version;
      if (throwAfterNextCommit) {
        throwAfterNextCommit = false;
        throw WebViewScriptError("The answer was lost");
      }
      return stored;
    }
    if (function == "transactionStatus") {
      auto* record = operationOf(a[0], a[1]);
      return record ? *record : nlohmann::json();
    }
    if (function == "rollbackTransaction") {
      if (failRollback) throw WebViewScriptError("rollback failed");
      auto* record = operationOf(a[0], a[1]);
      if (!record || (*record)["status"] != "applied") return record ? *record : nlohmann::json();
      Model* m = modelOf(a[0]);
      if (!m || m->version != (*record)["version"].get<long long>() || m->text != a[2].get<std::string>()) {
        (*record)["status"] = "rollbackConflict";
        return *record;
      }
      if (a[2] != a[3]) undo(a[0].get<std::string>());
      (*record)["status"] = "rolledBack";
      (*record)["version"] = m->version;
      return *record;
    }
    if (function == "readSelection") {
      Model* m = modelOf(a[0]);
      if (!m) return nullptr;
      return {{"text", m->text.substr(0, m->text.find('\n'))}, {"version", m->version}, {"startLine", 1},
              {"startColumn", 1}, {"endLine", 1}, {"endColumn", 1 + static_cast<int>(m->text.find('\n'))}};
    }
    if (function == "exportHistory") {
      Model* m = modelOf(a[0]);
      if (!m) return nullptr;
      const auto limit = a[1].get<std::size_t>();
      const std::size_t back = std::min(limit, m->undo.size());
      std::vector<std::string> chain(m->undo.end() - static_cast<long>(back), m->undo.end());
      chain.push_back(m->text);
      nlohmann::json steps = nlohmann::json::array();
      for (std::size_t i = 1; i < chain.size(); ++i) steps.push_back(diff(chain[i - 1], chain[i]));
      nlohmann::json redo = nlohmann::json::array();
      std::string previous = m->text;
      const std::size_t forward = std::min(limit, m->redo.size());
      for (std::size_t i = 0; i < forward; ++i) {
        const std::string& next = m->redo[m->redo.size() - 1 - i];
        redo.push_back(diff(previous, next));
        previous = next;
      }
      m->version += static_cast<long long>(2 * (back + forward));  // walking the stack moves the version
      return {{"base", chain.front()}, {"steps", steps}, {"redo", redo}, {"current", m->text}};
    }
    if (function == "importHistory") {
      Model* m = modelOf(a[0]);
      const auto& h = a[1];
      if (!m || h["current"] != m->text) return false;
      m->undo.clear();
      m->redo.clear();
      m->text = h["base"].get<std::string>();
      ++m->version;
      for (const auto& e : h["steps"]) push(*m, applyEdit(m->text, e));
      for (const auto& e : h["redo"]) push(*m, applyEdit(m->text, e));
      for (std::size_t i = 0; i < h["redo"].size(); ++i) undo(a[0].get<std::string>());
      return m->text == h["current"].get<std::string>();
    }
    throw WebViewScriptError("unknown function " + function);
  }

  platform::webview::FakeWebViewController& view_;
};

}  // namespace tarvik::testing
