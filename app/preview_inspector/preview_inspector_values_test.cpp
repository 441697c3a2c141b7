#include "app/preview_inspector/inspector_node.hpp"
#include "app/preview_inspector/project_paths.hpp"
#include "app/preview_inspector/selection_assembler.hpp"
#include "app/preview_inspector/vm_service_uri_masking.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace tarvik {
namespace {

TEST(VmServiceUri, NormalisesToTheWebSocketAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://127.0.0.1:50123/abcDEF=/", "ws://127.0.0.1:50123/abcDEF=/ws"},
      {"https://127.0.0.1:50123/abc", "wss://127.0.0.1:50123/abc/ws"},
      {"ws://127.0.0.1:50123/abc/ws", "ws://127.0.0.1:50123/abc/ws"},
      {"http://user:pw@localhost:8181/tok/?q=1#frag", "ws://localhost:8181/tok/ws"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalizeVmServiceUri(in), want) << in;
  EXPECT_EQ(normalizeVmServiceUri("not an address"), std::nullopt);
}

TEST(VmServiceUri, MaskHidesEverySecretSegment) {
  const std::pair<std::string, std::string> cases[] = {
      {"ws://127.0.0.1:50123/s3cr3t=/ws", "ws://127.0.0.1:50123/<token>/ws"},
      {"ws://[::1]:50123/s3cr3t/ws", "ws://[::1]:50123/<token>/ws"},
      {"ws://127.0.0.1:50123/a/b/c/ws", "ws://127.0.0.1:50123/<token>/ws"},
      {"ws://127.0.0.1:50123/secret", "ws://127.0.0.1:50123/<token>"},
      {"ws://localhost/ws", "ws://localhost/ws"},
      {"ws://127.0.0.1:8181", "ws://127.0.0.1:8181/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(maskVmServiceUri(in), want) << in;
}

TEST(VmServiceUri, OnlyLoopbackWsWithAPortMayBeOpened) {
  EXPECT_TRUE(isLoopbackVmServiceUri("ws://127.0.0.1:50123/t/ws"));
  EXPECT_TRUE(isLoopbackVmServiceUri("ws://localhost:1/t/ws"));
  EXPECT_TRUE(isLoopbackVmServiceUri("ws://[::1]:65535/t/ws"));
  for (const char* refused : {"ws://10.0.0.2:50123/t/ws", "ws://example.com:80/t/ws", "wss://127.0.0.1:50123/t/ws",
                              "ws://127.0.0.1/t/ws", "ws://127.0.0.1:0/t/ws", "ws://127.0.0.1:70000/t/ws",
                              "ws://127.0.0.1.evil.com:80/t/ws"}) {
    EXPECT_FALSE(isLoopbackVmServiceUri(refused)) << refused;
  }
}

TEST(ProjectPaths, RootUriOfWindowsAndPosixFolders) {
  EXPECT_EQ(ProjectPaths("C:\\work\\app").rootUri(), "file:///C:/work/app/");
  EXPECT_EQ(ProjectPaths("/home/me/my app/").rootUri(), "file:///home/me/my%20app/");
}

TEST(ProjectPaths, RelativizesOnlyFilesInsideTheProject) {
  const ProjectPaths windows("C:\\Users\\me\\app");
  const ProjectPaths posix("/home/me/app");
  const std::tuple<const ProjectPaths*, std::optional<std::string>, std::optional<std::string>> cases[] = {
      {&windows, "file:///c:/users/me/app/lib/main.dart", "lib/main.dart"},
      {&posix, "file:///home/me/app/lib/a%20b.dart", "lib/a b.dart"},
      {&posix, "file:///home/me/App/lib/main.dart", std::nullopt},  // POSIX compares exactly
      {&posix, "file:///home/me/other/lib/main.dart", std::nullopt},
      {&posix, "file:///home/me/app", std::nullopt},
      {&posix, "file:///home/me/app/", std::nullopt},
      {&posix, "file:///home/me/app//main.dart", std::nullopt},
      {&posix, "package:app/main.dart", std::nullopt},
      {&posix, "http://x/home/me/app/lib/main.dart", std::nullopt},
      {&posix, std::nullopt, std::nullopt},
  };
  for (const auto& [paths, in, want] : cases) EXPECT_EQ(paths->relativize(in), want) << in.value_or("none");
}

TEST(ProjectPaths, RefusesARelativeRoot) {
  try {
    ProjectPaths paths("app");
    FAIL() << "accepted a relative root";
  } catch (const platform::ArgumentError& error) {
    EXPECT_EQ(error.name(), "projectRoot");
    EXPECT_EQ(error.message(), "절대 경로여야 합니다");
  }
}

TEST(ProjectPaths, ResolveProjectRootFollowsLinksAndKeepsWhatItCannotResolve) {
  namespace fs = std::filesystem;
  const auto base = fs::path(::testing::TempDir()) / ("tarvik-inspector-root-" + std::to_string(::getpid()));
  fs::create_directories(base / "real");
  fs::create_symlink(base / "real", base / "link");
  EXPECT_EQ(resolveProjectRoot((base / "link").string()), fs::canonical(base / "real").string());
  EXPECT_EQ(resolveProjectRoot((base / "missing").string()), (base / "missing").string());
  fs::remove_all(base);
}

TEST(SelectionText, ClipsAtTwoHundredCodePoints) {
  const auto repeat = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  EXPECT_EQ(SelectionAssembler::clipText(repeat("가", 200)), repeat("가", 200));
  EXPECT_EQ(SelectionAssembler::clipText(repeat("가", 201)), repeat("가", 199) + "…");
  EXPECT_EQ(SelectionAssembler::clipText(repeat("a", 201)), repeat("a", 199) + "…");
}

TEST(InspectorNode, ParsesTheInspectorsJson) {
  using nlohmann::json;
  struct Case {
    json in;
    std::string type;
    std::optional<int> line;
  };
  const Case cases[] = {
      {{{"valueId", "a"}, {"description", "Padding-[<'k'>]"}}, "Padding", std::nullopt},
      {{{"valueId", "a"}, {"description", "-[<'k'>]"}}, "-[<'k'>]", std::nullopt},
      {{{"valueId", "a"}}, "Widget", std::nullopt},
      {{{"valueId", "a"}, {"widgetRuntimeType", "Text"}, {"creationLocation", {{"line", "12"}}}}, "Text", 12},
      {{{"valueId", "a"}, {"widgetRuntimeType", "Text"}, {"creationLocation", {{"line", 12.7}}}}, "Text", 12},
      {{{"valueId", "a"}, {"widgetRuntimeType", "Text"}, {"creationLocation", {{"line", "x"}}}}, "Text", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto node = InspectorNode::tryParse(c.in);
    ASSERT_TRUE(node) << c.in.dump();
    EXPECT_EQ(node->typeName, c.type) << c.in.dump();
    EXPECT_EQ(node->line, c.line) << c.in.dump();
  }
  EXPECT_FALSE(InspectorNode::tryParse(json{{"valueId", ""}}));
  EXPECT_FALSE(InspectorNode::tryParse(json::array()));
  const json withChildren{{"valueId", "r"},
                          {"createdByLocalProject", true},
                          {"children", json::array({json{{"valueId", "c"}}, json{{"nope", 1}}})}};
  EXPECT_EQ(InspectorNode::tryParse(withChildren, true)->children.size(), 1u);
  EXPECT_TRUE(InspectorNode::tryParse(withChildren)->children.empty());
  EXPECT_TRUE(InspectorNode::tryParse(withChildren)->createdByLocalProject);
}

}  // namespace
}  // namespace tarvik
