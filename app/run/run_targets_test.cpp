#include "app/run/run_targets.hpp"

#include "app/run/jaspr_preview_launch.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

namespace tarvik {
namespace {

using ::testing::ElementsAre;

std::string flutterPubspec(const std::string& name) {
  return "name: " + name + "\ndependencies:\n  flutter:\n    sdk: flutter\n";
}

class RunTargetsTest : public testing::TempWorkspace {
 protected:
  std::vector<RunTarget> detect() { return run(detectRunTargets(root)); }
  void folder(const std::string& relative) const { std::filesystem::create_directories(root / relative); }
  std::string at(const std::string& relative) const { return (root / relative).string(); }

  /// One line per target: "kind name relative-directory".
  std::vector<std::string> summary() {
    std::vector<std::string> out;
    for (const auto& t : detect()) {
      auto relative = std::filesystem::path(t.directory).lexically_relative(root).generic_string();
      out.push_back(std::string(platform::enumValueName(t.kind)) + " " + t.name + " " + relative);
    }
    return out;
  }
};

TEST_F(RunTargetsTest, FindsPackagesDownToThreeLevelsAndSkipsToolFolders) {
  put("a/b/c/pubspec.yaml", "name: three\n");
  put("a/b/c/bin/tool.dart", "");
  put("a/b/c/d/pubspec.yaml", "name: four\n");
  put("a/b/c/d/bin/tool.dart", "");
  for (const auto* skipped : {"build/x", ".hidden/x", "node_modules/x", "lib/x", "test/x"}) {
    put(std::string(skipped) + "/pubspec.yaml", "name: skipped\n");
    put(std::string(skipped) + "/bin/main.dart", "");
  }
  EXPECT_THAT(summary(), ElementsAre("dartApp three a/b/c"));
}

TEST_F(RunTargetsTest, AFolderThatCannotBeListedIsAnError) {
  EXPECT_THROW(run(detectRunTargets(root / "missing")), std::filesystem::filesystem_error);
}

TEST_F(RunTargetsTest, FlutterAppsNeedWebOrWindowsAndTheirMainFile) {
  put("desk/pubspec.yaml", flutterPubspec("desk"));
  folder("desk/windows");
  put("desk/lib/main.dart", "");
  folder("desk/test");
  put("nomain/pubspec.yaml", flutterPubspec("nomain"));
  folder("nomain/web");
  folder("nomain/test");
  put("mobile/pubspec.yaml", flutterPubspec("mobile"));
  put("mobile/lib/main.dart", "");
  put("mobile/bin/tool.dart", "");  // a Flutter package is never a Dart program

  const auto targets = detect();
  EXPECT_THAT(summary(), ElementsAre("flutterApp desk desk", "dartTest desk desk", "dartTest nomain nomain"));
  EXPECT_FALSE(targets[0].hasWebTarget);
  EXPECT_EQ(targets[0].command, "flutter run -d web-server --web-hostname 127.0.0.1 --web-port 0 -t lib/main.dart");
  EXPECT_EQ(targets[1].command, "flutter test");
}

TEST_F(RunTargetsTest, AFlutterPackageThatIsNoPreviewTargetSaysWhatItLacks) {
  put("desk/pubspec.yaml", flutterPubspec("desk"));  // a target already: no gap
  folder("desk/web");
  put("desk/lib/main.dart", "");
  EXPECT_EQ(run(findFlutterPreviewGap(root)), std::nullopt);

  put("plain/pubspec.yaml", "name: plain\n");  // no Flutter: no gap either
  put("small/pubspec.yaml", flutterPubspec("small"));
  put("small/lib/main.dart", "");
  const auto gap = run(findFlutterPreviewGap(root / "small"));
  ASSERT_TRUE(gap);
  EXPECT_EQ(*gap, (FlutterPreviewGap{.name = "small", .directory = at("small"), .missingMain = false, .missingWeb = true}));

  const struct {
    FlutterPreviewGap gap;
    std::optional<bool> onPath;
    std::vector<std::string> says;
    std::vector<std::string> not_;
  } cases[] = {
      {*gap, false, {"«small»", "`flutter` 명령을 PATH 에서 찾지 못했어요.", "web 폴더가 없어요."}, {"lib/main.dart"}},
      {*gap, std::nullopt, {"web 폴더가 없어요."}, {"PATH"}},
      {{.name = "x", .directory = "/w/x", .missingMain = true, .missingWeb = false}, true, {"lib/main.dart 가 없어요."}, {"PATH", "web 폴더"}},
  };
  for (const auto& c : cases) {
    const auto text = previewGapText(c.gap, c.onPath);
    for (const auto& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << text;
    for (const auto& part : c.not_) EXPECT_EQ(text.find(part), std::string::npos) << text;
  }
}

TEST_F(RunTargetsTest, DartProgramsNeedADartEntryInBin) {
  put("empty/pubspec.yaml", "name: empty\n");
  folder("empty/bin");
  put("other/pubspec.yaml", "name: other\n");
  put("other/bin/readme.md", "");
  put("tool/pubspec.yaml", "dependencies:\n  args: any\n");  // no name: the folder's
  put("tool/bin/run.dart", "");
  folder("tool/test");
  const auto targets = detect();
  EXPECT_THAT(summary(), ElementsAre("dartApp tool tool", "dartTest tool tool"));
  EXPECT_EQ(targets[0].command, "dart run");
  EXPECT_EQ(targets[1].command, "dart test");
  EXPECT_EQ(targets[0].executable(), "dart");
  EXPECT_EQ(targets[0].id(), "dartApp:" + at("tool"));
  EXPECT_EQ(targets[0].previewRunId(), "preview:dartApp:" + at("tool"));
  EXPECT_EQ(targets[0].label(), "Dart: tool");
}

TEST_F(RunTargetsTest, ServerpodStackNeedsItsConfigFolder) {
  const std::string server = "name: shop_server\ndependencies:\n  serverpod: 2.0.0\n";
  put("with/pubspec.yaml", server);
  put("with/bin/main.dart", "");
  folder("with/config");
  put("without/pubspec.yaml", server);
  put("without/bin/main.dart", "");
  const auto targets = detect();
  EXPECT_THAT(summary(), ElementsAre("serverpodStack shop_server with", "dartApp shop_server without"));
  EXPECT_EQ(targets[0].command, "serverpod start --no-flutter");
  EXPECT_EQ(targets[0].executable(), "serverpod");
  EXPECT_EQ(targets[0].label(), "풀스택: shop_server");
}

TEST_F(RunTargetsTest, ServerpodFrontendsKeepOrderArgumentsAndAutoLaunch) {
  put("server/pubspec.yaml", R"(name: shop_server
dependencies:
  serverpod: 2.0.0
serverpod:
  flutter_apps:
    shop:
      path: ../shop_flutter
      dart-define:
        API: http://localhost:8080
        RETRIES: 3
      flavor: staging
    admin:
      path: /opt/admin/
      auto_launch: false
    quoted:
      path: ../quoted
      auto_launch: "false"
    numbered:
      path: 12
    listed: [1, 2]
)");
  put("server/bin/main.dart", "");
  folder("server/config");
  const auto targets = detect();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_THAT(targets[0].frontends,
              ElementsAre(FrontendLaunchConfiguration{at("shop_flutter"),
                                                      {"--dart-define=API=http://localhost:8080",
                                                       "--dart-define=RETRIES=3", "--flavor=staging"},
                                                      true},
                          FrontendLaunchConfiguration{"/opt/admin", {}, false},
                          FrontendLaunchConfiguration{at("quoted"), {}, true}));
}

TEST_F(RunTargetsTest, ServerpodPubspecThatIsNotYamlGivesAStackWithoutFrontends) {
  put("server/pubspec.yaml", "name: broken\ndependencies:\n  serverpod: 2.0.0\nserverpod: [unclosed\n");
  put("server/bin/main.dart", "");
  folder("server/config");
  const auto targets = detect();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].kind, RunTargetKind::serverpodStack);
  EXPECT_TRUE(targets[0].frontends.empty());
}

TEST_F(RunTargetsTest, JasprSitesNeedTheirModeAndKnowWhereTheirToolComesFrom) {
  put("site/pubspec.yaml", "name: site\ndependencies:\n  jaspr: ^0.15.0\ndev_dependencies:\n  jaspr_cli: any\n"
                           "jaspr:\n  mode: static\n");
  put("global/pubspec.yaml", "name: global\ndependencies:\n  jaspr: ^0.15.0\njaspr:\n  mode: server\n");
  put("modeless/pubspec.yaml", "name: modeless\ndependencies:\n  jaspr: ^0.15.0\njaspr:\n  target: web\n");
  const auto targets = detect();
  EXPECT_THAT(summary(), ElementsAre("jasprWeb global global", "jasprWeb site site"));
  EXPECT_FALSE(targets[0].localJasprCli);
  EXPECT_EQ(targets[0].command, "dart pub global run jaspr_cli:jaspr serve");
  EXPECT_TRUE(targets[1].localJasprCli);
  EXPECT_EQ(targets[1].command, "dart run jaspr_cli:jaspr serve");
  EXPECT_EQ(targets[1].executable(), "dart");
}

TEST_F(RunTargetsTest, AnFvmPinInAParentPinsEveryTarget) {
  put(".fvmrc", "{\"flutter\": \"3.22.0\"}");
  root = root / "apps";
  put("app/pubspec.yaml", flutterPubspec("app"));
  put("app/lib/main.dart", "");
  folder("app/web");
  folder("app/test");
  put("cli/pubspec.yaml", "name: cli\n");
  put("cli/bin/cli.dart", "");
  put("site/pubspec.yaml", "name: site\ndependencies:\n  jaspr: any\njaspr:\n  mode: client\n");
  const auto targets = detect();
  EXPECT_THAT(summary(), ElementsAre("jasprWeb site site", "flutterApp app app", "dartApp cli cli", "dartTest app app"));
  EXPECT_TRUE(targets[0].usesFvm);
  EXPECT_EQ(targets[0].command, "fvm dart pub global run jaspr_cli:jaspr serve");
  EXPECT_TRUE(targets[1].usesFvm);
  EXPECT_EQ(targets[1].command,
            "fvm flutter run -d web-server --web-hostname 127.0.0.1 --web-port 0 -t lib/main.dart");
  EXPECT_EQ(targets[1].executable(), "fvm");
  EXPECT_FALSE(targets[2].usesFvm);
  EXPECT_EQ(targets[2].command, "fvm dart run");
  EXPECT_EQ(targets[3].command, "fvm flutter test");
}

TEST_F(RunTargetsTest, SortsByKindThenByDirectoryText) {
  for (const auto* name : {"b", "a", "a-b", "a/z"}) {
    put(std::string(name) + "/pubspec.yaml", "name: n\n");
    put(std::string(name) + "/bin/x.dart", "");
    folder(std::string(name) + "/test");
  }
  EXPECT_THAT(summary(), ElementsAre("dartApp n a", "dartApp n a-b", "dartApp n a/z", "dartApp n b", "dartTest n a",
                                     "dartTest n a-b", "dartTest n a/z", "dartTest n b"));
}

RunTarget flutterTarget(bool fvm) {
  RunTarget t;
  t.name = "app";
  t.kind = RunTargetKind::flutterApp;
  t.directory = "/w/app";
  t.usesFvm = fvm;
  return t;
}

RunTarget jasprTarget(bool fvm, bool local) {
  RunTarget t;
  t.name = "site";
  t.kind = RunTargetKind::jasprWeb;
  t.directory = "/w/site";
  t.usesFvm = fvm;
  t.localJasprCli = local;
  return t;
}

TEST(PreviewLaunch, LinuxStartsTheToolDirectlyAndWindowsThroughCmd) {
  const std::vector<std::string> flutterArgs{"run", "-d", "web-server", "--web-hostname", "127.0.0.1",
                                             "--web-port", "0", "-t", "lib/main.dart"};
  auto withTail = [](std::vector<std::string> head, std::vector<std::string> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  auto companion = flutterTarget(false);
  companion.extraArguments = {"--dart-define=A=$(rm -rf ~)", "--flavor=x y"};
  struct Case {
    RunTarget target;
    std::string tool;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases{
      {flutterTarget(false), "flutter", flutterArgs},
      {flutterTarget(true), "fvm", withTail({"flutter"}, flutterArgs)},
      {companion, "flutter", withTail(flutterArgs, {"--dart-define=A=$(rm -rf ~)", "--flavor=x y"})},
      {jasprTarget(false, true), "dart", {"run", "jaspr_cli:jaspr", "serve"}},
      {jasprTarget(false, false), "dart", {"pub", "global", "run", "jaspr_cli:jaspr", "serve"}},
      {jasprTarget(true, false), "fvm", {"dart", "pub", "global", "run", "jaspr_cli:jaspr", "serve"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.id() + (c.target.usesFvm ? " fvm" : ""));
    EXPECT_EQ(c.target.previewArguments(), c.arguments);
    EXPECT_EQ(c.target.previewLaunchFor(DesktopPlatform::linuxDesktop), (PreviewLaunch{c.arguments, c.tool}));
    EXPECT_EQ(c.target.previewLaunchFor(DesktopPlatform::windows),
              (PreviewLaunch{withTail({"/d", "/c", c.tool}, c.arguments), "cmd.exe"}));
  }
  EXPECT_EQ(flutterTarget(false).previewLaunchFor(DesktopPlatform::linuxDesktop, std::vector<std::string>{"x"}),
            (PreviewLaunch{{"x"}, "flutter"}));
}

bool portIsFree(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

TEST(PreviewLaunch, JasprGetsTwoFreeLoopbackPortsReleasedForTheTool) {
  platform::EventLoop loop;
  const auto launch =
      loop.runUntilComplete(jasprPreviewLaunch(jasprTarget(false, true), DesktopPlatform::linuxDesktop));
  ASSERT_EQ(launch.arguments.size(), 7u);
  EXPECT_EQ(launch.executable, "dart");
  EXPECT_EQ(launch.arguments[3], "--port");
  EXPECT_EQ(launch.arguments[5], "--proxy-port");
  const int port = std::stoi(launch.arguments[4]);
  const int proxyPort = std::stoi(launch.arguments[6]);
  EXPECT_NE(port, proxyPort);
  EXPECT_TRUE(portIsFree(port));
  EXPECT_TRUE(portIsFree(proxyPort));

  const auto windows = loop.runUntilComplete(jasprPreviewLaunch(jasprTarget(true, true), DesktopPlatform::windows));
  EXPECT_THAT(std::vector<std::string>(windows.arguments.begin(), windows.arguments.begin() + 5),
              ElementsAre("/d", "/c", "fvm", "dart", "run"));
  EXPECT_EQ(windows.arguments[windows.arguments.size() - 4], "--port");
}

TEST(CompanionTargets, CopiesAutoLaunchedFrontendsWithTheirArguments) {
  RunTarget stack;
  stack.kind = RunTargetKind::serverpodStack;
  stack.directory = "/w/server";
  stack.frontends = {{"/w/admin", {"--flavor=a"}, false}, {"/w/shop", {"--dart-define=K=V"}, true}};
  auto shop = flutterTarget(false);
  shop.directory = "/w/server/../shop/";  // the same folder, written differently
  shop.extraArguments = {"--own"};
  auto admin = flutterTarget(false);
  admin.directory = "/w/admin";
  RunTarget shopTests = shop;
  shopTests.kind = RunTargetKind::dartTest;

  const auto companions = stack.companionTargets({stack, admin, shopTests, shop});
  ASSERT_EQ(companions.size(), 1u);
  EXPECT_EQ(companions[0].directory, shop.directory);
  EXPECT_EQ(companions[0].extraArguments, (std::vector<std::string>{"--own", "--dart-define=K=V"}));
  EXPECT_TRUE(companions[0].frontends.empty());
  EXPECT_TRUE(shop.companionTargets({shop}).empty());
}

}  // namespace
}  // namespace tarvik
