#pragma once

#include "platform/base/hash.hpp"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik {

/// A reference to one icon of an icon set, "prefix:name" (lucide:chevron-down).
struct IconName {
  std::string prefix;  ///< the icon set
  std::string name;    ///< the icon within the set

  std::string id() const { return prefix + ":" + name; }
  std::string toString() const { return id(); }

  bool operator==(const IconName&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IconName& icon) {
  return out << icon.id();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::IconName> {
  std::size_t operator()(const tarvik::IconName& v) const {
    return tarvik::platform::hashOf(v.prefix, v.name);
  }
};
