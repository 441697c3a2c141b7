#include "app/customer/account/customer_file_dialogs.hpp"

#include "app/views/pellant/pellant_dispatcher.hpp"
#include "engine/embedding/encodable_value.hpp"
#include "engine/embedding/method_channel.hpp"

namespace tarvik {

namespace {

engine::EncodableValue dialogText(std::string text) { return engine::EncodableValue(std::move(text)); }

awaitable<engine::EncodableValue> showDialog(std::string method, engine::EncodableMap arguments) {
  try {
    co_return co_await pellant::PellantDispatcher::instance().invokeMethod(std::move(method), std::move(arguments));
  } catch (const engine::PlatformException& error) {
    // The plug-in could not make a dialog at all: on Linux, no file-chooser portal.
    if (error.error().code == "dialog_create_failed") throw CustomerFileDialogUnavailable(error.what());
    throw;
  } catch (const engine::MissingPluginException& error) {
    throw CustomerFileDialogUnavailable(error.what());
  }
}

}  // namespace

awaitable<std::optional<std::filesystem::path>> pickCustomerSaveLocation(std::string suggestedName) {
  engine::EncodableMap arguments;
  arguments.emplace(dialogText("suggestedName"), dialogText(std::move(suggestedName)));
  arguments.emplace(dialogText("confirmLabel"), dialogText("저장"));
  auto answer = co_await showDialog("pickSaveLocation", std::move(arguments));
  co_return pellant::pickedPath(answer);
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
  auto answer = co_await showDialog("pickFile", std::move(arguments));
  co_return pellant::pickedPath(answer);
}

}  // namespace tarvik
