#include "app/store_screenshots/claude_cli.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"

#include <fstream>

namespace tarvik {
namespace claude_cli_test {

namespace fs = std::filesystem;
using platform::FormatError;
using platform::StateError;

std::string formatErrorOf(std::string_view marketplaces, std::string_view plugins) {
  try {
    ClaudePluginInventory::parse(marketplaces, plugins);
  } catch (const FormatError& error) {
    return error.message();
  }
  return "<parsed>";
}

TEST(ClaudePluginInventory, ReadsListsWrappedInNotices) {
  const auto plugins = R"(Warning: update available
[{"id":"store-screenshots@tarvik","enabled":true}, 3, "x",
 {"id":"figma@claude-plugins-official","enabled":"true","mcpServers":{"figma-desktop":{},"other":{}}}]
Run claude plugin update to upgrade.)";
  const auto marketplaces = R"([{"name":"tarvik"},{"name":"Claude-plugins-official"}])";
  EXPECT_EQ(ClaudePluginInventory::parse(marketplaces, plugins),
            (ClaudePluginInventory{.hasTarvikMarketplace = true,
                                   .hasOfficialMarketplace = false,
                                   .storeScreenshots = ClaudePluginState::enabled,
                                   .figmaPlugin = ClaudePluginState::disabled,
                                   .figmaServer = "plugin:figma:figma-desktop"}));
  // A marketplace without its plug-in, and no Figma entry at all.
  EXPECT_EQ(ClaudePluginInventory::parse(R"([{"name":"claude-plugins-official"},{"name":"tarvik"}])", "[]"),
            (ClaudePluginInventory{.hasTarvikMarketplace = true, .hasOfficialMarketplace = true}));
}

TEST(ClaudePluginInventory, FigmaServerName) {
  for (const auto& [servers, want] : {std::pair<std::string, std::string>{"", "plugin:figma:figma"},
                                      {R"(,"mcpServers":{})", "plugin:figma:figma"},
                                      {R"(,"mcpServers":{"":{},"b":{}})", "plugin:figma:figma"},
                                      {R"(,"mcpServers":[])", "plugin:figma:figma"},
                                      {R"(,"mcpServers":{"z":{},"a":{}})", "plugin:figma:z"}}) {
    const auto plugins = R"([{"id":"figma@claude-plugins-official","enabled":false)" + servers + "}]";
    EXPECT_EQ(ClaudePluginInventory::parse("[]", plugins).figmaServer, want) << servers;
  }
}

TEST(ClaudePluginInventory, ListsThatAreNotThere) {
  EXPECT_EQ(formatErrorOf("[]", R"({"plugins":[]})"), "claude plugin list 출력이 목록이 아닙니다.");
  EXPECT_EQ(formatErrorOf("[]", "no plugins installed"), "claude plugin list 출력에서 목록을 찾지 못했습니다.");
  EXPECT_EQ(formatErrorOf("] oops [", "[]"), "claude plugin marketplace list 출력에서 목록을 찾지 못했습니다.");
  EXPECT_NE(formatErrorOf("[]", "note [not json] here"), "<parsed>");
}

TEST(FigmaMcpStatus, ClassifiesTheStatusLine) {
  struct Case {
    std::string output;
    int exitCode;
    FigmaMcpStatus want;
  };
  for (const auto& c : std::vector<Case>{
           {"plugin:figma:figma:\n  Scope: user\n  Status: ✓ Connected\n", 0, FigmaMcpConnected{}},
           {"  Status: △ Needs authentication\n", 0, FigmaMcpNeedsLogin{}},
           {"Status: ✗ Failed to connect\n", 0, FigmaMcpFailed{"✗ Failed to connect"}},
           {"Status: connected, then failed", 0, FigmaMcpFailed{"connected, then failed"}},
           {"status: Connected", 0, FigmaMcpFailed{"status: Connected"}},
           {"\nNo MCP server found with name: plugin:figma:figma\n", 1, FigmaMcpMissing{}},
           {"  No MCP server found  \n", 0, FigmaMcpFailed{"No MCP server found"}},
           {"\n", 1, FigmaMcpFailed{""}},
       }) {
    EXPECT_EQ(parseFigmaMcpStatus(c.output, c.exitCode), c.want) << c.output;
  }
  EXPECT_EQ(figmaMcpStatusLabel(FigmaMcpFailed{""}), "연결 확인 실패");
  EXPECT_EQ(figmaMcpStatusLabel(FigmaMcpFailed{"timeout"}), "연결 확인 실패 · timeout");
  EXPECT_EQ(figmaMcpStatusLabel(FigmaMcpMissing{}), "Figma 플러그인이 필요해요");
  EXPECT_EQ(platform::enumToString(ClaudePluginState::disabled), "ClaudePluginState.disabled");
  EXPECT_EQ(claudePluginStateLabel(ClaudePluginState::missing), "설치 안 됨");
}

TEST(ClaudeCliText, GitHubAccessFailures) {
  for (const auto& [text, want] : {std::pair<std::string, bool>{"remote: Repository not found.", true},
                                   {"fatal: AUTHENTICATION FAILED for 'https://github.com/x'", true},
                                   {"could not read Username for 'https://github.com'", true},
                                   {"fatal: terminal prompts disabled", true},
                                   {"git@github.com: Permission denied (publickey).", true},
                                   {"The requested URL returned error: 403", true},
                                   {"http 401 unauthorized", true},
                                   {"HTTP 404", false},
                                   {"returned error: 404", false},
                                   {"HTTP 404\nRepository not found", true},
                                   {"Permission denied", false}}) {
    EXPECT_EQ(isGitHubAccessFailure(text), want) << text;
  }
  const auto failure = [](std::string out, std::string err) {
    return ClaudeCli::failureText("plugin list", ProcessRunResult{.exitCode = 2, .stdout = out, .stderr = err});
  };
  EXPECT_EQ(failure("first\nsecond\n", "  \n"), "claude plugin list 실패(종료 코드 2) · first");
  EXPECT_EQ(failure("out", " err line\nmore"), "claude plugin list 실패(종료 코드 2) · err line");
  EXPECT_EQ(failure("", ""), "claude plugin list 실패(종료 코드 2)");
}

TEST(ClaudeCliText, LoginRequestRunsInATerminal) {
  const auto request = ClaudeCli::loginRequest("/opt/claude", "/work/shop", "plugin:figma:figma");
  EXPECT_EQ(request.process.arguments, (std::vector<std::string>{"mcp", "login", "plugin:figma:figma"}));
  EXPECT_EQ(request.process.profile, SandboxProfile::humanTerminal);
  EXPECT_EQ(request.process.workingDirectory, "/work/shop");
  EXPECT_TRUE(request.process.terminal);
  EXPECT_EQ(request.process.environment.size(), 5u);
  EXPECT_EQ(request.process.environment.front(), (std::pair<std::string, std::string>{"TERM", "xterm-256color"}));
  EXPECT_EQ(std::pair(request.rows, request.columns), std::pair(12, 100));
  EXPECT_FALSE(request.login);
}

/// A fake `claude` whose answers come from files beside it; every call is logged.
class ClaudeCliTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bin = base / "bin";
    fs::create_directories(bin);
    const auto path = bin / "claude";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "d=$(dirname \"$0\"); n=$(echo \"$*\" | tr ' ' _)\n"
                        << "echo \"$* in $(pwd)\" >> \"$d/calls\"\n"
                        << "[ -e \"$d/$n.err\" ] && cat \"$d/$n.err\" >&2\n"
                        << "[ -e \"$d/$n.out\" ] && cat \"$d/$n.out\"\n"
                        << "[ -e \"$d/$n.exit\" ] && exit $(cat \"$d/$n.exit\")\n"
                        << "exit 0\n";
    fs::permissions(path, fs::perms::owner_all);
    clock = std::make_unique<platform::SystemClock>(loop.context());
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .parentEnvironment = EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}}});
    cli = std::make_unique<ClaudeCli>(CliRunner(*launcher, *clock));
  }
  void TearDown() override {
    cli.reset();
    launcher.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  void answer(const std::string& call, const std::string& suffix, const std::string& text) {
    std::ofstream(bin / (call + "." + suffix)) << text;
  }
  std::string calls() const {
    std::ifstream in(bin / "calls");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  template <class T>
  std::string stateErrorOf(awaitable<T> task) {
    try {
      run(std::move(task));
    } catch (const StateError& error) {
      return error.message();
    }
    return "<passed>";
  }

  fs::path bin;
  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<ClaudeCli> cli;
};

TEST_F(ClaudeCliTest, VersionAndInventory) {
  answer("--version", "out", "\n 2.0.14 (Claude Code)\nextra\n");
  EXPECT_EQ(run(cli->version("claude", root.string())), "2.0.14 (Claude Code)");
  answer("plugin_list_--json", "out", "[{\"id\":\"store-screenshots@tarvik\",\"enabled\":true}]");
  answer("plugin_marketplace_list_--json", "out", "[{\"name\":\"tarvik\"}]");
  const auto inventory = run(cli->inventory("claude", root.string()));
  EXPECT_TRUE(inventory.hasTarvikMarketplace);
  EXPECT_EQ(inventory.storeScreenshots, ClaudePluginState::enabled);
  EXPECT_EQ(calls(), "--version in " + root.string() + "\nplugin list --json in " + root.string() +
                         "\nplugin marketplace list --json in " + root.string() + "\n");
}

TEST_F(ClaudeCliTest, FailingCommands) {
  answer("--version", "exit", "127");
  answer("--version", "err", "claude: not logged in\nsee help\n");
  EXPECT_EQ(stateErrorOf(cli->version("claude", root.string())),
            "claude --version 실패(종료 코드 127) · claude: not logged in");

  // A failing plug-in list stops before the marketplace list.
  answer("plugin_list_--json", "exit", "1");
  EXPECT_EQ(stateErrorOf(cli->inventory("claude", root.string())), "claude plugin list 실패(종료 코드 1)");
  EXPECT_EQ(calls().find("marketplace"), std::string::npos);
  fs::remove(bin / "plugin_list_--json.exit");
  answer("plugin_list_--json", "out", "[]");
  answer("plugin_marketplace_list_--json", "exit", "4");
  answer("plugin_marketplace_list_--json", "out", "offline\n");
  EXPECT_EQ(stateErrorOf(cli->inventory("claude", root.string())),
            "claude plugin marketplace list 실패(종료 코드 4) · offline");

  // The status command's exit code is part of its classification, not an error.
  answer("mcp_get_plugin:figma:figma", "exit", "1");
  answer("mcp_get_plugin:figma:figma", "err", "No MCP server found with name: plugin:figma:figma");
  EXPECT_EQ(run(cli->figmaStatus("claude", root.string(), "plugin:figma:figma")), FigmaMcpStatus(FigmaMcpMissing{}));
  answer("mcp_get_plugin:figma:x", "out", "plugin:figma:x\n  Status: ✓ Connected\n");
  EXPECT_EQ(run(cli->figmaStatus("claude", root.string(), "plugin:figma:x")), FigmaMcpStatus(FigmaMcpConnected{}));
}

}  // namespace claude_cli_test
}  // namespace tarvik
