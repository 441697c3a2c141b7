#include "app/shell/desktop_export_savers.hpp"

#include "app/language/file_uri.hpp"
#include "app/workspace/human_edit_writer.hpp"

namespace tarvik {

awaitable<std::optional<std::string>> saveDesktopAccountExport(SaveFileDialog& dialog, std::string text) {
  SaveDialogRequest request{"tarvik-account.json", "JSON", {"json"}, "application/json"};
  auto path = co_await dialog.chooseSavePath(std::move(request));
  if (!path) co_return std::nullopt;
  co_await replaceFileAtomically(*path, std::move(text));
  co_return fileUriOfPath(path->string());
}

awaitable<bool> saveDesktopUsageCsv(SaveFileDialog& dialog, std::string suggestedName,
                                    std::function<std::optional<std::string>()> content) {
  SaveDialogRequest request{std::move(suggestedName), "CSV", {"csv"}, "text/csv"};
  auto path = co_await dialog.chooseSavePath(std::move(request));
  if (!path) co_return false;
  auto text = content();
  if (!text) co_return false;
  co_await replaceFileAtomically(*path, std::move(*text));
  co_return true;
}

awaitable<bool> saveDesktopOperationalLogJson(SaveFileDialog& dialog, std::string suggestedName,
                                              std::function<awaitable<std::optional<std::string>>()> content) {
  SaveDialogRequest request{std::move(suggestedName), "JSON", {"json"}, "application/json"};
  auto path = co_await dialog.chooseSavePath(std::move(request));
  if (!path) co_return false;
  auto text = co_await content();
  if (!text) co_return false;
  co_await replaceFileAtomically(*path, std::move(*text));
  co_return true;
}

}  // namespace tarvik
