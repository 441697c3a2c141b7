#pragma once

#include "app/design/core/icons/icon_svg_data.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {
class IconifyJson;
}

namespace tarvik::kit {

/// Where the icon-set cache lives and how the icon-set API is reached.
struct IconSetAccess {
  /// Folder of the cache, one "<prefix>.json" per icon set.
  std::filesystem::path cacheDirectory;
  /// Base address of the icon-set HTTP API: a set is fetched from this address followed by
  /// the prefix, ".json?icons=" and the names. Empty: sets are never fetched.
  std::string apiBase;
  platform::Duration timeout = std::chrono::seconds(15);
  /// A larger reply is dropped (and a larger cache file is not read).
  std::size_t maxSetBytes = 4 * 1024 * 1024;
  /// Told before each cache-file read or write, with the file's path.
  std::function<void(const std::filesystem::path&)> onFileAccess;
  /// Told before each request, with its address.
  std::function<void(const std::string& url)> onRequest;

  /// The program's settings: ".kuvo_icons_cache" in its XDG cache folder, and the address
  /// in $TARVIK_ICON_SET_API, else the public icon-set API.
  static IconSetAccess defaults();
};

/// The one source of glyph data of the process. It answers from glyphs registered or
/// already resolved, then the built-in set, then icon-set documents loaded from the disk
/// cache or fetched from the icon-set API (`preload`).
///
/// Lookups never wait and never touch the disk or the network. The maps it hands out are
/// snapshots: an addition copies the map, adds to the copy and installs it, so a map in
/// someone's hand never changes. Nothing is evicted and misses are not remembered. Loop
/// thread only.
///
/// An icon-set prefix names a cache file and a path of the API, so only a plain prefix
/// (lower-case letters, digits and "-") is ever looked for on disk or on the network; any
/// other prefix is simply not found.
class IconResolver {
 public:
  using GlyphMap = std::map<std::string, IconSvgData, std::less<>>;
  using SetMap = std::map<std::string, std::shared_ptr<const IconifyJson>, std::less<>>;

  /// The resolver of the process, made on first use with `IconSetAccess::defaults()`.
  static IconResolver& instance();

  /// A resolver of its own (tests); the program uses `instance`.
  explicit IconResolver(IconSetAccess access);
  ~IconResolver();
  IconResolver(const IconResolver&) = delete;
  IconResolver& operator=(const IconResolver&) = delete;

  const IconSetAccess& access() const { return access_; }
  /// Takes effect for loads that start afterwards.
  void setAccess(IconSetAccess access) { access_ = std::move(access); }

  /// Splits "prefix:name". Throws `ArgumentError` unless the id has exactly one ":" with
  /// text on both sides.
  static std::pair<std::string, std::string> parseIconId(std::string_view id);
  /// Whether `prefix` may name a cache file and an API path.
  static bool isPlainPrefix(std::string_view prefix);

  /// The glyph of `id`: a registered or resolved one, a built-in one, or one resolved from
  /// the loaded set of its prefix (and kept from then on). Throws `ArgumentError` for a
  /// malformed id that is not found before it is parsed.
  std::optional<IconSvgData> get(std::string_view id);
  bool has(std::string_view id) { return get(id).has_value(); }

  /// Loads the sets of `ids` from the disk cache, or else from the API, one prefix after
  /// the other, at most one request per prefix. Completes when every prefix was tried:
  /// failed reads, requests and writes are not reported. Fails with `ArgumentError` for a
  /// malformed id (before anything is loaded) and with `FormatError` for a document of the
  /// wrong shape (the prefixes after it are not tried). `clock` times the requests.
  awaitable<void> preload(std::vector<std::string> ids, platform::Clock& clock);

  /// Adds a glyph under `id`; it wins over a built-in glyph of the same id.
  void registerIcon(const std::string& id, IconSvgData data);

  /// The cache file's text; nothing when it is missing, unreadable, too large or the
  /// prefix is not plain. Reads off the loop.
  awaitable<std::optional<std::string>> readCacheFile(std::string prefix);
  /// Replaces the cache file atomically, making the folder first; failures are ignored,
  /// and a prefix that is not plain writes nothing. Writes off the loop.
  awaitable<void> writeCacheFile(std::string prefix, std::string text);

  std::shared_ptr<const GlyphMap> renderedIcons() const { return renderedIcons_; }
  std::shared_ptr<const SetMap> iconSets() const { return iconSets_; }

 private:
  void addGlyphs(std::vector<std::pair<std::string, IconSvgData>> glyphs);
  void installSet(const std::string& prefix, std::shared_ptr<const IconifyJson> set);
  /// Loads one prefix's missing names: disk first, then the API.
  awaitable<void> loadPrefix(std::string prefix, std::vector<std::string> names, IconSetAccess access,
                             platform::Clock& clock);

  IconSetAccess access_;
  std::shared_ptr<const GlyphMap> renderedIcons_;
  std::shared_ptr<const SetMap> iconSets_;
};

}  // namespace tarvik::kit
