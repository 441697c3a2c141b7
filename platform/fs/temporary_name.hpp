#pragma once

#include <string>
#include <string_view>

namespace tarvik::platform {

/// A tag that no other temporary file of this program takes: the time in microseconds and
/// a random number, both in hex ("5f1c2a3b4c5d6-2a3f1b"). Safe from any thread.
std::string uniqueNameTag();

/// The name of a temporary file that stands in for `leaf` in the same folder:
/// "." + leaf + ".tarvik-tmp-" + tag. A long leaf is cut (on a UTF-8 character boundary)
/// so that the name still fits the file system's name limit.
std::string temporaryFileName(std::string_view leaf, std::string_view tag);
inline std::string temporaryFileName(std::string_view leaf) { return temporaryFileName(leaf, uniqueNameTag()); }

/// Whether `name` is one that `temporaryFileName` makes: a write of this program still in
/// progress, or one that a crash left behind.
bool isTemporaryStandIn(std::string_view name);

}  // namespace tarvik::platform
