#include "app/store_screenshots/claude_cli.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace tarvik {

namespace {

using OrderedJson = nlohmann::ordered_json;

bool claudeIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view claudeTrimmed(std::string_view text) {
  while (!text.empty() && claudeIsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && claudeIsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string claudeLower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view claudeFirstLine(std::string_view text) {
  const auto end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

/// The JSON objects of a list that `claude` printed, perhaps between notice lines.
std::vector<OrderedJson> claudeObjects(std::string_view text, std::string_view what) {
  OrderedJson value = OrderedJson::parse(claudeTrimmed(text), nullptr, false);
  if (value.is_discarded()) {
    const auto first = text.find('[');
    const auto last = text.rfind(']');
    if (first == std::string_view::npos || last == std::string_view::npos || last < first) {
      throw platform::FormatError("claude " + std::string(what) + " 출력에서 목록을 찾지 못했습니다.");
    }
    try {
      value = OrderedJson::parse(text.substr(first, last - first + 1));
    } catch (const OrderedJson::parse_error& error) {
      throw platform::FormatError("claude " + std::string(what) + " 출력을 읽지 못했습니다: " + error.what());
    }
  }
  if (!value.is_array()) throw platform::FormatError("claude " + std::string(what) + " 출력이 목록이 아닙니다.");
  std::vector<OrderedJson> objects;
  for (auto& element : value) {
    if (element.is_object()) objects.push_back(std::move(element));
  }
  return objects;
}

const OrderedJson* claudeFind(const std::vector<OrderedJson>& objects, const char* member, std::string_view value) {
  for (const auto& object : objects) {
    const auto it = object.find(member);
    if (it != object.end() && it->is_string() && it->get_ref<const std::string&>() == value) return &object;
  }
  return nullptr;
}

ClaudePluginState claudeStateOf(const OrderedJson* entry) {
  if (!entry) return ClaudePluginState::missing;
  const auto it = entry->find("enabled");
  return it != entry->end() && it->is_boolean() && it->get<bool>() ? ClaudePluginState::enabled
                                                                     : ClaudePluginState::disabled;
}

}  // namespace

std::string_view claudePluginStateLabel(ClaudePluginState state) {
  switch (state) {
    case ClaudePluginState::missing: return "설치 안 됨";
    case ClaudePluginState::disabled: return "꺼져 있음";
    case ClaudePluginState::enabled: return "사용 중";
  }
  return {};
}

ClaudePluginInventory ClaudePluginInventory::parse(std::string_view marketplaceList, std::string_view pluginList) {
  const auto plugins = claudeObjects(pluginList, "plugin list");
  const auto marketplaces = claudeObjects(marketplaceList, "plugin marketplace list");
  ClaudePluginInventory inventory;
  const auto* figma = claudeFind(plugins, "id", "figma@claude-plugins-official");
  if (figma) {
    const auto servers = figma->find("mcpServers");
    if (servers != figma->end() && servers->is_object() && !servers->empty() && !servers->begin().key().empty()) {
      inventory.figmaServer = "plugin:figma:" + servers->begin().key();
    }
  }
  inventory.hasTarvikMarketplace = claudeFind(marketplaces, "name", "tarvik") != nullptr;
  inventory.hasOfficialMarketplace = claudeFind(marketplaces, "name", "claude-plugins-official") != nullptr;
  inventory.storeScreenshots = claudeStateOf(claudeFind(plugins, "id", "store-screenshots@tarvik"));
  inventory.figmaPlugin = claudeStateOf(figma);
  return inventory;
}

std::string figmaMcpStatusLabel(const FigmaMcpStatus& status) {
  if (std::holds_alternative<FigmaMcpConnected>(status)) return "로그인됨";
  if (std::holds_alternative<FigmaMcpNeedsLogin>(status)) return "로그인 필요";
  if (std::holds_alternative<FigmaMcpMissing>(status)) return "Figma 플러그인이 필요해요";
  const auto& message = std::get<FigmaMcpFailed>(status).message;
  return message.empty() ? "연결 확인 실패" : "연결 확인 실패 · " + message;
}

FigmaMcpStatus parseFigmaMcpStatus(std::string_view output, int exitCode) {
  std::optional<std::string> status;
  for (std::size_t start = 0; start <= output.size() && !status;) {
    auto end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    auto line = output.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && claudeIsSpace(line.front())) line.remove_prefix(1);
    if (!line.starts_with("Status:")) continue;
    line.remove_prefix(7);
    if (line.empty()) continue;
    status = std::string(claudeTrimmed(line));
  }
  if (!status) {
    if (exitCode != 0 && output.find("No MCP server") != std::string_view::npos) return FigmaMcpMissing{};
    return FigmaMcpFailed{std::string(claudeTrimmed(output))};
  }
  const auto lower = claudeLower(*status);
  if (lower.find("auth") != std::string::npos) return FigmaMcpNeedsLogin{};
  if (lower.find("connected") != std::string::npos && lower.find("fail") == std::string::npos) {
    return FigmaMcpConnected{};
  }
  return FigmaMcpFailed{*status};
}

bool isGitHubAccessFailure(std::string_view text) {
  static constexpr std::array<std::string_view, 10> kSigns{
      "repository not found",       "authentication failed", "could not read username",
      "could not read password",    "terminal prompts disabled", "permission denied (publickey)",
      "returned error: 401",        "returned error: 403",     "http 401",
      "http 403"};
  const auto lower = claudeLower(text);
  return std::any_of(kSigns.begin(), kSigns.end(),
                     [&](std::string_view sign) { return lower.find(sign) != std::string::npos; });
}

std::string ClaudeCli::failureText(std::string_view what, const ProcessRunResult& result) {
  auto text = "claude " + std::string(what) + " 실패(종료 코드 " + std::to_string(result.exitCode) + ")";
  auto detail = claudeTrimmed(result.stderr);
  if (detail.empty()) detail = claudeTrimmed(result.stdout);
  if (!detail.empty()) text += " · " + std::string(claudeFirstLine(detail));
  return text;
}

awaitable<std::string> ClaudeCli::version(std::string executable, std::string workingDirectory) {
  CliRunOptions options{.workingDirectory = std::move(workingDirectory)};
  std::vector<std::string> arguments{"--version"};
  auto result = co_await runner_.run(std::move(executable), std::move(arguments), std::move(options));
  if (result.exitCode != 0) throw platform::StateError(failureText("--version", result));
  co_return std::string(claudeFirstLine(claudeTrimmed(result.stdout)));
}

awaitable<ClaudePluginInventory> ClaudeCli::inventory(std::string executable, std::string workingDirectory) {
  CliRunOptions pluginOptions{.workingDirectory = workingDirectory};
  std::vector<std::string> pluginArguments{"plugin", "list", "--json"};
  auto plugins = co_await runner_.run(executable, std::move(pluginArguments), std::move(pluginOptions));
  if (plugins.exitCode != 0) throw platform::StateError(failureText("plugin list", plugins));
  CliRunOptions marketplaceOptions{.workingDirectory = std::move(workingDirectory)};
  std::vector<std::string> marketplaceArguments{"plugin", "marketplace", "list", "--json"};
  auto marketplaces =
      co_await runner_.run(std::move(executable), std::move(marketplaceArguments), std::move(marketplaceOptions));
  if (marketplaces.exitCode != 0) throw platform::StateError(failureText("plugin marketplace list", marketplaces));
  co_return ClaudePluginInventory::parse(marketplaces.stdout, plugins.stdout);
}

awaitable<FigmaMcpStatus> ClaudeCli::figmaStatus(std::string executable, std::string workingDirectory,
                                                 std::string serverName) {
  CliRunOptions options{.workingDirectory = std::move(workingDirectory), .timeout = kMcpTimeout};
  std::vector<std::string> arguments{"mcp", "get", std::move(serverName)};
  auto result = co_await runner_.run(std::move(executable), std::move(arguments), std::move(options));
  co_return parseFigmaMcpStatus(result.stdout + "\n" + result.stderr, result.exitCode);
}

PtyLaunchRequest ClaudeCli::loginRequest(std::string executable, std::string workingDirectory,
                                         std::string serverName) {
  return PtyLaunchRequest{
      .process = ProcessLaunchRequest{.executable = std::move(executable),
                                      .profile = SandboxProfile::humanTerminal,
                                      .arguments = {"mcp", "login", std::move(serverName)},
                                      .workingDirectory = std::move(workingDirectory),
                                      .terminal = true,
                                      .environment = {{"TERM", "xterm-256color"},
                                                      {"COLORTERM", "truecolor"},
                                                      {"CLICOLOR", "1"},
                                                      {"CLICOLOR_FORCE", "1"},
                                                      {"FORCE_COLOR", "3"}}},
      .rows = 12,
      .columns = 100,
      .login = false};
}

}  // namespace tarvik
