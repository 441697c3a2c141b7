#include "app/customer/account/customer_file_dialogs.hpp"

#include "app/views/pellant/pellant_dispatcher.hpp"
#include "engine/embedding/encodable_value.hpp"

namespace tarvik {

namespace {

engine::EncodableValue dialogText(std::string text) { return engine::EncodableValue(std::move(text)); }

/// The path of a dialog's answer: a text, or a map with "path" (the save dialog's form).
std::optional<std::filesystem::path> answeredPath(const engine::EncodableValue& answer) {
  const std::string* path = std::get_if<std::string>(&answer);
  if (const auto* map = std::get_if<engine::EncodableMap>(&answer)) {
    auto it = map->find(dialogText("path"));
    if (it != map->end()) path = std::get_if<std::string>(&it->second);
  }
  if (!path || path->empty()) return std::nullopt;
  return std::filesystem::path(*path);
}

}  // namespace

awaitable<std::optional<std::filesystem::path>> pickCustomerSaveLocation(std::string suggestedName) {
  engine::EncodableMap arguments;
  arguments.emplace(dialogText("suggestedName"), dialogText(std::move(suggestedName)));
  arguments.emplace(dialogText("confirmLabel"), dialogText("저장"));
  auto answer = co_await pellant::PellantDispatcher::instance().invokeMethod("pickSaveLocation", std::move(arguments));
  co_return answeredPath(answer);
}

awaitable<std::optional<std::filesystem::path>> pickCustomerFile(std::string typeLabel,
                                                                 std::vector<std::string> extensions) {
  engine::EncodableList list;
  for (auto& extension : extensions) list.emplace_back(dialogText(std::move(extension)));
  engine::EncodableMap group;
  group.emplace(dialogText("label"), dialogText(std::move(typeLabel)));
  group.emplace(dialogText("extensions"), engine::EncodableValue(std::move(list)));
  engine::EncodableMap arguments;
  arguments.emplace(dialogText("typeFilters"), engine::EncodableValue(engine::EncodableList{engine::EncodableValue(group)}));
  auto answer = co_await pellant::PellantDispatcher::instance().invokeMethod("pickFile", std::move(arguments));
  co_return answeredPath(answer);
}

}  // namespace tarvik
