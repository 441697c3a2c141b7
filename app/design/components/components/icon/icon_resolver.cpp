#include "app/design/components/components/icon/icon_resolver.hpp"

#include "app/design/components/components/icon/builtin_icons.hpp"
#include "app/design/core/icons/iconify_json.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/http_client.hpp"
#include "platform/paths/xdg.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace tarvik::kit {

namespace icon_resolver_detail {

constexpr std::string_view kLogger = "kit.icons";
constexpr std::string_view kPublicApi = "https://api.iconify.design/";

std::filesystem::path cacheFileOf(const IconSetAccess& access, const std::string& prefix) {
  return access.cacheDirectory / (prefix + ".json");
}

awaitable<std::optional<std::string>> readCache(IconSetAccess access, std::string prefix) {
  if (!IconResolver::isPlainPrefix(prefix)) co_return std::nullopt;
  const auto file = cacheFileOf(access, prefix);
  if (access.onFileAccess) access.onFileAccess(file);
  auto read = [file, limit = access.maxSetBytes] { return platform::readFileBytes(file, limit); };
  try {
    co_return co_await platform::runOffLoop(std::move(read));
  } catch (const std::filesystem::filesystem_error&) {
    platform::ignoreFailure(kLogger, "no cached icon set: it is fetched");
  } catch (const platform::FormatError& error) {
    platform::logWarning(kLogger, "icon cache file skipped: " + error.message());
  }
  co_return std::nullopt;
}

awaitable<void> writeCache(IconSetAccess access, std::string prefix, std::string text) {
  if (!IconResolver::isPlainPrefix(prefix)) co_return;
  const auto file = cacheFileOf(access, prefix);
  if (access.onFileAccess) access.onFileAccess(file);
  auto write = [file, text = std::move(text)] {
    std::filesystem::create_directories(file.parent_path());
    platform::atomicReplace(file, text);
  };
  try {
    co_await platform::runOffLoop(std::move(write));
  } catch (const std::exception& error) {
    platform::logWarning(kLogger, "icon cache not written: " + platform::errorText(error));
  }
}

}  // namespace icon_resolver_detail

IconSetAccess IconSetAccess::defaults() {
  IconSetAccess access;
  access.cacheDirectory = platform::xdgCacheHome() / "tarvik" / ".kuvo_icons_cache";
  const char* base = std::getenv("TARVIK_ICON_SET_API");
  access.apiBase = base && *base ? base : std::string(icon_resolver_detail::kPublicApi);
  return access;
}

IconResolver& IconResolver::instance() {
  static IconResolver resolver(IconSetAccess::defaults());
  return resolver;
}

IconResolver::IconResolver(IconSetAccess access)
    : access_(std::move(access)),
      renderedIcons_(std::make_shared<const GlyphMap>()),
      iconSets_(std::make_shared<const SetMap>()) {}

IconResolver::~IconResolver() = default;

std::pair<std::string, std::string> IconResolver::parseIconId(std::string_view id) {
  const auto colon = id.find(':');
  const bool valid = colon != std::string_view::npos && colon > 0 && colon + 1 < id.size() &&
                     id.find(':', colon + 1) == std::string_view::npos;
  if (!valid) {
    throw platform::ArgumentError(
        "id", "Invalid icon ID \"" + std::string(id) +
                  "\". Expected format: \"prefix:name\" (e.g., \"lucide:home\")");
  }
  return {std::string(id.substr(0, colon)), std::string(id.substr(colon + 1))};
}

bool IconResolver::isPlainPrefix(std::string_view prefix) {
  return !prefix.empty() && std::all_of(prefix.begin(), prefix.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::optional<IconSvgData> IconResolver::get(std::string_view id) {
  const auto rendered = renderedIcons_;
  if (auto it = rendered->find(id); it != rendered->end()) return it->second;
  const auto& builtin = builtinIcons();
  if (auto it = builtin.find(id); it != builtin.end()) return it->second;
  auto [prefix, name] = parseIconId(id);
  const auto sets = iconSets_;
  const auto set = sets->find(prefix);
  if (set == sets->end()) return std::nullopt;
  auto glyph = set->second->resolve(name);
  if (glyph) addGlyphs({{std::string(id), *glyph}});
  return glyph;
}

void IconResolver::registerIcon(const std::string& id, IconSvgData data) {
  addGlyphs({{id, std::move(data)}});
}

void IconResolver::addGlyphs(std::vector<std::pair<std::string, IconSvgData>> glyphs) {
  if (glyphs.empty()) return;
  auto next = std::make_shared<GlyphMap>(*renderedIcons_);
  for (auto& [id, glyph] : glyphs) next->insert_or_assign(std::move(id), std::move(glyph));
  renderedIcons_ = std::move(next);
}

void IconResolver::installSet(const std::string& prefix, std::shared_ptr<const IconifyJson> set) {
  auto next = std::make_shared<SetMap>(*iconSets_);
  next->insert_or_assign(prefix, std::move(set));
  iconSets_ = std::move(next);
}

awaitable<std::optional<std::string>> IconResolver::readCacheFile(std::string prefix) {
  const IconSetAccess access = access_;
  co_return co_await icon_resolver_detail::readCache(access, prefix);
}

awaitable<void> IconResolver::writeCacheFile(std::string prefix, std::string text) {
  const IconSetAccess access = access_;
  co_await icon_resolver_detail::writeCache(access, prefix, std::move(text));
}

awaitable<void> IconResolver::preload(std::vector<std::string> ids, platform::Clock& clock) {
  // Names grouped by prefix, prefixes in the order they first appear.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& id : ids) {
    auto [prefix, name] = parseIconId(id);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == prefix; });
    if (group == groups.end()) group = groups.insert(groups.end(), {prefix, {}});
    if (std::find(group->second.begin(), group->second.end(), name) == group->second.end()) {
      group->second.push_back(std::move(name));
    }
  }
  const IconSetAccess access = access_;
  for (auto& [prefix, names] : groups) {
    std::vector<std::string> missing;
    for (const auto& name : names) {
      if (!has(prefix + ":" + name)) missing.push_back(name);
    }
    if (missing.empty() || !isPlainPrefix(prefix)) continue;
    co_await loadPrefix(prefix, std::move(missing), access, clock);
  }
}

awaitable<void> IconResolver::loadPrefix(std::string prefix, std::vector<std::string> names,
                                         IconSetAccess access, platform::Clock& clock) {
  // Installs `document` as the prefix's set and keeps the glyphs it has of `names`;
  // whether it had them all. A document of the wrong shape throws `FormatError`.
  auto adopt = [&](const nlohmann::json& document) {
    auto set = std::make_shared<const IconifyJson>(IconifyJson::fromJson(document));
    installSet(prefix, set);
    std::vector<std::pair<std::string, IconSvgData>> found;
    for (const auto& name : names) {
      if (auto glyph = set->resolve(name)) found.emplace_back(prefix + ":" + name, std::move(*glyph));
    }
    const bool complete = found.size() == names.size();
    addGlyphs(std::move(found));
    return complete;
  };

  if (auto text = co_await icon_resolver_detail::readCache(access, prefix)) {
    auto document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_discarded() && adopt(document)) co_return;
  }

  if (access.apiBase.empty()) co_return;
  constexpr std::string_view logger = icon_resolver_detail::kLogger;
  std::string url = access.apiBase + prefix + ".json?icons=";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) url += ',';
    url += boost::urls::encode(names[i], boost::urls::unreserved_chars);
  }
  if (access.onRequest) access.onRequest(url);

  platform::HttpResponse response;
  try {
    auto executor = co_await boost::asio::this_coro::executor;
    platform::HttpClientOptions options;
    options.maxResponseBytes = access.maxSetBytes;
    platform::HttpClient client(executor, clock, options);
    platform::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = access.timeout;
    response = co_await client.send(std::move(request));
  } catch (const std::exception& error) {
    platform::logInfo(logger, "icon set \"" + prefix + "\" not fetched: " + platform::errorText(error));
    co_return;
  }
  if (response.status != 200) {
    platform::logInfo(logger, "icon set \"" + prefix + "\" answered " + std::to_string(response.status));
    co_return;
  }
  const auto body = response.body.view();
  auto document = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    platform::logInfo(logger, "icon set \"" + prefix + "\" is not JSON");
    co_return;
  }
  adopt(document);
  co_await icon_resolver_detail::writeCache(access, prefix, document.dump());
}

}  // namespace tarvik::kit
