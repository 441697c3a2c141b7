#include "app/contracts/agent_cli_arguments.hpp"

#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Args = std::vector<std::string>;
using enum AgentCli;

const RepositoryKey kRepo{"/work/app", "/work/app"};
const LaunchPosture kTrusted = TrustedLaunch{kRepo, "/work/app-tree"};
const LaunchPosture kRestricted = RestrictedLaunch{kRepo, "/work/app-tree"};
const std::string kProjects =
    R"(projects={"/work/app"={trust_level="untrusted"},"/work/app-tree"={trust_level="untrusted"}})";

TEST(AgentCliArguments, HeadlessLists) {
  struct Case {
    AgentCli agent;
    const LaunchPosture& posture;
    bool planOnly;
    Args want;
  };
  const std::vector<Case> cases{
      {codex, kTrusted, false,
       {"exec", "--dangerously-bypass-approvals-and-sandbox", "--color", "never", "--json", "--model", "o3", "-"}},
      {codex, kTrusted, true, {"exec", "--sandbox", "read-only", "--color", "never", "--json", "--model", "o3", "-"}},
      {codex, kRestricted, false,
       {"exec", "--sandbox", "read-only", "-c", kProjects, "--color", "never", "--json", "--model", "o3", "-"}},
      {claude, kTrusted, false, {"-p", "--dangerously-skip-permissions", "--output-format", "json", "--model", "o3"}},
      {claude, kTrusted, true, {"-p", "--permission-mode", "plan", "--output-format", "json", "--model", "o3"}},
      {claude, kRestricted, false,
       {"-p", "--permission-mode", "plan", "--setting-sources", "user", "--strict-mcp-config", "--output-format", "json",
        "--model", "o3"}},
      {opencode, kTrusted, false, {"run", "--auto", "--format", "json", "--agent", "build", "--model", "o3"}},
      {opencode, kTrusted, true, {"run", "--format", "json", "--agent", "plan", "--model", "o3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentCliArguments::headless(c.agent, c.posture, " o3 ", c.planOnly), c.want)
        << platform::enumToString(c.agent) << " planOnly=" << c.planOnly;
  }
  // A restricted posture ignores planOnly.
  EXPECT_EQ(AgentCliArguments::headless(codex, kRestricted, "o3", true), cases[2].want);
  EXPECT_EQ(AgentCliArguments::headless(claude, kTrusted, "   ", false),
            (Args{"-p", "--dangerously-skip-permissions", "--output-format", "json"}));
}

TEST(AgentCliArguments, TerminalLists) {
  struct Case {
    AgentCli agent;
    const LaunchPosture& posture;
    bool noDaemon;
    bool planOnly;
    Args want;
  };
  const std::vector<Case> cases{
      {codex, kTrusted, true, false, {"--no-daemon", "--dangerously-bypass-approvals-and-sandbox", "--", "do it"}},
      {codex, kTrusted, false, true,
       {"--sandbox", "read-only", "--ask-for-approval", "on-request", "--", "do it"}},
      {codex, kRestricted, true, true,
       {"--no-daemon", "--sandbox", "read-only", "--ask-for-approval", "on-request", "-c", kProjects, "--", "do it"}},
      {claude, kTrusted, false, false, {"--dangerously-skip-permissions", "--", "do it"}},
      {claude, kTrusted, false, true, {"--permission-mode", "plan", "--", "do it"}},
      {claude, kRestricted, false, false,
       {"--permission-mode", "plan", "--setting-sources", "user", "--strict-mcp-config", "--", "do it"}},
      {opencode, kTrusted, false, false, {"--auto", "--agent", "build", "--prompt", "do it"}},
      {opencode, kTrusted, false, true, {"--agent", "plan", "--prompt", "do it"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentCliArguments::terminal(c.agent, c.posture, "do it", "", c.noDaemon, c.planOnly), c.want)
        << platform::enumToString(c.agent) << " planOnly=" << c.planOnly;
  }
  EXPECT_EQ(AgentCliArguments::terminal(claude, kTrusted, "p", "sonnet", false, false),
            (Args{"--dangerously-skip-permissions", "--model", "sonnet", "--", "p"}));
}

TEST(AgentCliArguments, OpencodeIsRefusedWhenRestricted) {
  const std::string message =
      "OpenCode 는 신뢰하지 않은 저장소에서 실행할 수 없어요. 저장소가 공급하는 설정을 끄는 방법이 없어서 제한 모드를 "
      "만들 수 없기 때문이에요. 이 저장소를 신뢰하면 실행할 수 있어요 — 설정 › 저장소 신뢰에서 신뢰하거나, 실행 전에 뜨는 "
      "확인에서 「신뢰하고 계속」을 고르세요.";
  for (bool headless : {true, false}) {
    try {
      if (headless) {
        AgentCliArguments::headless(opencode, kRestricted, "", false);
      } else {
        AgentCliArguments::terminal(opencode, kRestricted, "x", "", false, false);
      }
      FAIL() << "opencode ran restricted";
    } catch (const RestrictedLaunchRefused& e) {
      EXPECT_EQ(e.agent(), opencode);
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(AgentCliArguments, TrustedTerminalPreviewQuotesArgumentsWithBlanks) {
  EXPECT_EQ(AgentCliArguments::trustedTerminalPreview(claude, "claude", " opus ", false),
            "claude --dangerously-skip-permissions --model opus -- \"[작업 지시]\"");
  EXPECT_EQ(AgentCliArguments::trustedTerminalPreview(opencode, "my \"oc\"", "", true),
            "\"my \\\"oc\\\"\" --agent plan --prompt \"[작업 지시]\"");
}

TEST(RestrictedAgentFlags, TomlStringsAndProjects) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"C:\\", R"("C:\\")"},
      {"a\tb", R"("a\tb")"},
      {std::string("x\x01y", 3), R"("x\u0001y")"},
      {"del\x7f", R"("del\u007F")"},
      {"quote\"é😀", "\"quote\\\"é😀\""},
      {"\b\f\r\n", R"("\b\f\r\n")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(RestrictedAgentFlags::tomlString(in), want);
  EXPECT_EQ(RestrictedAgentFlags::codexProjects({"/r", "/r"}), R"(projects={"/r"={trust_level="untrusted"}})");
}

TEST(LaunchPosture, TrustLookupDecides) {
  platform::EventLoop loop;
  auto with = [&](TrustLookup lookup) {
    return loop.runUntilComplete(resolveLaunchPosture("/tree", kRepo, std::move(lookup)));
  };
  auto answer = [](WorkspaceTrust trust) -> TrustLookup {
    return [trust](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return trust; };
  };
  EXPECT_EQ(with(answer(WorkspaceTrust::trusted)), LaunchPosture(TrustedLaunch{kRepo, "/tree"}));
  EXPECT_EQ(with(answer(WorkspaceTrust::untrusted)), LaunchPosture(RestrictedLaunch{kRepo, "/tree"}));
  EXPECT_EQ(with([](const RepositoryKey&) -> awaitable<WorkspaceTrust> {
              throw std::runtime_error("store unreadable");
              co_return WorkspaceTrust::trusted;
            }),
            LaunchPosture(RestrictedLaunch{kRepo, "/tree"}));
  EXPECT_EQ(with([](const RepositoryKey&) -> awaitable<WorkspaceTrust> { throw std::runtime_error("sync"); }),
            LaunchPosture(RestrictedLaunch{kRepo, "/tree"}));
}

}  // namespace
}  // namespace tarvik
