#include "pellant_plugin/file_dialogs.hpp"

#include "platform/base/log.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/portal_request.hpp"

#include <gio/gio.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellant {
namespace {

using tarvik::engine::EncodableList;
using tarvik::engine::EncodableMap;
using tarvik::engine::EncodableValue;
using tarvik::engine::MethodCall;
using tarvik::engine::MethodResult;
using tarvik::platform::DbusConnection;
using tarvik::platform::DbusError;
using tarvik::platform::DbusVariant;
using tarvik::platform::PortalResponse;

constexpr const char* kLogger = "pellant.dialogs";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";

/// One file-type filter as the file chooser takes it: a name and glob patterns.
struct TypeFilter {
  std::string name;
  std::vector<std::string> patterns;
  bool operator==(const TypeFilter&) const = default;
};

const EncodableValue* entry(const EncodableMap& map, const char* key) {
  auto it = map.find(EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

/// A non-empty string entry; other types count as absent.
std::optional<std::string> textEntry(const EncodableMap& map, const char* key) {
  const auto* value = entry(map, key);
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

/// "*.png" for "png", ".png" and "*.png": a leading "*." goes, otherwise every leading dot.
/// Letters match either case, as file types are named without regard to case.
std::string patternOf(const std::string& extension) {
  std::string stripped = extension;
  if (stripped.size() >= 2 && stripped[0] == '*' && stripped[1] == '.') {
    stripped.erase(0, 2);
  } else {
    const auto firstOther = stripped.find_first_not_of('.');
    stripped.erase(0, firstOther == std::string::npos ? stripped.size() : firstOther);
  }
  if (stripped.empty()) return {};
  std::string pattern = "*.";
  for (unsigned char c : stripped) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

std::vector<TypeFilter> typeFiltersOf(const EncodableMap& arguments) {
  std::vector<TypeFilter> filters;
  const auto* value = entry(arguments, "typeFilters");
  const auto* groups = value ? std::get_if<EncodableList>(value) : nullptr;
  if (!groups) return filters;
  for (const auto& group : *groups) {
    const auto* map = std::get_if<EncodableMap>(&group);
    if (!map) continue;
    TypeFilter filter{textEntry(*map, "label").value_or("Files"), {}};
    const auto* extensions = entry(*map, "extensions");
    if (const auto* list = extensions ? std::get_if<EncodableList>(extensions) : nullptr) {
      for (const auto& extension : *list) {
        const auto* text = std::get_if<std::string>(&extension);
        if (!text) continue;
        if (auto pattern = patternOf(*text); !pattern.empty()) filter.patterns.push_back(std::move(pattern));
      }
    }
    // Every file: on Linux a name need not have a dot.
    if (filter.patterns.empty()) filter.patterns.push_back("*");
    filters.push_back(std::move(filter));
  }
  return filters;
}

GVariant* filterVariant(const TypeFilter& filter) {
  GVariantBuilder patterns;
  g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
  for (const auto& pattern : filter.patterns) g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());
  return g_variant_new("(sa(us))", filter.name.c_str(), &patterns);
}

std::optional<TypeFilter> filterOf(GVariant* value) {
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(us))"))) return std::nullopt;
  const gchar* name = nullptr;
  GVariantIter* patterns = nullptr;
  g_variant_get(value, "(&sa(us))", &name, &patterns);
  TypeFilter filter{name, {}};
  guint32 kind = 0;
  const gchar* pattern = nullptr;
  while (g_variant_iter_loop(patterns, "(u&s)", &kind, &pattern)) {
    filter.patterns.push_back((kind == 0 ? "" : "mime:") + std::string(pattern));
  }
  g_variant_iter_free(patterns);
  return filter;
}

/// The local path of a "file:" URI in UTF-8; nothing for any other URI, a file on
/// another host or a name that is not UTF-8.
std::optional<std::string> pathOf(const char* uri) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri, &host, nullptr);
  std::optional<std::string> out;
  const bool local = !host || g_ascii_strcasecmp(host, "localhost") == 0;
  if (path && local && *path && g_utf8_validate(path, -1, nullptr)) out = path;
  g_free(path);
  g_free(host);
  return out;
}

std::vector<std::string> pathsOf(const DbusVariant& results) {
  std::vector<std::string> paths;
  if (!results) return paths;
  GVariantIter* uris = nullptr;
  if (!g_variant_lookup(results.get(), "uris", "as", &uris)) return paths;
  const gchar* uri = nullptr;
  while (g_variant_iter_loop(uris, "&s", &uri)) {
    if (auto path = pathOf(uri)) paths.push_back(std::move(*path));
  }
  g_variant_iter_free(uris);
  return paths;
}

/// The index of the filter the user chose among ours; nothing when the portal names none
/// of them.
EncodableValue activeFilterIndex(const DbusVariant& results, const std::vector<TypeFilter>& filters) {
  if (!results) return {};
  GVariant* chosen = g_variant_lookup_value(results.get(), "current_filter", G_VARIANT_TYPE("(sa(us))"));
  if (!chosen) return {};
  auto filter = filterOf(chosen);
  g_variant_unref(chosen);
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (filter == filters[i]) return static_cast<std::int32_t>(i);
  }
  return {};
}

DbusVariant bytesOf(const std::string& path) { return DbusVariant::adopt(g_variant_new_bytestring(path.c_str())); }
DbusVariant textOf(const std::string& text) { return DbusVariant::adopt(g_variant_new_string(text.c_str())); }
DbusVariant flagOf(bool flag) { return DbusVariant::adopt(g_variant_new_boolean(flag)); }

}  // namespace

struct FileDialogs::Dialog {
  bool save = false;
  bool several = false;
  bool folders = false;
  std::optional<std::string> initialDirectory;
  std::optional<std::string> confirmLabel;
  std::optional<std::string> suggestedName;
  std::vector<TypeFilter> filters;
};

FileDialogs::FileDialogs(boost::asio::any_io_executor executor, std::function<std::uint64_t()> windowId)
    : executor_(executor), windowId_(std::move(windowId)), tasks_(executor, kLogger) {}

FileDialogs::~FileDialogs() = default;

void FileDialogs::handleMethodCall(const MethodCall& call, MethodResult result) {
  Dialog dialog;
  const std::string& method = call.method;
  if (method == "pickFile") {
  } else if (method == "pickFiles") {
    dialog.several = true;
  } else if (method == "pickDirectory") {
    dialog.folders = true;
  } else if (method == "pickDirectories") {
    dialog.folders = dialog.several = true;
  } else if (method == "pickSaveLocation") {
    dialog.save = true;
  } else if (method == "beginScopedAccess") {
    // Paths on Linux need no security-scoped access.
    result.success(false);
    return;
  } else if (method == "endScopedAccess") {
    result.success(true);
    return;
  } else {
    result.notImplemented();
    return;
  }
  static const EncodableMap kNoArguments;
  const auto* given = std::get_if<EncodableMap>(&call.arguments);
  const EncodableMap& arguments = given ? *given : kNoArguments;
  dialog.initialDirectory = textEntry(arguments, "initialDirectory");
  dialog.confirmLabel = textEntry(arguments, "confirmLabel");
  dialog.suggestedName = textEntry(arguments, "suggestedName");
  if (!dialog.folders) dialog.filters = typeFiltersOf(arguments);
  tasks_.spawn(show(std::move(dialog), std::move(result)));
}

tarvik::awaitable<std::variant<std::shared_ptr<DbusConnection>, DbusError>> FileDialogs::connection() {
  if (connection_ && !connection_->isClosed()) co_return connection_;
  auto weak = weak_.weak();
  auto connected = co_await DbusConnection::connectSession(executor_);
  if (auto* made = std::get_if<std::shared_ptr<DbusConnection>>(&connected); made && weak) connection_ = *made;
  co_return connected;
}

tarvik::awaitable<void> FileDialogs::show(Dialog dialog, MethodResult result) {
  // The codes are what callers tell apart; the texts name what is missing on this desktop.
  const char* createFailed = "No file chooser: the desktop portal (org.freedesktop.portal.FileChooser) is not running.";
  const char* showFailed = dialog.save ? "The desktop portal could not show the save dialog."
                                       : "The desktop portal could not show the open dialog.";

  char parent[32] = "";
  if (const std::uint64_t window = windowId_ ? windowId_() : 0) {
    std::snprintf(parent, sizeof parent, "x11:%llx", static_cast<unsigned long long>(window));
  }
  tarvik::platform::PortalRequestCall request;
  request.interface = kFileChooser;
  request.method = dialog.save ? "SaveFile" : "OpenFile";
  const char* title = dialog.save ? "Save As" : dialog.folders ? "Select Folder" : "Open";
  request.arguments = {textOf(parent), textOf(title)};
  auto& options = request.options;
  if (dialog.confirmLabel) options.emplace_back("accept_label", textOf(*dialog.confirmLabel));
  if (dialog.several) options.emplace_back("multiple", flagOf(true));
  if (dialog.folders) options.emplace_back("directory", flagOf(true));
  if (!dialog.filters.empty()) {
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    for (const auto& filter : dialog.filters) g_variant_builder_add_value(&filters, filterVariant(filter));
    options.emplace_back("filters", DbusVariant::adopt(g_variant_builder_end(&filters)));
  }
  // The file chooser resolves folders itself: only an absolute path means anything to it.
  if (dialog.initialDirectory && dialog.initialDirectory->starts_with('/')) {
    options.emplace_back("current_folder", bytesOf(*dialog.initialDirectory));
  }
  // The portal's open dialog has no file-name box to fill.
  if (dialog.save && dialog.suggestedName) options.emplace_back("current_name", textOf(*dialog.suggestedName));

  auto connected = co_await connection();
  if (auto* error = std::get_if<DbusError>(&connected)) {
    tarvik::platform::logWarning(kLogger, "no session bus for the file chooser: " + error->message);
    result.error("dialog_create_failed", createFailed);
    co_return;
  }
  auto answer = co_await tarvik::platform::callPortalRequest(
      std::get<std::shared_ptr<DbusConnection>>(std::move(connected)), std::move(request));
  if (auto* error = std::get_if<DbusError>(&answer)) {
    tarvik::platform::logWarning(kLogger, "the file chooser is not available: " + error->name + " " + error->message);
    result.error("dialog_create_failed", createFailed);
    co_return;
  }
  const auto& response = std::get<PortalResponse>(answer);
  const bool cancelled = response.response == 1;
  if (!cancelled && response.response != 0) {
    result.error("dialog_show_failed", showFailed);
    co_return;
  }
  const auto paths = cancelled ? std::vector<std::string>{} : pathsOf(response.results);
  if (dialog.several) {
    EncodableList list;
    for (const auto& path : paths) list.emplace_back(path);
    result.success(list);
  } else if (paths.empty()) {
    result.success();
  } else if (!dialog.save) {
    result.success(paths.front());
  } else {
    result.success(EncodableMap{{"path", paths.front()},
                                {"activeFilterIndex", activeFilterIndex(response.results, dialog.filters)}});
  }
}

}  // namespace pellant
