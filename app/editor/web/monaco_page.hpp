#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Where the page loads from; the code editor's own files live under "monaco/", the
/// page's under "page/".
inline constexpr std::string_view kMonacoOrigin = "https://tarvik.invalid/";
inline constexpr std::string_view kMonacoPageUrl = "https://tarvik.invalid/page/index.html";

/// The script that installs `window.__tarvik` in the page; evaluated as one expression
/// whose value is true.
std::string_view tarvikMonacoInstallScript();

/// The expression "window.__tarvik.<function>(<arguments>)", each argument already JSON.
std::string tarvikMonacoCall(std::string_view function, const std::vector<std::string>& jsonArguments);

/// A text as a JSON string literal.
std::string tarvikJsonString(std::string_view text);

/// The page's language of a file path ("dart", "cpp", "plaintext", …).
std::string tarvikMonacoLanguageOf(std::string_view path);

/// The "file:" URI the page model of `path` is named by.
std::string tarvikMonacoUriOf(std::string_view path);

/// A page file ("index.html", "host.js") by its name under "page/".
std::optional<std::string> tarvikMonacoPageFile(std::string_view name);

/// The folder of the pinned npm assets (the code editor's files are under
/// "node_modules/monaco-editor/min").
std::filesystem::path tarvikMonacoAssetsDir();

namespace monaco_page_detail {
struct PageFile {
  std::string_view name;
  std::string_view text;
};
const std::vector<PageFile>& pageFiles();
}  // namespace monaco_page_detail

}  // namespace tarvik
