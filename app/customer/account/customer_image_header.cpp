#include "app/customer/account/customer_image_header.hpp"

#include <algorithm>
#include <array>

namespace tarvik {

namespace {

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool isFrameMarker(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<CustomerImageHeader> jpegHeader(std::string_view bytes) {
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
    unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;            // end or scan before any frame
    if (at + 2 > bytes.size()) return std::nullopt;
    const auto length = bigEndian(bytes, at, 2);
    if (length < 2) return std::nullopt;
    if (isFrameMarker(marker)) {
      if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
      return CustomerImageHeader{CustomerImageHeader::Kind::jpeg, bigEndian(bytes, at + 5, 2), bigEndian(bytes, at + 3, 2)};
    }
    at += length;
  }
  return std::nullopt;
}

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::optional<CustomerImageHeader> readCustomerImageHeader(std::string_view bytes) {
  static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
  if (bytes.starts_with(kPng)) {
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return CustomerImageHeader{CustomerImageHeader::Kind::png, bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return jpegHeader(bytes);
  return std::nullopt;
}

bool customerImageDecodable(std::string_view bytes) {
  const auto header = readCustomerImageHeader(bytes);
  if (!header || header->width == 0 || header->height == 0) return false;
  return std::uint64_t{header->width} * header->height <= kCustomerImageMaxPixels;
}

std::optional<std::string> decodeCustomerBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::array<int, 256> values;
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = int(i);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    int padding = 0;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[at + i]);
      if (c == '=' && last && i >= 2) {
        ++padding;
        group <<= 6;
        continue;
      }
      if (padding > 0 || values[c] < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(values[c]);
    }
    out.push_back(static_cast<char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

std::string encodeCustomerBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out.push_back(n > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=');
    out.push_back(n > 2 ? kBase64Alphabet[group & 63] : '=');
  }
  return out;
}

}  // namespace tarvik
