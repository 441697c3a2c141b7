#pragma once

#include "engine/services/drop_event.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::engine {

/// The data types an XDND source offers that the window reads: a file list
/// ("text/uri-list") and UTF-8 text. An empty type name means the drag lacks that kind.
struct XdndOfferTypes {
  std::string fileType{};
  std::string textType{};
  bool hasFiles() const { return !fileType.empty(); }
  bool hasText() const { return !textType.empty(); }
  bool operator==(const XdndOfferTypes&) const = default;
};

/// Picks the types the window reads from the names a source offers.
XdndOfferTypes xdndOfferTypes(std::span<const std::string> typeNames);

/// The local paths of the "file:" URIs in a "text/uri-list" body, percent-decoded, in
/// order. Comments, blank lines, other schemes, other hosts and names that would not be
/// plain absolute paths (a NUL, a relative path) are left out. `hostName` is this
/// machine's name, accepted as a URI's host beside "localhost" and the empty host.
std::vector<std::string> filePathsFromUriList(std::string_view list, std::string_view hostName);

/// The answer to a drag: none when it carries neither files nor text; else copy when the
/// source allows it, then link, and otherwise copy (a source that allows only move gets
/// copy: the window never takes the dragged things away from their source).
DropOperation xdndDropOperation(bool carriesFilesOrText, std::span<const DropOperation> allowed);

/// The dropped text as an item: the bytes up to the first NUL; none when that is empty.
/// Text that is not valid UTF-8 gives an item with an empty value.
std::optional<DropItem> xdndTextItem(std::string_view bytes);

}  // namespace tarvik::engine
