#pragma once

// Test support: a scripted previewed app behind the VM service, answered in process
// (`FakeVmClient`) or over a loopback WebSocket (`FakeVmServiceServer`, in its own header).

#include "app/preview_inspector/vm_service_client.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/wait_list.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

using Json = nlohmann::json;

inline const std::vector<std::string> kFullInspector{
    "ext.flutter.inspector.show", "ext.flutter.inspector.getSelectedSummaryWidget",
    "ext.flutter.inspector.getPubRootDirectories"};

/// A node of the inspector's JSON.
inline Json fakeNode(const std::string& id, const std::string& type, bool local = false,
                     std::optional<std::string> file = std::nullopt, int line = 1, int column = 1,
                     std::vector<Json> children = {}) {
  Json node{{"valueId", id}, {"widgetRuntimeType", type}, {"createdByLocalProject", local}};
  if (file) node["creationLocation"] = {{"file", *file}, {"line", line}, {"column", column}};
  if (!children.empty()) node["children"] = children;
  return node;
}

/// The app: isolates, the widget inspector's state and a log of the extension calls.
struct FakeVmApp {
  struct Isolate {
    std::string id;
    std::string name;
    std::vector<std::string> extensions;
    bool sentinel = false;
  };
  std::vector<Isolate> isolates{{"isolates/1", "main", kFullInspector, false}};
  Json tracked = true;
  std::vector<std::string> pubRoots;
  bool selectMode = false;
  Json summary = nullptr;
  Json raw = nullptr;
  Json tree = nullptr;
  std::map<std::string, Json> nodes;  // by id, for setSelectionById
  std::map<std::string, Json> properties;
  int failSummaries = 0;  // this many getSelectedSummaryWidget calls answer with an error
  std::vector<std::string> calls;  // extension methods without the prefix, in order
  std::vector<std::pair<std::string, std::string>> selections;  // (id, group) of setSelectionById
  std::vector<std::string> groups;  // object groups seen
  std::vector<std::string> isolateOfCalls;
  int vmRequests = 0;

  /// A hot restart: the pub roots (and with them the marker) are gone.
  void restart() { pubRoots.clear(); selectMode = false; summary = nullptr; raw = nullptr; }

  int count(const std::string& method) const { return static_cast<int>(std::count(calls.begin(), calls.end(), method)); }

  /// The answer to a JSON-RPC request: the "result" object, or an "error" object.
  Json answer(const std::string& method, const Json& params) {
    auto text = [&](const char* key) { return params.contains(key) ? params[key].get<std::string>() : std::string(); };
    if (method == "getVM") {
      ++vmRequests;
      Json list = Json::array();
      for (const auto& i : isolates) list.push_back({{"type", "@Isolate"}, {"id", i.id}, {"name", i.name}});
      return {{"result", {{"type", "VM"}, {"isolates", list}}}};
    }
    if (method == "getIsolate") {
      ++vmRequests;
      for (const auto& i : isolates) {
        if (i.id != text("isolateId")) continue;
        if (i.sentinel) return {{"result", {{"type", "Sentinel"}, {"kind", "Collected"}}}};
        return {{"result", {{"type", "Isolate"}, {"id", i.id}, {"extensionRPCs", i.extensions}}}};
      }
      return {{"error", {{"code", 105}, {"message", "Isolate must be runnable"}}}};
    }
    if (method == "streamListen") return {{"result", {{"type", "Success"}}}};
    const std::string prefix = "ext.flutter.inspector.";
    if (!method.starts_with(prefix)) return {{"error", {{"code", -32601}, {"message", "Method not found"}}}};
    const std::string name = method.substr(prefix.size());
    calls.push_back(name);
    isolateOfCalls.push_back(text("isolateId"));
    if (params.contains("objectGroup")) groups.push_back(text("objectGroup"));
    Json result = nullptr;
    if (name == "isWidgetCreationTracked") {
      result = tracked;
    } else if (name == "isWidgetTreeReady") {
      result = true;
    } else if (name == "addPubRootDirectories") {
      for (int i = 0; params.contains("arg" + std::to_string(i)); ++i) {
        pubRoots.push_back(params["arg" + std::to_string(i)].get<std::string>());
      }
    } else if (name == "removePubRootDirectories") {
      std::erase(pubRoots, text("arg0"));
    } else if (name == "getPubRootDirectories") {
      result = pubRoots;
    } else if (name == "show") {
      if (params.contains("enabled")) selectMode = text("enabled") == "true";
      result = {{"enabled", selectMode ? "true" : "false"}};
    } else if (name == "getSelectedSummaryWidget") {
      if (failSummaries > 0) {
        --failSummaries;
        return {{"error", {{"code", -32000}, {"message", "Unexpected extension error"}}}};
      }
      result = summary;
    } else if (name == "getSelectedWidget") {
      result = raw;
    } else if (name == "getRootWidgetSummaryTree") {
      result = tree;
    } else if (name == "setSelectionById") {
      selections.emplace_back(text("arg"), text("objectGroup"));
      if (auto it = nodes.find(text("arg")); it != nodes.end()) {
        summary = it->second;
        raw = it->second;
      }
    } else if (name == "getProperties") {
      if (auto it = properties.find(text("arg")); it != properties.end()) result = it->second;
      else result = Json::array();
    } else if (name == "getLayoutExplorerNode") {
      result = {{"size", {{"width", "100.0"}, {"height", "40.5"}}}};
    }
    // The app sends objects and lists as JSON texts, as the real inspector does.
    const bool structured = result.is_object() || result.is_array();
    return {{"result", {{"result", structured ? Json(result.dump()) : result}, {"type", "_extensionType"}}}};
  }
};

/// A client answered by a `FakeVmApp` in process; each answer arrives through the loop.
class FakeVmClient final : public VmServiceClient {
 public:
  explicit FakeVmClient(FakeVmApp& app) : app_(app) {}

  awaitable<std::vector<VmIsolateRef>> getVm() override {
    auto result = co_await request("getVM", Json::object());
    std::vector<VmIsolateRef> out;
    for (const auto& i : result["isolates"]) out.push_back({i["id"], i["name"]});
    co_return out;
  }
  awaitable<VmIsolateInfo> getIsolate(std::string isolateId) override {
    Json params{{"isolateId", isolateId}};
    auto result = co_await request("getIsolate", std::move(params));
    if (result["type"] == "Sentinel") throw VmServiceSentinel(result["kind"]);
    co_return VmIsolateInfo{result["id"], result["extensionRPCs"].get<std::vector<std::string>>()};
  }
  awaitable<void> streamListen(std::string streamId) override {
    Json params{{"streamId", streamId}};
    co_await request("streamListen", std::move(params));
  }
  awaitable<std::string> callServiceExtension(std::string method, std::string isolateId,
                                              VmServiceArguments arguments) override {
    Json params{{"isolateId", isolateId}};
    for (auto& [k, v] : arguments) params[k] = v;
    auto result = co_await request(std::move(method), std::move(params));
    co_return result.dump();
  }
  platform::Subscription listenEvents(std::function<void(const VmServiceEvent&)> onEvent) override {
    return events_.listen(std::move(onEvent));
  }
  platform::Subscription listenDone(std::function<void()> onDone) override {
    return done_.listen([onDone = std::move(onDone)](const bool&) { onDone(); });
  }
  awaitable<void> close() override {
    ++closes;
    end();
    co_return;
  }

  void emitEvent(VmServiceEvent event) { events_.emit(event); }
  /// The app went away.
  void end() {
    if (ended_) return;
    ended_ = true;
    done_.emit(true);
  }

  /// Holds every answer back until `resume`.
  void pause() { paused = true; }
  void resume() {
    paused = false;
    gate_.notifyAll();
  }

  int closes = 0;
  bool paused = false;

 private:
  awaitable<Json> request(std::string method, Json params) {
    auto& app = app_;
    if (ended_) throw VmServiceRpcError(-32000, std::string(kVmServiceConnectionDisposed));
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    while (paused) co_await gate_.wait();
    if (ended_) throw VmServiceRpcError(-32000, std::string(kVmServiceConnectionDisposed));
    auto reply = app.answer(method, params);
    if (reply.contains("error")) throw VmServiceRpcError(reply["error"]["code"], reply["error"]["message"]);
    co_return reply["result"];
  }

  FakeVmApp& app_;
  platform::Broadcast<VmServiceEvent> events_;
  platform::Broadcast<bool> done_;
  platform::WaitList gate_;
  bool ended_ = false;
};

}  // namespace tarvik::testing
