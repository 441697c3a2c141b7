#include "pellant_plugin/drag_messages.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace pellant {

namespace {

using tarvik::engine::DropEvent;
using tarvik::engine::DropItem;
using tarvik::engine::EncodableList;
using tarvik::engine::EncodableMap;
using tarvik::engine::EncodableValue;

/// Texts that name a link are offered to the application as a URI list.
bool startsWithLinkScheme(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("mailto:");
}

}  // namespace

EncodableValue dragMap(tarvik::engine::Offset position, tarvik::engine::DropOffer offer) {
  EncodableList items, strings;
  if (offer.files) {
    // One item whatever the number of files: what they are is known only at the drop.
    items.push_back(EncodableMap{{"isDirectory", false}, {"isPromised", false}});
  } else if (offer.text) {
    strings.push_back(EncodableMap{{"mimeType", "text/plain"}});
  }
  return EncodableMap{
      {"x", position.dx},
      {"y", position.dy},
      {"offer", EncodableMap{{"items", std::move(items)}, {"strings", std::move(strings)}, {"isComplete", false}}},
  };
}

std::optional<EncodableValue> dropMap(tarvik::engine::Offset position, const std::vector<DropItem>& items) {
  EncodableList list;
  for (const DropItem& item : items) {
    if (item.kind == DropItem::Kind::text) continue;
    list.push_back(EncodableMap{{"path", item.value}, {"isDirectory", item.kind == DropItem::Kind::directory}});
  }
  EncodableMap map{{"x", position.dx}, {"y", position.dy}};
  if (list.empty()) {
    // No files: the first text stands for the drop.
    auto text = std::find_if(items.begin(), items.end(), [](const DropItem& i) { return i.kind == DropItem::Kind::text; });
    if (text == items.end()) return std::nullopt;
    list.push_back(EncodableMap{{"kind", "string"},
                                {"mimeType", startsWithLinkScheme(text->value) ? "text/uri-list" : "text/plain"},
                                {"value", text->value}});
    if (!text->value.empty()) map.emplace("rawText", text->value);
  }
  map.emplace("items", std::move(list));
  return EncodableValue(std::move(map));
}

std::optional<tarvik::engine::MethodCall> DragMessages::callFor(const DropEvent& event) {
  const bool carries = event.offer.files || event.offer.text;
  switch (event.kind) {
    case DropEvent::Kind::enter:
    case DropEvent::Kind::over:
      if (!carries) return std::nullopt;
      entered_ = true;
      return tarvik::engine::MethodCall{event.kind == DropEvent::Kind::enter ? "onDragEntered" : "onDragUpdated",
                                        dragMap(event.position, event.offer)};
    case DropEvent::Kind::leave:
      if (!std::exchange(entered_, false)) return std::nullopt;
      return tarvik::engine::MethodCall{"onDragExited", {}};
    case DropEvent::Kind::drop: {
      const bool entered = std::exchange(entered_, false);
      if (auto map = dropMap(event.position, event.items)) return tarvik::engine::MethodCall{"onDragDropped", std::move(*map)};
      // A drop that gave nothing still ends the drag the application saw.
      if (entered) return tarvik::engine::MethodCall{"onDragExited", {}};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace pellant
