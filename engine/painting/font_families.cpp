#include "engine/painting/font_families.hpp"

#include <map>
#include <memory>
#include <mutex>

namespace tarvik::engine {

namespace font_families_detail {

using AliasTable = std::map<std::string, std::string, std::less<>>;

// Text is laid out on the loop and, for measurements, on worker threads: readers take a
// snapshot of the table, writers install a new one.
std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const AliasTable>& table() {
  static std::shared_ptr<const AliasTable> current = std::make_shared<const AliasTable>();
  return current;
}

std::shared_ptr<const AliasTable> snapshot() {
  std::lock_guard lock(tableMutex());
  return table();
}

}  // namespace font_families_detail

void registerFontFamilyAlias(std::string_view alias, std::string_view family) {
  using namespace font_families_detail;
  std::lock_guard lock(tableMutex());
  auto next = std::make_shared<AliasTable>(*table());
  (*next)[std::string(alias)] = std::string(family);
  table() = std::move(next);
}

std::string resolveFontFamily(std::string_view name) {
  const auto aliases = font_families_detail::snapshot();
  const auto found = aliases->find(name);
  return found == aliases->end() ? std::string(name) : found->second;
}

}  // namespace tarvik::engine
