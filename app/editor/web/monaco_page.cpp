#include "app/editor/web/monaco_page.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace tarvik {

std::string_view tarvikMonacoInstallScript() {
  static const std::string_view script = [] {
    for (const auto& file : monaco_page_detail::pageFiles()) {
      if (file.name == "bridge.js") return file.text;
    }
    return std::string_view{};
  }();
  return script;
}

std::string tarvikMonacoCall(std::string_view function, const std::vector<std::string>& jsonArguments) {
  std::string out = "window.__tarvik.";
  out += function;
  out += "(";
  for (std::size_t i = 0; i < jsonArguments.size(); ++i) {
    if (i > 0) out += ", ";
    out += jsonArguments[i];
  }
  out += ")";
  return out;
}

std::string tarvikJsonString(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string tarvikMonacoLanguageOf(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "dockerfile") return "dockerfile";
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return "plaintext";
  const std::string ext = name.substr(dot);
  static constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
      {".dart", "dart"},       {".yaml", "yaml"},         {".yml", "yaml"},       {".json", "json"},
      {".arb", "json"},        {".md", "markdown"},       {".ts", "typescript"},  {".tsx", "typescript"},
      {".js", "javascript"},   {".jsx", "javascript"},    {".mjs", "javascript"}, {".cjs", "javascript"},
      {".kt", "kotlin"},       {".kts", "kotlin"},        {".swift", "swift"},    {".java", "java"},
      {".sh", "shell"},        {".zsh", "shell"},         {".bash", "shell"},     {".xml", "xml"},
      {".plist", "xml"},       {".xcscheme", "xml"},      {".html", "html"},      {".htm", "html"},
      {".css", "css"},         {".py", "python"},         {".go", "go"},          {".rs", "rust"},
      {".sql", "sql"},         {".c", "c"},               {".h", "c"},            {".cc", "cpp"},
      {".cpp", "cpp"},         {".hpp", "cpp"},           {".mm", "cpp"},         {".m", "cpp"},
  };
  for (const auto& [extension, language] : kLanguages) {
    if (extension == ext) return std::string(language);
  }
  return "plaintext";
}

std::string tarvikMonacoUriOf(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  if (path.empty() || path.front() != '/') out += '/';
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> tarvikMonacoPageFile(std::string_view name) {
  for (const auto& file : monaco_page_detail::pageFiles()) {
    if (file.name == name) return std::string(file.text);
  }
  return std::nullopt;
}

std::filesystem::path tarvikMonacoAssetsDir() {
  if (const char* env = std::getenv("TARVIK_ASSETS_DIR"); env && *env) return env;
  if (const char* src = std::getenv("TARVIK_SOURCE_DIR"); src && *src) {
    std::filesystem::path p = std::filesystem::path(src) / ".deps/assets";
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return p;
  }
  return TARVIK_MONACO_DEFAULT_ASSETS_DIR;
}

}  // namespace tarvik
