#include "app/updater/update_app/tarvik_update_config.hpp"

#include "app/updater/ferrow/core/feed/feed_fields.hpp"

#include <exception>

namespace tarvik {

std::string_view updatePlatformName(DesktopPlatform platform) {
  return platform == DesktopPlatform::windows ? "windows" : "linux";
}

const TarvikUpdateConfig& TarvikUpdateConfig::builtIn() {
  static const TarvikUpdateConfig config = [] {
    TarvikUpdateConfig c;
    c.feedUrl = TARVIK_UPDATE_FEED_URL;
    const std::string keyId = TARVIK_UPDATE_KEY_ID;
    const std::string key = TARVIK_UPDATE_PUBLIC_KEY;
    if (!keyId.empty() && !key.empty()) c.releasePublicKeys.emplace_back(keyId, key);
    return c;
  }();
  return config;
}

std::optional<std::string> TarvikUpdateConfig::feedUri() const {
  const std::string text = trimText(feedUrl);
  if (text.empty()) return std::nullopt;
  try {
    const auto parts = feedAddressParts(text);
    if (parts.scheme != "https" || parts.hasFragment || parts.host.empty()) return std::nullopt;
    return normalizeFeedAddress(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> TarvikUpdateConfig::packageIdOn(DesktopPlatform platform) const {
  std::string id = trimText(platform == DesktopPlatform::windows ? windowsPackageId : linuxPackageId);
  if (id.empty()) return std::nullopt;
  return id;
}

std::vector<std::string> TarvikUpdateConfig::missingOn(DesktopPlatform platform) const {
  std::vector<std::string> missing;
  if (!feedUri()) missing.emplace_back("피드 주소");
  if (releasePublicKeys.empty()) missing.emplace_back("서명 공개키");
  if (!packageIdOn(platform)) missing.emplace_back("패키지 ID");
  return missing;
}

}  // namespace tarvik
