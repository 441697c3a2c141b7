#pragma once

#include "app/design/core/icons/icon_svg_data.hpp"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>

namespace tarvik {

/// One parsed icon set in the Iconify JSON format: icons, aliases that point at other names,
/// and the set-wide properties of the document's root.
class IconifyJson {
 public:
  /// View-box and transform properties; each layer of a lookup (set, icon, aliases) may state
  /// them.
  struct IconProperties {
    std::optional<double> left{};
    std::optional<double> top{};
    std::optional<int> width{};   ///< absent: 16
    std::optional<int> height{};  ///< absent: 16
    bool hFlip = false;
    bool vFlip = false;
    int rotate = 0;  ///< quarter turns clockwise

    /// `nearer` over this: its stated sizes win, flips combine by exclusive or and rotations
    /// add up modulo 4.
    IconProperties merge(const IconProperties& nearer) const;

    bool operator==(const IconProperties&) const = default;
  };

  struct IconEntry {
    std::string body;  ///< the SVG markup inside the root element
    IconProperties properties;
  };

  struct AliasEntry {
    std::string parent;  ///< the name it points at
    IconProperties properties;
  };

  /// Reads a decoded document. Throws `FormatError` naming the member when one has the wrong
  /// JSON type (a fractional width, a body that is not text, "icons" that is not an object);
  /// unknown members are ignored.
  static IconifyJson fromJson(const nlohmann::json& document);

  /// The icon's markup and view-box size after the transforms of the set, the icon and every
  /// alias on the way; nothing when the name is not in the set or its alias chain is longer
  /// than ten hops (a cycle included).
  std::optional<IconSvgData> resolve(const std::string& name) const;

  const std::map<std::string, IconEntry>& icons() const { return icons_; }
  const std::map<std::string, AliasEntry>& aliases() const { return aliases_; }
  const IconProperties& defaults() const { return defaults_; }

 private:
  std::map<std::string, IconEntry> icons_;
  std::map<std::string, AliasEntry> aliases_;
  IconProperties defaults_;
};

}  // namespace tarvik
