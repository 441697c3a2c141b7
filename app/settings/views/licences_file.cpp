#include "app/settings/views/licences_file.hpp"

#include "platform/async/event_loop.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvik {

namespace {

std::string_view trimmedLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<TarvikLicenseEntry> parseLicencesText(std::string_view text) {
  std::vector<TarvikLicenseEntry> entries;
  while (!text.empty()) {
    const auto end = text.find("\f\n");
    std::string_view chunk = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 2);

    TarvikLicenseEntry entry;
    std::string paragraph;
    bool first = true;
    while (!chunk.empty()) {
      const auto newline = chunk.find('\n');
      const auto line = trimmedLine(chunk.substr(0, newline));
      chunk = newline == std::string_view::npos ? std::string_view{} : chunk.substr(newline + 1);
      if (first) {
        if (!line.empty()) entry.packages.emplace_back(line);
        first = false;
      } else if (line.empty()) {
        if (!paragraph.empty()) entry.paragraphs.push_back(std::move(paragraph));
        paragraph.clear();
      } else {
        if (!paragraph.empty()) paragraph += '\n';
        paragraph += line;
      }
    }
    if (!paragraph.empty()) entry.paragraphs.push_back(std::move(paragraph));
    if (!entry.packages.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

namespace {

awaitable<std::vector<TarvikLicenseEntry>> readLicencesFile(std::filesystem::path file) {
  // A named callable: g++ 12 destroys a capturing lambda written inside the co_await
  // expression twice.
  auto read = [file = std::move(file)] {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("라이선스 목록을 읽을 수 없습니다: " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parseLicencesText(text.str());
  };
  co_return co_await platform::runOffLoop(std::move(read));
}

}  // namespace

TarvikLicenseSource licencesFromFile(std::filesystem::path file) {
  // Not a coroutine itself: the source may be a temporary that is gone before the read
  // ends, so the path travels by value into the coroutine's own frame.
  return [file = std::move(file)] { return readLicencesFile(file); };
}

std::filesystem::path licencesBesideProgram() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()) / "licences.txt";
}

}  // namespace tarvik
