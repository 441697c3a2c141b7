#include "app/store_screenshots/store_screenshots_prompt.hpp"

#include "app/toolchain/egress_host_policy.hpp"

#include <sodium.h>

namespace tarvik {

namespace {

std::string_view promptTrimmed(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

template <class Range>
std::string promptJoin(const Range& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

std::string storeScreenshotsPrompt(const StoreScreenshotsRequest& request) {
  std::vector<std::string> lines;
  if (request.source == ScreenSourceKind::figma) {
    lines.push_back("키트의 Inputs 페이지에 화면 넣었어. " + request.appName + " 스토어 스크린샷 만들어줘.");
  } else {
    lines.push_back(request.appName + " 스토어 스크린샷 만들어줘. 화면은 " + request.folder.value_or("") +
                    " 폴더 PNG야.");
  }
  if (request.brandColor) lines.push_back("브랜드 색 " + *request.brandColor + ".");
  if (!request.targets.empty()) {
    std::vector<std::string> labels;
    for (const auto target : request.targets) labels.emplace_back(storeTargetLabel(target));
    lines.push_back("대상 스토어는 " + promptJoin(labels, ", ") + "로 해줘.");
  }
  if (request.copy) lines.push_back("장별 문구는 아래대로 써줘:\n" + std::string(promptTrimmed(*request.copy)));
  std::vector<std::string> missing;
  if (!request.brandColor) missing.emplace_back("브랜드 색");
  if (request.targets.empty()) missing.emplace_back("대상 스토어");
  if (!request.copy) missing.emplace_back("문구");
  if (!missing.empty()) {
    const auto* particle = missing.back() == "브랜드 색" ? "은" : "는";
    lines.push_back("정하지 않은 " + promptJoin(missing, " · ") + particle +
                    " 화면을 보고 정한 뒤 무엇을 썼는지 알려줘.");
  }
  if (request.exportJpg) lines.emplace_back("다 되면 jpg로 내보내줘.");
  return promptJoin(lines, "\n");
}

std::string storeScreenshotsResumePrompt(const std::set<std::string>& hosts) {
  return "막혔던 호스트(" + promptJoin(hosts, ", ") + ")를 허용했어. 하던 작업을 이어서 해줘.";
}

std::vector<std::string> storeScreenshotsClaudeArguments(const std::vector<std::string>& extraDirectories,
                                                         std::string_view model, const std::string& prompt,
                                                         bool resume, const std::string& sessionId) {
  std::vector<std::string> arguments{resume ? "--resume" : "--session-id", sessionId,
                                     "--dangerously-skip-permissions"};
  const auto trimmedModel = promptTrimmed(model);
  if (!trimmedModel.empty()) {
    arguments.emplace_back("--model");
    arguments.emplace_back(trimmedModel);
  }
  for (const auto& directory : extraDirectories) {
    arguments.emplace_back("--add-dir");
    arguments.push_back(directory);
  }
  arguments.emplace_back("--");
  arguments.push_back(prompt);
  return arguments;
}

std::string newClaudeSessionId(const std::function<std::uint8_t()>& randomByte) {
  std::array<std::uint8_t, 16> bytes{};
  if (randomByte) {
    for (auto& byte : bytes) byte = randomByte();
  } else {
    randombytes_buf(bytes.data(), bytes.size());
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

HostAllowList storeScreenshotsAllowedHosts(const std::set<std::string>& extraHosts) {
  std::vector<std::string> hosts;
  for (const auto host : kStoreProviderHosts) hosts.emplace_back(host);
  for (const auto host : kStoreDesignHosts) hosts.emplace_back(host);
  hosts.insert(hosts.end(), extraHosts.begin(), extraHosts.end());
  return SandboxDefaults::composeAllowedHosts({}, hosts);
}

bool isFigmaHost(std::string_view host) {
  if (host == kFigmaDomain) return true;
  return host.size() > kFigmaDomain.size() && host.ends_with(kFigmaDomain) &&
         host[host.size() - kFigmaDomain.size() - 1] == '.';
}

}  // namespace tarvik
