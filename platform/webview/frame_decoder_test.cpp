#include "platform/webview/frame_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace tarvik::platform::webview {
namespace {

/// A 2×1 PNG: opaque red, then half-transparent white.
std::string twoPixelPng() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1);
  guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  const guchar pixels[] = {255, 0, 0, 255, 255, 255, 255, 128};
  std::copy(std::begin(pixels), std::end(pixels), p);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

TEST(FrameDecoder, DecodesToPremultipliedArgbAndRefusesGarbage) {
  const auto frame = decodeFrame(decodeBase64(encodeBase64(twoPixelPng())));
  ASSERT_EQ(frame.width, 2);
  ASSERT_EQ(frame.height, 1);
  EXPECT_EQ((*frame.pixels)[0], 0xFFFF0000u);
  EXPECT_EQ((*frame.pixels)[1], 0x80808080u);
  EXPECT_THROW(decodeFrame("not an image"), WebViewError);
  EXPECT_THROW(decodeFrame(""), WebViewError);
}

TEST(FrameDecoder, Base64RoundTripsEveryLength) {
  const std::string bytes = "\x00\xff\x10 한국어 text";
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    EXPECT_EQ(decodeBase64(encodeBase64(bytes.substr(0, n))), bytes.substr(0, n)) << n;
  }
  EXPECT_EQ(encodeBase64("ab"), "YWI=");
  EXPECT_EQ(decodeBase64("YW\nI="), "ab");
}

}  // namespace
}  // namespace tarvik::platform::webview
