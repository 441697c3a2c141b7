// Writes the source of the kit's built-in glyph table from the pinned Lucide icon set:
//
//   builtin_icons_generator <icons.json> <output.cpp> [--table <header> <array> <count>] <name>...
//
// Without --table it writes the kit's own table; with it, the array `array` of `count`
// `tarvik::kit::BuiltinGlyph`s that `header` declares (both names fully qualified).
//
// Each name is resolved through the set (aliases and set-wide sizes included), so the
// bodies in the program are the set's own. A name the set lacks fails the build.

#include "app/design/core/icons/iconify_json.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kDelimiter = "glyph";

bool fitsRawLiteral(const std::string& body) {
  return body.find(")" + std::string(kDelimiter) + "\"") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string header = "app/design/components/components/icon/builtin_icons.hpp";
  std::string array = "tarvik::kit::kBuiltinGlyphs";
  std::string countName = "tarvik::kit::kBuiltinIconCount";
  int first = 3;
  if (argc > 3 && std::string_view(argv[3]) == "--table") {
    if (argc < 7) {
      std::cerr << "builtin_icons_generator: --table takes a header, an array and a count\n";
      return 2;
    }
    header = argv[4];
    array = argv[5];
    countName = argv[6];
    first = 7;
  }
  if (argc <= first) {
    std::cerr << "usage: builtin_icons_generator <icons.json> <output.cpp> [--table <header> <array> <count>] <name>...\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) {
      std::cerr << "builtin_icons_generator: cannot read " << argv[1]
                << " (scripts/setup installs the pinned icon sets)\n";
      return 1;
    }
    const auto document = nlohmann::json::parse(in);
    const auto set = tarvik::IconifyJson::fromJson(document);
    const std::string prefix = document.value("prefix", "");

    std::ostringstream out;
    // No path in the output: a checkout in another folder then compiles the same text.
    out << "// Generated from the pinned \"" << prefix << "\" icon set by builtin_icons_generator; do not edit.\n\n"
        << "#include \"" << header << "\"\n\n"
        << "const std::array<tarvik::kit::BuiltinGlyph, " << countName << "> " << array << " = {{\n";
    const int count = argc - first;
    for (int i = first; i < argc; ++i) {
      const std::string name = argv[i];
      const auto glyph = set.resolve(name);
      if (!glyph) {
        std::cerr << "builtin_icons_generator: the set has no icon \"" << name << "\"\n";
        return 1;
      }
      if (!fitsRawLiteral(glyph->body)) {
        std::cerr << "builtin_icons_generator: the body of \"" << name << "\" ends a raw literal\n";
        return 1;
      }
      out << "    {\"" << prefix << ":" << name << "\", R\"" << kDelimiter << "(" << glyph->body << ")"
          << kDelimiter << "\", " << glyph->width << ", " << glyph->height << "},\n";
    }
    out << "}};\n\n"
        << "static_assert(" << countName << " == " << count << ");\n";

    const std::string text = out.str();
    // Leave an unchanged output alone, so that what includes it is not rebuilt.
    {
      std::ifstream previous(argv[2]);
      std::stringstream old;
      old << previous.rdbuf();
      if (previous && old.str() == text) return 0;
    }
    std::ofstream file(argv[2], std::ios::trunc);
    file << text;
    if (!file.flush()) {
      std::cerr << "builtin_icons_generator: cannot write " << argv[2] << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "builtin_icons_generator: " << error.what() << "\n";
    return 1;
  }
}
