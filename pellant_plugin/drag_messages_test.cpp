#include "pellant_plugin/drag_messages.hpp"

#include <gtest/gtest.h>

namespace pellant {
namespace {

using tarvik::engine::DropEvent;
using tarvik::engine::DropItem;
using tarvik::engine::DropOffer;
using tarvik::engine::EncodableList;
using tarvik::engine::EncodableMap;
using tarvik::engine::EncodableValue;
using tarvik::engine::MethodCall;
using tarvik::engine::Offset;
using Kind = DropItem::Kind;

EncodableValue offerMap(EncodableList items, EncodableList strings) {
  return EncodableMap{{"items", std::move(items)}, {"strings", std::move(strings)}, {"isComplete", false}};
}

TEST(DragMessages, TheOfferSaysFilesOrElseTextAndNeverWhatTheyAre) {
  const EncodableValue fileItem = EncodableMap{{"isDirectory", false}, {"isPromised", false}};
  const EncodableValue textItem = EncodableMap{{"mimeType", "text/plain"}};
  const struct {
    DropOffer offer;
    EncodableValue want;
  } cases[] = {
      {{.files = true}, offerMap({fileItem}, {})},
      {{.files = true, .text = true}, offerMap({fileItem}, {})},
      {{.text = true}, offerMap({}, {textItem})},
      {{}, offerMap({}, {})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dragMap({200, 100}, c.offer), (EncodableValue(EncodableMap{{"x", 200.0}, {"y", 100.0}, {"offer", c.want}})))
        << describe(c.want);
  }
}

TEST(DragMessages, ADropGivesItsFilesOrItsFirstText) {
  auto file = [](const char* path, bool dir) { return EncodableValue(EncodableMap{{"path", path}, {"isDirectory", dir}}); };
  auto text = [](const char* mime, const char* value) {
    return EncodableValue(EncodableMap{{"kind", "string"}, {"mimeType", mime}, {"value", value}});
  };
  auto drop = [](EncodableList items, std::optional<std::string> raw = std::nullopt) {
    EncodableMap map{{"x", 1.5}, {"y", 2.0}, {"items", std::move(items)}};
    if (raw) map.emplace("rawText", *raw);
    return std::optional<EncodableValue>(std::move(map));
  };
  const struct {
    std::vector<DropItem> items;
    std::optional<EncodableValue> want;
  } cases[] = {
      {{{Kind::file, "/a"}, {Kind::directory, "/d"}}, drop({file("/a", false), file("/d", true)})},
      // Files win over text.
      {{{Kind::text, "https://x"}, {Kind::file, "/a"}}, drop({file("/a", false)})},
      // Link schemes, exactly as written, make a URI list.
      {{{Kind::text, "https://example.org"}}, drop({text("text/uri-list", "https://example.org")}, "https://example.org")},
      {{{Kind::text, "http://e"}}, drop({text("text/uri-list", "http://e")}, "http://e")},
      {{{Kind::text, "mailto:a@b"}}, drop({text("text/uri-list", "mailto:a@b")}, "mailto:a@b")},
      {{{Kind::text, "HTTPS://EXAMPLE.ORG"}}, drop({text("text/plain", "HTTPS://EXAMPLE.ORG")}, "HTTPS://EXAMPLE.ORG")},
      {{{Kind::text, "see https://x"}}, drop({text("text/plain", "see https://x")}, "see https://x")},
      {{{Kind::text, "ftp://x"}, {Kind::text, "second"}}, drop({text("text/plain", "ftp://x")}, "ftp://x")},
      // Text that could not be read as UTF-8 arrives empty and without raw text.
      {{{Kind::text, ""}}, drop({text("text/plain", "")})},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dropMap({1.5, 2.0}, c.items), c.want) << (c.want ? describe(*c.want) : "none");
  }
}

TEST(DragMessages, TheApplicationHearsOnlyDragsItSawEnterEndedOnce) {
  DragMessages messages;
  auto names = [&](std::vector<DropEvent> events) {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (auto call = messages.callFor(e)) out.push_back(call->method);
    return out;
  };
  using K = DropEvent::Kind;
  const DropOffer files{.files = true};
  const std::vector<DropItem> one{{Kind::file, "/a"}};
  // A full drag.
  EXPECT_EQ(names({{K::enter, {}, {}, files}, {K::over, {}, {}, files}, {K::drop, {}, one}}),
            (std::vector<std::string>{"onDragEntered", "onDragUpdated", "onDragDropped"}));
  // A drag that leaves; a leave nobody saw enter says nothing.
  EXPECT_EQ(names({{K::enter, {}, {}, files}, {K::leave}, {K::leave}}),
            (std::vector<std::string>{"onDragEntered", "onDragExited"}));
  // A drop that yields nothing still ends the drag.
  EXPECT_EQ(names({{K::enter, {}, {}, files}, {K::drop}}), (std::vector<std::string>{"onDragEntered", "onDragExited"}));
  // A drag of neither files nor text is not reported.
  EXPECT_EQ(names({{K::enter}, {K::over}, {K::leave}, {K::drop}}), std::vector<std::string>{});
  // A host that sees only the drop reports the drop alone.
  EXPECT_EQ(names({{K::drop, {}, one}}), std::vector<std::string>{"onDragDropped"});

  const auto exited = DragMessages{}.callFor({K::leave});
  EXPECT_FALSE(exited.has_value());
  DragMessages m;
  m.callFor({K::enter, {}, {}, files});
  EXPECT_EQ(m.callFor({K::leave}), (MethodCall{"onDragExited", {}})) << "null arguments";
}

}  // namespace
}  // namespace pellant
