#include "app/views/tarvik_file_icon.hpp"

#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "app/design/components/components/icon/icon_resolver.hpp"

#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarvik::views {
namespace file_icon_test {

struct Want {
  const char* name;
  const char* icon;
  std::uint32_t color;  ///< 0: none
};

// Every row of both tables, then the rules around them.
const std::vector<Want> kRows{
    {"pubspec.yaml", "package", 0xFF0175C2},
    {"pubspec.lock", "file-lock", 0xFF7A869A},
    {"analysis_options.yaml", "settings", 0xFF6D8086},
    {".gitignore", "git-branch", 0xFFF14E32},
    {".gitattributes", "git-branch", 0xFFF14E32},
    {".gitmodules", "git-branch", 0xFFF14E32},
    {"Dockerfile", "package", 0xFF2496ED},
    {".env", "file-cog", 0xFF6D8086},
    {".fvmrc", "file-cog", 0xFF0175C2},
    {"LICENSE", "file-text", 0xFFCB8A00},
    {"Makefile", "file-terminal", 0xFF6D8086},
    {"main.dart", "file-code", 0xFF0175C2},
    {"a.yaml", "file-cog", 0xFFCB171E},
    {"a.yml", "file-cog", 0xFFCB171E},
    {"a.json", "braces", 0xFFCB8A00},
    {"app_ko.arb", "braces", 0xFF0175C2},
    {"README.md", "file-text", 0xFF519ABA},
    {"notes.txt", "file-text", 0},
    {"Cargo.lock", "file-lock", 0xFF7A869A},
    {"run.sh", "file-terminal", 0xFF4EAA25},
    {"a.zsh", "file-terminal", 0xFF4EAA25},
    {"a.bash", "file-terminal", 0xFF4EAA25},
    {"a.png", "file-image", 0xFFA074C4},
    {"a.jpg", "file-image", 0xFFA074C4},
    {"a.jpeg", "file-image", 0xFFA074C4},
    {"a.gif", "file-image", 0xFFA074C4},
    {"a.webp", "file-image", 0xFFA074C4},
    {"favicon.ico", "file-image", 0xFFA074C4},
    {"a.icns", "file-image", 0xFFA074C4},
    {"logo.svg", "file-image", 0xFFFFB13B},
    {"a.ttf", "file-type", 0xFFE34C26},
    {"a.otf", "file-type", 0xFFE34C26},
    {"schema.sql", "database", 0xFFE38C00},
    {"a.db", "database", 0xFFE38C00},
    {"index.html", "file-code", 0xFFE34C26},
    {"a.htm", "file-code", 0xFFE34C26},
    {"a.xml", "file-code", 0xFFE37933},
    {"Info.plist", "file-cog", 0xFFE37933},
    {"a.css", "file-code", 0xFF563D7C},
    {"a.js", "file-code", 0xFFB8A400},
    {"a.mjs", "file-code", 0xFFB8A400},
    {"a.ts", "file-code", 0xFF3178C6},
    {"a.kt", "file-code", 0xFF7F52FF},
    {"build.gradle.kts", "file-code", 0xFF7F52FF},
    {"build.gradle", "file-cog", 0xFF02303A},
    {"a.swift", "file-code", 0xFFF05138},
    {"a.java", "file-code", 0xFFB07219},
    {"a.py", "file-code", 0xFF3572A5},
    {"a.go", "file-code", 0xFF00ADD8},
    {"a.rs", "file-code", 0xFFDEA584},
    {"a.c", "file-code", 0xFF555555},
    {"a.h", "file-code", 0xFF555555},
    {"a.cc", "file-code", 0xFF00599C},
    {"a.cpp", "file-code", 0xFF00599C},
    {"a.m", "file-code", 0xFF438EFF},
    {"a.mm", "file-code", 0xFF438EFF},
    {"a.zip", "file-archive", 0xFF8D6E63},
    {"a.tar", "file-archive", 0xFF8D6E63},
    {"archive.tar.gz", "file-archive", 0xFF8D6E63},
    // The rules: case, Dart tests, names without an extension, dotfiles, unknown kinds.
    {"Pubspec.YAML", "package", 0xFF0175C2},
    {"MAIN.DART", "file-code", 0xFF0175C2},
    {"widget_test.dart", "flask-conical", 0xFF0175C2},
    {"Widget_Test.Dart", "flask-conical", 0xFF0175C2},
    {"test.dart", "file-code", 0xFF0175C2},
    {"_test.dart", "flask-conical", 0xFF0175C2},
    {"README", "file", 0},
    {".bashrc", "file", 0},
    {".", "file", 0},
    {"", "file", 0},
    {"notes.", "file", 0},
    {"photo.heic", "file", 0},
    {".config.json", "braces", 0xFFCB8A00},
    {"pubspec.yaml.bak", "file", 0},
};

TEST(TarvikFileKind, NameTablesAndRules) {
  std::set<std::string> icons;
  for (const Want& w : kRows) {
    TarvikFileKind want{.icon = {"lucide", w.icon}};
    if (w.color != 0) want.color = engine::Color(w.color);
    EXPECT_EQ(tarvikFileKindOf(w.name), want) << '"' << w.name << '"';
    icons.insert(std::string("lucide:") + w.icon);
  }
  // Every icon the tables name is built in, so file lists never load one.
  icons.insert("lucide:folder");
  for (const auto& id : icons) {
    EXPECT_TRUE(std::any_of(kTarvikBuiltinGlyphs.begin(), kTarvikBuiltinGlyphs.end(),
                            [&](const kit::BuiltinGlyph& g) { return g.id == id; }))
        << id;
  }
}

TEST(TarvikIcons, RegistersEveryBuiltInIconFromThePinnedSet) {
  kit::IconResolver resolver({});
  registerTarvikIcons(resolver);
  std::set<std::string_view> ids;
  for (const auto& glyph : kTarvikBuiltinGlyphs) {
    ids.insert(glyph.id);
    const auto data = resolver.get(glyph.id);
    ASSERT_TRUE(data.has_value()) << glyph.id;
    EXPECT_EQ(data->width, 24);
    EXPECT_EQ(data->height, 24);
    EXPECT_NE(data->body.find("stroke-width=\"2\""), std::string::npos) << glyph.id;
  }
  EXPECT_EQ(ids.size(), kTarvikBuiltinIconCount) << "no name twice";
  // An alias of the set is followed to its parent's body.
  EXPECT_NE(resolver.get("lucide:trash-2")->body.find("<path"), std::string::npos);
  // Registering again replaces a record already there.
  resolver.registerIcon("lucide:x", IconSvgData{.body = "<g/>", .width = 24, .height = 24});
  registerTarvikIcons(resolver);
  EXPECT_NE(resolver.get("lucide:x")->body, "<g/>");
}

TEST(TarvikArtwork, EveryGlyphHasItsPictureAtItsSize) {
  for (const auto glyph : allEditorGlyphs()) {
    const auto path = "assets/editor/" + std::string(assetNameOf(glyph)) + ".svg";
    const auto svg = tarvikArtwork(path);
    ASSERT_TRUE(svg.has_value()) << path;
    const auto size = std::to_string(static_cast<int>(sizeOf(glyph)));
    EXPECT_NE(svg->find("width=\"" + size + "\""), std::string_view::npos) << path;
  }
  for (const auto glyph : allWorkspaceGlyphs()) {
    const auto path = "assets/workspace/" + std::string(assetNameOf(glyph)) + ".svg";
    const auto svg = tarvikArtwork(path);
    ASSERT_TRUE(svg.has_value()) << path;
    EXPECT_NE(svg->find("width=\"" + std::to_string(static_cast<int>(sizeOf(glyph))) + "\""), std::string_view::npos)
        << path;
  }
  EXPECT_EQ(static_cast<int>(TarvikWorkspaceGlyph::back), 6);
  EXPECT_EQ(sizeOf(TarvikEditorGlyph::columns2), 16);
  EXPECT_EQ(assetNameOf(TarvikWorkspaceGlyph::busy), "busy");
  EXPECT_FALSE(tarvikArtwork("assets/editor/nothing.svg").has_value());
  EXPECT_THROW(tarvikArtworkPicture("../secrets.svg"), platform::ArgumentError);

  engine::WidgetTester t({200, 100});
  t.pumpWidget(look_test::lookPage(
      engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                   .children = {TarvikEditorIcon(TarvikEditorGlyph::successDot), TarvikWorkspaceIcon(TarvikWorkspaceGlyph::back),
                                TarvikBrandLogo()}}),
      1.0, {200, 100}));
  EXPECT_EQ(t.getSize(engine::find::byKey(engine::ValueKey("tarvik.editor.artwork.success-dot"))), (engine::Size{4, 4}));
  EXPECT_EQ(t.getSize(engine::find::byKey(engine::ValueKey("tarvik.workspace.artwork.back"))), (engine::Size{18, 18}));
  EXPECT_EQ(t.getSize(engine::find::byType<TarvikBrandLogo>()), (engine::Size{16, 16}));
}

// Every file kind of the tables, a folder, and every artwork picture at its own size.
TEST(TarvikFileIconGoldens, SheetOfFileIconsAndArtwork) {
  registerTarvikIcons();
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(scale);
    const engine::Size size{800, 440};
    engine::WidgetTester t(size);
    engine::WidgetList cells;
    const auto cell = [](engine::WidgetRef icon, const std::string& caption) {
      return engine::SizedBox(
          {.width = 150,
           .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                 .spacing = 6,
                                 .children = {std::move(icon),
                                              engine::Flexible({.child = engine::Text(
                                                                    {.text = caption,
                                                                     .style = {.color = engine::Color(0xFFB1B5BA), .fontSize = 11},
                                                                     .overflow = engine::TextOverflow::ellipsis,
                                                                     .maxLines = 1})})}})});
    };
    cells.push_back(cell(TarvikFileIcon({.name = "lib.dart", .isDirectory = true}), "lib.dart/"));
    for (std::size_t i = 0; i < 59; ++i) cells.push_back(cell(TarvikFileIcon({.name = kRows[i].name}), kRows[i].name));
    cells.push_back(cell(TarvikFileIcon({.name = "widget_test.dart"}), "widget_test.dart"));
    cells.push_back(cell(TarvikFileIcon({.name = "README"}), "README"));
    for (const auto path : tarvikArtworkPaths()) {
      const std::string name(path.substr(path.find('/') + 1));
      // The alert discs' marks are dark: they sit on a light tile here.
      const bool onDisc = path == "assets/alerts/check.svg" || path == "assets/alerts/x.svg";
      cells.push_back(cell(engine::Container(
                               {.width = 22,
                                .height = 22,
                                .alignment = engine::Alignment::center(),
                                .color = engine::Color(onDisc ? 0xFFB1B5BA : 0xFF272B31),
                                .child = path == "assets/brand/tarvik.svg" ? engine::WidgetRef(TarvikBrandLogo())
                                                                           : tarvikArtworkPicture(path)}),
                           name));
    }
    t.pumpWidget(look_test::lookPage(
        engine::Wrap({.spacing = 4, .runSpacing = 6, .children = std::move(cells)}), scale, size));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "tarvik_file_icons", scale);
  }
}

}  // namespace file_icon_test
}  // namespace tarvik::views
