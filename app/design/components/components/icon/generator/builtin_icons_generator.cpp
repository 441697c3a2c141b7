// Writes the source of the kit's built-in glyph table from the pinned Lucide icon set:
//
//   builtin_icons_generator <icons.json> <output.cpp> <name>...
//
// Each name is resolved through the set (aliases and set-wide sizes included), so the
// bodies in the program are the set's own. A name the set lacks fails the build.

#include "app/design/core/iconify_json.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr std::string_view kDelimiter = "glyph";

bool fitsRawLiteral(const std::string& body) {
  return body.find(")" + std::string(kDelimiter) + "\"") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: builtin_icons_generator <icons.json> <output.cpp> <name>...\n";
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
        << "#include \"app/design/components/components/icon/builtin_icons.hpp\"\n\n"
        << "namespace tarvik::kit {\n\n"
        << "const std::array<BuiltinGlyph, kBuiltinIconCount> kBuiltinGlyphs = {{\n";
    const int count = argc - 3;
    for (int i = 3; i < argc; ++i) {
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
        << "static_assert(kBuiltinIconCount == " << count << ");\n\n"
        << "}  // namespace tarvik::kit\n";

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
