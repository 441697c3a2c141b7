#pragma once

#include "app/store_screenshots/store_screenshots_draft.hpp"
#include "app/toolchain/host_allow_list.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Hosts a store run reaches besides the ones the user allows: the coding agent's
/// provider (API, web application, console), then the design tool (MCP endpoint, web,
/// bare domain, API).
inline constexpr std::array<std::string_view, 3> kStoreProviderHosts{"api.anthropic.com", "claude.ai",
                                                                     "console.anthropic.com"};
inline constexpr std::array<std::string_view, 4> kStoreDesignHosts{"mcp.figma.com", "www.figma.com", "figma.com",
                                                                   "api.figma.com"};
inline constexpr std::string_view kFigmaDomain = "figma.com";

/// What Claude Code is asked to do for `request`.
std::string storeScreenshotsPrompt(const StoreScreenshotsRequest& request);
/// What a resumed session is told after the user allowed `hosts`.
std::string storeScreenshotsResumePrompt(const std::set<std::string>& hosts);
/// The arguments of an interactive `claude` run; the prompt is always last, after "--".
std::vector<std::string> storeScreenshotsClaudeArguments(const std::vector<std::string>& extraDirectories,
                                                         std::string_view model, const std::string& prompt,
                                                         bool resume, const std::string& sessionId);
/// A random version-4 UUID in lower-case text form; `randomByte` defaults to the secure
/// random source.
std::string newClaudeSessionId(const std::function<std::uint8_t()>& randomByte = {});
/// No build hosts: the provider's, the design tool's, then `extraHosts`.
HostAllowList storeScreenshotsAllowedHosts(const std::set<std::string>& extraHosts);
/// The design tool's domain or one of its subdomains (names as the blocked-host log keeps
/// them: lower case).
bool isFigmaHost(std::string_view host);

}  // namespace tarvik
