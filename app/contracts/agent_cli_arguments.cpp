#include "app/contracts/agent_cli_arguments.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cstdio>

namespace tarvik {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

void append(std::vector<std::string>& out, std::initializer_list<std::string_view> items) {
  for (auto item : items) out.emplace_back(item);
}

void appendModel(std::vector<std::string>& out, std::string_view model) {
  auto name = trimmed(model);
  if (name.empty()) return;
  out.emplace_back("--model");
  out.push_back(std::move(name));
}

std::string untrustedProjects(const RestrictedLaunch& posture) {
  return RestrictedAgentFlags::codexProjects({posture.repository.path, posture.workTree});
}

}  // namespace

RestrictedLaunchRefused::RestrictedLaunchRefused(AgentCli agent)
    : std::runtime_error(
          "OpenCode 는 신뢰하지 않은 저장소에서 실행할 수 없어요. 저장소가 공급하는 설정을 끄는 방법이 없어서 제한 모드를 "
          "만들 수 없기 때문이에요. 이 저장소를 신뢰하면 실행할 수 있어요 — 설정 › 저장소 신뢰에서 신뢰하거나, 실행 전에 "
          "뜨는 확인에서 「신뢰하고 계속」을 고르세요."),
      agent_(agent) {}

std::vector<std::string> AgentCliArguments::headless(AgentCli agent, const LaunchPosture& posture,
                                                     std::string_view model, bool planOnly) {
  const auto* restricted = std::get_if<RestrictedLaunch>(&posture);
  std::vector<std::string> out;
  switch (agent) {
    case AgentCli::codex:
      out.emplace_back("exec");
      if (restricted) {
        append(out, {"--sandbox", "read-only", "-c"});
        out.push_back(untrustedProjects(*restricted));
      } else if (planOnly) {
        append(out, {"--sandbox", "read-only"});
      } else {
        out.emplace_back("--dangerously-bypass-approvals-and-sandbox");
      }
      append(out, {"--color", "never", "--json"});
      appendModel(out, model);
      out.emplace_back("-");
      return out;
    case AgentCli::claude:
      out.emplace_back("-p");
      if (restricted) {
        append(out, {"--permission-mode", "plan", "--setting-sources", "user", "--strict-mcp-config"});
      } else if (planOnly) {
        append(out, {"--permission-mode", "plan"});
      } else {
        out.emplace_back("--dangerously-skip-permissions");
      }
      append(out, {"--output-format", "json"});
      appendModel(out, model);
      return out;
    case AgentCli::opencode:
      if (restricted) throw RestrictedLaunchRefused(agent);
      out.emplace_back("run");
      if (!planOnly) out.emplace_back("--auto");
      append(out, {"--format", "json", "--agent", planOnly ? "plan" : "build"});
      appendModel(out, model);
      return out;
  }
  return out;
}

std::vector<std::string> AgentCliArguments::terminal(AgentCli agent, const LaunchPosture& posture,
                                                     const std::string& prompt, std::string_view model, bool noDaemon,
                                                     bool planOnly) {
  const auto* restricted = std::get_if<RestrictedLaunch>(&posture);
  std::vector<std::string> out;
  switch (agent) {
    case AgentCli::codex:
      if (noDaemon) out.emplace_back("--no-daemon");
      if (restricted) {
        append(out, {"--sandbox", "read-only", "--ask-for-approval", "on-request", "-c"});
        out.push_back(untrustedProjects(*restricted));
      } else if (planOnly) {
        append(out, {"--sandbox", "read-only", "--ask-for-approval", "on-request"});
      } else {
        out.emplace_back("--dangerously-bypass-approvals-and-sandbox");
      }
      appendModel(out, model);
      out.emplace_back("--");
      out.push_back(prompt);
      return out;
    case AgentCli::claude:
      if (restricted) {
        append(out, {"--permission-mode", "plan", "--setting-sources", "user", "--strict-mcp-config"});
      } else if (planOnly) {
        append(out, {"--permission-mode", "plan"});
      } else {
        out.emplace_back("--dangerously-skip-permissions");
      }
      appendModel(out, model);
      out.emplace_back("--");
      out.push_back(prompt);
      return out;
    case AgentCli::opencode:
      if (restricted) throw RestrictedLaunchRefused(agent);
      if (!planOnly) out.emplace_back("--auto");
      append(out, {"--agent", planOnly ? "plan" : "build"});
      appendModel(out, model);
      out.emplace_back("--prompt");
      out.push_back(prompt);
      return out;
  }
  return out;
}

std::string AgentCliArguments::trustedTerminalPreview(AgentCli agent, const std::string& command,
                                                      std::string_view model, bool planOnly) {
  // The preview never needs a real repository: the trusted lists do not read it.
  const LaunchPosture trusted = TrustedLaunch{};
  std::vector<std::string> all{command};
  auto rest = terminal(agent, trusted, "[작업 지시]", model, false, planOnly);
  all.insert(all.end(), rest.begin(), rest.end());
  std::string out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) out += ' ';
    const auto& arg = all[i];
    if (arg.find_first_of(kBlanks) == std::string::npos) {
      out += arg;
      continue;
    }
    out += '"';
    for (char c : arg) {
      if (c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string RestrictedAgentFlags::codexProjects(const std::vector<std::string>& paths) {
  std::vector<std::string> distinct;
  for (const auto& path : paths) {
    if (std::find(distinct.begin(), distinct.end(), path) == distinct.end()) distinct.push_back(path);
  }
  std::string out = "projects={";
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (i > 0) out += ',';
    out += tomlString(distinct[i]) + "={trust_level=\"untrusted\"}";
  }
  return out + "}";
}

std::string RestrictedAgentFlags::tomlString(std::string_view text) {
  std::string out = "\"";
  for (const char32_t c : platform::toCodePoints(platform::decodeUtf8Tolerant(text))) {
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case 8:
        out += "\\b";
        break;
      case 9:
        out += "\\t";
        break;
      case 10:
        out += "\\n";
        break;
      case 12:
        out += "\\f";
        break;
      case 13:
        out += "\\r";
        break;
      default:
        if (c < 32 || c == 127) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
          out += escaped;
        } else {
          platform::appendUtf8(out, c);
        }
    }
  }
  return out + "\"";
}

}  // namespace tarvik
