#include "app/views/tarvik_file_icon.hpp"

#include "app/design/components/components/icon/icon.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace tarvik::views {

namespace {

struct FileRow {
  std::string_view key;
  std::string_view icon;
  std::uint32_t color;  ///< 0: none
};

constexpr std::array<FileRow, 11> kNames{{
    {"pubspec.yaml", "package", 0xFF0175C2},
    {"pubspec.lock", "file-lock", 0xFF7A869A},
    {"analysis_options.yaml", "settings", 0xFF6D8086},
    {".gitignore", "git-branch", 0xFFF14E32},
    {".gitattributes", "git-branch", 0xFFF14E32},
    {".gitmodules", "git-branch", 0xFFF14E32},
    {"dockerfile", "package", 0xFF2496ED},
    {".env", "file-cog", 0xFF6D8086},
    {".fvmrc", "file-cog", 0xFF0175C2},
    {"license", "file-text", 0xFFCB8A00},
    {"makefile", "file-terminal", 0xFF6D8086},
}};

constexpr std::array<FileRow, 48> kExtensions{{
    {".dart", "file-code", 0xFF0175C2},
    {".yaml", "file-cog", 0xFFCB171E},
    {".yml", "file-cog", 0xFFCB171E},
    {".json", "braces", 0xFFCB8A00},
    {".arb", "braces", 0xFF0175C2},
    {".md", "file-text", 0xFF519ABA},
    {".txt", "file-text", 0},
    {".lock", "file-lock", 0xFF7A869A},
    {".sh", "file-terminal", 0xFF4EAA25},
    {".zsh", "file-terminal", 0xFF4EAA25},
    {".bash", "file-terminal", 0xFF4EAA25},
    {".png", "file-image", 0xFFA074C4},
    {".jpg", "file-image", 0xFFA074C4},
    {".jpeg", "file-image", 0xFFA074C4},
    {".gif", "file-image", 0xFFA074C4},
    {".webp", "file-image", 0xFFA074C4},
    {".ico", "file-image", 0xFFA074C4},
    {".icns", "file-image", 0xFFA074C4},
    {".svg", "file-image", 0xFFFFB13B},
    {".ttf", "file-type", 0xFFE34C26},
    {".otf", "file-type", 0xFFE34C26},
    {".sql", "database", 0xFFE38C00},
    {".db", "database", 0xFFE38C00},
    {".html", "file-code", 0xFFE34C26},
    {".htm", "file-code", 0xFFE34C26},
    {".xml", "file-code", 0xFFE37933},
    {".plist", "file-cog", 0xFFE37933},
    {".css", "file-code", 0xFF563D7C},
    {".js", "file-code", 0xFFB8A400},
    {".mjs", "file-code", 0xFFB8A400},
    {".ts", "file-code", 0xFF3178C6},
    {".kt", "file-code", 0xFF7F52FF},
    {".kts", "file-code", 0xFF7F52FF},
    {".gradle", "file-cog", 0xFF02303A},
    {".swift", "file-code", 0xFFF05138},
    {".java", "file-code", 0xFFB07219},
    {".py", "file-code", 0xFF3572A5},
    {".go", "file-code", 0xFF00ADD8},
    {".rs", "file-code", 0xFFDEA584},
    {".c", "file-code", 0xFF555555},
    {".h", "file-code", 0xFF555555},
    {".cc", "file-code", 0xFF00599C},
    {".cpp", "file-code", 0xFF00599C},
    {".m", "file-code", 0xFF438EFF},
    {".mm", "file-code", 0xFF438EFF},
    {".zip", "file-archive", 0xFF8D6E63},
    {".tar", "file-archive", 0xFF8D6E63},
    {".gz", "file-archive", 0xFF8D6E63},
}};

TarvikFileKind kindOf(std::string_view icon, std::uint32_t color) {
  TarvikFileKind kind{.icon = {"lucide", std::string(icon)}};
  if (color != 0) kind.color = engine::Color(color);
  return kind;
}

template <std::size_t N>
const FileRow* findRow(const std::array<FileRow, N>& table, std::string_view key) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const FileRow& row) { return row.key == key; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

TarvikFileKind tarvikFileKindOf(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (const FileRow* row = findRow(kNames, lower)) return kindOf(row->icon, row->color);
  if (lower.ends_with("_test.dart")) return kindOf("flask-conical", 0xFF0175C2);
  const auto dot = lower.rfind('.');
  if (dot == std::string::npos || dot == 0) return kindOf("file", 0);
  if (const FileRow* row = findRow(kExtensions, std::string_view(lower).substr(dot))) return kindOf(row->icon, row->color);
  return kindOf("file", 0);
}

engine::WidgetRef TarvikFileIcon::build(engine::BuildContext&) const {
  const TarvikFileKind kind =
      props.isDirectory ? TarvikFileKind{.icon = {"lucide", "folder"}, .color = engine::Color(0xFFC09553)}
                        : tarvikFileKindOf(props.name);
  const CoreColor color = kind.color ? CoreColor(kind.color->value) : CoreColor(CoreColorToken::onSurfaceVariant);
  return kit::Icon({.name = kind.icon, .style = CoreIconStyle{.size = props.size, .color = color}});
}

}  // namespace tarvik::views
