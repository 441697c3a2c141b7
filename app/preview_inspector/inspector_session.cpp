#include "app/preview_inspector/inspector_session.hpp"

#include "app/preview_inspector/time_limit.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarvik {
namespace {

using Json = nlohmann::json;

constexpr auto kSessionCallLimit = std::chrono::seconds(5);

Json sessionDecode(Json value) {
  if (!value.is_string()) return value;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty() || (text.front() != '{' && text.front() != '[')) return value;
  auto parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return value;
  return parsed;
}

std::optional<double> sessionReal(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    std::size_t used = 0;
    double parsed = std::stod(text, &used);  // throws for a text that is no number
    if (used != text.size()) throw std::invalid_argument("not a number: size");
    return parsed;
  }
  return std::nullopt;
}

}  // namespace

InspectorSession::InspectorSession(std::shared_ptr<VmServiceClient> client, platform::Clock& clock,
                                   std::string isolateId, std::vector<std::string> extensions,
                                   std::string objectGroup, std::string marker)
    : client_(std::move(client)),
      clock_(clock),
      isolateId_(std::move(isolateId)),
      extensions_(std::move(extensions)),
      objectGroup_(std::move(objectGroup)),
      marker_(std::move(marker)),
      generationConfirmedAt_(clock.now()) {
  constexpr std::string_view kFileScheme = "file://";
  markerPath_ = marker_.starts_with(kFileScheme) ? marker_.substr(kFileScheme.size()) : marker_;
  hasPubRootQuery_ = std::find(extensions_.begin(), extensions_.end(),
                               std::string(kExtensionPrefix) + "getPubRootDirectories") != extensions_.end();
}

awaitable<Json> InspectorSession::call(std::string method, VmServiceArguments arguments) {
  auto reply = client_->callServiceExtension(kExtensionPrefix + method, isolateId_, std::move(arguments));
  const std::string text = co_await detail::withinLimit(clock_, kSessionCallLimit, std::move(reply));
  auto answer = Json::parse(text, nullptr, false);
  if (answer.is_object() && answer.contains("result")) co_return sessionDecode(answer["result"]);
  co_return answer;
}

awaitable<bool> InspectorSession::isWidgetTreeReady() {
  const auto answer = co_await call("isWidgetTreeReady");
  co_return answer.is_boolean() && answer.get<bool>();
}

awaitable<std::optional<bool>> InspectorSession::isWidgetCreationTracked() {
  const auto answer = co_await call("isWidgetCreationTracked");
  if (answer.is_boolean()) co_return answer.get<bool>();
  co_return std::nullopt;
}

awaitable<void> InspectorSession::addPubRoots(std::vector<std::string> roots) {
  VmServiceArguments arguments;
  for (std::size_t i = 0; i < roots.size(); ++i) arguments.emplace_back("arg" + std::to_string(i), roots[i]);
  co_await call("addPubRootDirectories", std::move(arguments));
}

awaitable<void> InspectorSession::removeMarker() {
  VmServiceArguments arguments{{std::string("arg0"), marker_}};
  co_await call("removePubRootDirectories", std::move(arguments));
}

awaitable<void> InspectorSession::disposeGroup() {
  VmServiceArguments arguments{{std::string("objectGroup"), objectGroup_}};
  co_await call("disposeGroup", std::move(arguments));
}

awaitable<InspectorGeneration> InspectorSession::isSameGeneration() {
  if (!hasPubRootQuery_) co_return InspectorGeneration::unknown;
  Json answer;
  try {
    answer = co_await call("getPubRootDirectories");
  } catch (...) {
    if (isConnectionLost(std::current_exception())) throw;
    co_return InspectorGeneration::unknown;
  }
  if (!answer.is_array()) co_return InspectorGeneration::unknown;
  generationConfirmedAt_ = clock_.now();
  for (const auto& root : answer) {
    if (root.is_string() && root.get_ref<const std::string&>().find(markerPath_) != std::string::npos) {
      co_return InspectorGeneration::yes;
    }
  }
  co_return InspectorGeneration::no;
}

awaitable<std::optional<InspectorNode>> InspectorSession::summaryTree() {
  VmServiceArguments arguments{{std::string("objectGroup"), objectGroup_}};
  const auto answer = co_await call("getRootWidgetSummaryTree", std::move(arguments));
  co_return InspectorNode::tryParse(answer, true);
}

awaitable<std::optional<InspectorNode>> InspectorSession::selectedSummary() {
  VmServiceArguments arguments{{std::string("objectGroup"), objectGroup_}};
  const auto answer = co_await call("getSelectedSummaryWidget", std::move(arguments));
  co_return InspectorNode::tryParse(answer);
}

awaitable<std::optional<InspectorNode>> InspectorSession::selectedRaw() {
  VmServiceArguments arguments{{std::string("objectGroup"), objectGroup_}};
  const auto answer = co_await call("getSelectedWidget", std::move(arguments));
  co_return InspectorNode::tryParse(answer);
}

awaitable<void> InspectorSession::setSelection(std::string valueId) {
  VmServiceArguments arguments{{std::string("arg"), valueId}, {std::string("objectGroup"), objectGroup_}};
  co_await call("setSelectionById", std::move(arguments));
}

awaitable<bool> InspectorSession::setSelectMode(bool on) {
  const std::string sent = on ? "true" : "false";
  VmServiceArguments arguments{{std::string("enabled"), sent}};
  const auto answer = co_await call("show", std::move(arguments));
  if (!answer.is_object()) co_return false;
  auto it = answer.find("enabled");
  co_return it != answer.end() && it->is_string() && it->get<std::string>() == sent;
}

awaitable<std::optional<bool>> InspectorSession::selectModeEnabled() {
  const auto answer = co_await call("show");
  if (!answer.is_object()) co_return std::nullopt;
  auto it = answer.find("enabled");
  co_return it != answer.end() && it->is_string() && it->get<std::string>() == "true";
}

awaitable<std::optional<std::string>> InspectorSession::textData(std::string valueId) {
  VmServiceArguments arguments{{std::string("arg"), valueId}, {std::string("objectGroup"), objectGroup_}};
  const auto answer = co_await call("getProperties", std::move(arguments));
  if (!answer.is_array()) co_return std::nullopt;
  for (const auto& entry : answer) {
    if (!entry.is_object() || entry.value("name", Json()) != "data") continue;
    if (auto value = entry.find("value"); value != entry.end() && value->is_string()) {
      co_return value->get<std::string>();
    }
    if (auto description = entry.find("description"); description != entry.end() && description->is_string()) {
      std::string text = description->get<std::string>();
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
      co_return text;
    }
  }
  co_return std::nullopt;
}

awaitable<std::optional<std::pair<double, double>>> InspectorSession::sizeOf(std::string valueId) {
  VmServiceArguments arguments{{std::string("id"), valueId}, {std::string("subtreeDepth"), "0"}, {std::string("groupName"), objectGroup_}};
  const auto answer =
      co_await call("getLayoutExplorerNode", std::move(arguments));
  if (!answer.is_object()) co_return std::nullopt;
  auto size = answer.find("size");
  if (size == answer.end() || !size->is_object()) co_return std::nullopt;
  auto field = [&](const char* key) -> const Json* {
    auto it = size->find(key);
    return it == size->end() ? nullptr : &*it;
  };
  const auto width = sessionReal(field("width"));
  const auto height = sessionReal(field("height"));
  if (!width || !height || !std::isfinite(*width) || !std::isfinite(*height)) co_return std::nullopt;
  co_return std::pair{*width, *height};
}

void InspectorSession::remember(const std::string& valueId, std::string widgetType,
                                std::optional<std::string> sourceKey) {
  if (auto it = issuedIndex_.find(valueId); it != issuedIndex_.end()) {
    issued_.erase(it->second);
    issuedIndex_.erase(it);
  }
  issued_.emplace_back(valueId, Issued{std::move(sourceKey), std::move(widgetType)});
  issuedIndex_[valueId] = std::prev(issued_.end());
  if (issued_.size() > kMaxIssuedIds) {
    issuedIndex_.erase(issued_.front().first);
    issued_.pop_front();
  }
}

std::optional<InspectorSession::Issued> InspectorSession::issued(const std::string& valueId) const {
  auto it = issuedIndex_.find(valueId);
  if (it == issuedIndex_.end()) return std::nullopt;
  return it->second->second;
}

bool InspectorSession::isConnectionLost(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const VmServiceRpcError& rpc) {
    return rpc.message().find(kVmServiceConnectionDisposed) != std::string::npos;
  } catch (...) {
    return false;
  }
}

}  // namespace tarvik
