#pragma once

#include "app/views/pellant/pellant_item.hpp"

#include "engine/foundation/geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
class EncodableValue;
}

namespace tarvik::pellant {

enum class DropItemKind { file, directory, string };

/// What is known of one item while it is dragged.
struct DropItemPreview {
  DropItemKind kind = DropItemKind::file;
  std::optional<std::string> storedMimeType{};
  std::optional<std::string> name{};
  std::optional<std::string> localPath{};
  std::optional<std::string> value{};

  /// For a file, the type its name or path suggests when none was given.
  std::optional<std::string> mimeType() const;
  std::string toString() const;
  bool operator==(const DropItemPreview&) const = default;
};

/// What the plug-in announces while a drag hovers.
struct DropOffer {
  std::vector<DropItemPreview> previews{};
  /// False while the source has not told all its items yet.
  bool isComplete = true;

  /// The offer of a hover message's map. FormatError for a member of the wrong type.
  static DropOffer fromMap(const engine::EncodableValue& map);
  bool operator==(const DropOffer&) const = default;
};

struct DropHoverDetails {
  engine::Offset localPosition{};
  engine::Offset globalPosition{};
  std::string toString() const;
};

struct DropCompleteDetails {
  std::vector<PellantItemRef> files{};
  engine::Offset localPosition{};
  engine::Offset globalPosition{};
  std::string toString() const;
};

/// What a target's acceptance check sees.
struct DropDetails {
  std::vector<DropItemPreview> items{};
  engine::Offset localPosition{};
  engine::Offset globalPosition{};
  std::string operation = "copy";
  std::string toString() const;
};

/// A drop as the plug-in reported it.
struct DropCompleteEvent {
  std::optional<engine::Offset> location{};
  std::vector<PellantItemRef> items{};
  std::string sessionId{};
  std::optional<std::string> rawText{};
  /// Never prints the raw text itself.
  std::string toString() const;
};

// --- reading the plug-in's messages ---

/// "x" and "y" of a map, or the first two elements of a list, when both are numbers.
std::optional<engine::Offset> positionOf(const engine::EncodableValue& arguments);
/// The offer of a hover message: its "offer" map, else the arguments themselves when they
/// carry "items", "files" or "strings"; none otherwise.
std::optional<DropOffer> offerOf(const engine::EncodableValue& arguments);
/// The items of a drop message (a map with "items" or "files" and "strings", or a plain
/// list of items), its position, session id and raw text. Elements that make no item are
/// skipped; a member of the wrong type is a FormatError.
DropCompleteEvent dropEventOf(const engine::EncodableValue& arguments);

/// The preview that stands for a dropped item.
DropItemPreview previewOf(const PellantItem& item);

}  // namespace tarvik::pellant
