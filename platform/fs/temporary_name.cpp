#include "platform/fs/temporary_name.hpp"

#include <climits>

#include <chrono>
#include <cstdio>
#include <random>

namespace tarvik::platform {

std::string uniqueNameTag() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%llx-%llx", static_cast<unsigned long long>(micros),
                static_cast<unsigned long long>(engine() % (1ULL << 30)));
  return buffer;
}

namespace {
constexpr std::string_view kMarker = ".tarvik-tmp-";
}  // namespace

bool isTemporaryStandIn(std::string_view name) {
  return name.starts_with('.') && name.find(kMarker, 1) != std::string_view::npos;
}

std::string temporaryFileName(std::string_view leaf, std::string_view tag) {
  constexpr std::string_view marker = kMarker;
  const std::size_t fixed = 1 + marker.size() + tag.size();
  const std::size_t room = NAME_MAX > fixed ? NAME_MAX - fixed : 0;
  if (leaf.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(leaf[cut]) & 0xC0) == 0x80) --cut;
    leaf = leaf.substr(0, cut);
  }
  std::string name = ".";
  name += leaf;
  name += marker;
  name += tag;
  return name;
}

}  // namespace tarvik::platform
