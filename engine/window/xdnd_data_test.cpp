#include "engine/window/xdnd_data.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::engine {
namespace {

using Paths = std::vector<std::string>;

TEST(XdndData, FileUriListsDecodeToLocalPaths) {
  const struct {
    std::string list;
    Paths want;
  } cases[] = {
      {"file:///home/u/a.txt\r\nfile:///home/u/dir\r\n", {"/home/u/a.txt", "/home/u/dir"}},
      // Percent escapes, a list without the final line break, bare line feeds.
      {"file:///tmp/a%20b%C3%A9.txt\nfile:///tmp/100%25", {"/tmp/a bé.txt", "/tmp/100%"}},
      // The host may be empty, localhost or this machine, in any case.
      {"file://localhost/x\r\nFILE://LocalHost/y\r\nfile://box/z\r\nfile://other/w\r\n", {"/x", "/y", "/z"}},
      {"file:/short/form\r\n", {"/short/form"}},
      // Comments, blank lines, other schemes and malformed URIs are left out.
      {"# a comment\r\n\r\nhttps://example.org/\r\nfile:///ok\r\nfile://host-only\r\n", {"/ok"}},
      {"file:///bad%2\r\nfile:///bad%zz\r\nfile:///nul%00x\r\nfile:///a%2Fb\r\nfile:///frag#x\r\nfile:rel\r\n", {}},
      // Some sources end the list with a NUL.
      {std::string("file:///n\r\n\0", 12), {"/n"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(filePathsFromUriList(c.list, "box"), c.want) << c.list;
}

TEST(XdndData, OfferTypesPreferFilesAndUtf8Text) {
  const struct {
    std::vector<std::string> types;
    XdndOfferTypes want;
  } cases[] = {
      {{"text/uri-list", "text/plain;charset=utf-8"}, {"text/uri-list", "text/plain;charset=utf-8"}},
      {{"STRING", "UTF8_STRING", "text/plain;charset=UTF-8"}, {"", "text/plain;charset=UTF-8"}},
      {{"UTF8_STRING"}, {"", "UTF8_STRING"}},
      // Text in an unknown encoding and other data are not taken.
      {{"text/plain", "STRING", "image/png"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(xdndOfferTypes(c.types), c.want) << c.types.size();
}

TEST(XdndData, TheAnswerPrefersCopyThenLinkAndNeverMoves) {
  using Op = DropOperation;
  const struct {
    bool carries;
    std::vector<Op> allowed;
    Op want;
  } cases[] = {
      {true, {Op::copy, Op::link}, Op::copy}, {true, {Op::link, Op::copy}, Op::copy}, {true, {Op::copy}, Op::copy},
      {true, {Op::link}, Op::link},           {true, {Op::move}, Op::copy},           {true, {Op::move, Op::link}, Op::link},
      {true, {}, Op::copy},                   {false, {Op::copy}, Op::none},
  };
  for (const auto& c : cases) EXPECT_EQ(xdndDropOperation(c.carries, c.allowed), c.want);
}

TEST(XdndData, DroppedTextEndsAtItsFirstNul) {
  EXPECT_EQ(xdndTextItem("hello"), (DropItem{DropItem::Kind::text, "hello"}));
  EXPECT_EQ(xdndTextItem(std::string("hi\0there", 8)), (DropItem{DropItem::Kind::text, "hi"}));
  EXPECT_EQ(xdndTextItem(std::string("\0late", 5)), std::nullopt);
  EXPECT_EQ(xdndTextItem(""), std::nullopt);
  // Not UTF-8: still an item, without its text.
  EXPECT_EQ(xdndTextItem("caf\xe9"), (DropItem{DropItem::Kind::text, ""}));
}

}  // namespace
}  // namespace tarvik::engine
