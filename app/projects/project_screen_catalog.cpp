#include "app/projects/project_screen_catalog.hpp"

#include "app/workspace/human_edit_writer.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

/// The length of a leading "NN_kind_" (digits, "_", phone|tablet|landscape, "_") and its kind.
std::optional<std::pair<std::size_t, ProjectScreenKind>> screenPrefixOf(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == 0 || i >= name.size() || name[i] != '_') return std::nullopt;
  ++i;
  for (auto [word, kind] : {std::pair{std::string_view("phone"), ProjectScreenKind::phone},
                            {std::string_view("tablet"), ProjectScreenKind::tablet},
                            {std::string_view("landscape"), ProjectScreenKind::landscape}}) {
    if (name.substr(i).starts_with(word) && i + word.size() < name.size() && name[i + word.size()] == '_') {
      return std::pair{i + word.size() + 1, kind};
    }
  }
  return std::nullopt;
}

std::string lowerExtension(const fs::path& path) {
  auto ext = path.extension().string();
  for (auto& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct ScreenFile {
  std::string name;
  std::string bytes;
  bool tooLarge = false;
};

/// Lists the captures folder (direct regular files, links not followed) and reads them.
std::vector<ScreenFile> readScreenFiles(const fs::path& folder) {
  std::vector<ScreenFile> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    if (lowerExtension(entry.path()) != ".png") continue;
    files.push_back(ScreenFile{entry.path().filename().string(), {}, false});
  }
  std::sort(files.begin(), files.end(), [](const ScreenFile& a, const ScreenFile& b) { return a.name < b.name; });
  for (auto& file : files) {
    std::error_code error;
    if (fs::file_size(folder / file.name, error) > ProjectScreenCatalog::kMaxBytes) {
      file.tooLarge = true;
      continue;
    }
    std::ifstream in(folder / file.name, std::ios::binary);
    file.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (file.bytes.size() > ProjectScreenCatalog::kMaxBytes) file.tooLarge = true;
  }
  return files;
}

}  // namespace

ProjectScreenKind ProjectScreenCapture::kind() const {
  auto prefix = screenPrefixOf(fileName);
  return prefix ? prefix->second : ProjectScreenKind::phone;
}

std::string ProjectScreenCatalog::titleOf(const std::string& fileName) {
  std::string base = fs::path(fileName).stem().string();
  if (auto prefix = screenPrefixOf(base)) base.erase(0, prefix->first);
  std::replace(base.begin(), base.end(), '_', ' ');
  return base;
}

awaitable<std::vector<ProjectScreenCapture>> ProjectScreenCatalog::load() const {
  const fs::path relative(folder_);
  if (relative.is_absolute() ||
      std::any_of(relative.begin(), relative.end(), [](const fs::path& segment) { return segment == ".."; })) {
    throw ProjectScreenFileError("Invalid screenshot folder");
  }
  const fs::path root = fs::canonical(directory_);
  const fs::path screens = root / relative;
  std::error_code error;
  if (!fs::exists(screens, error)) co_return std::vector<ProjectScreenCapture>{};
  const fs::path real = fs::canonical(screens);
  auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) throw ProjectScreenFileError("Screenshot folder is outside the app");

  auto listing = [real] { return readScreenFiles(real); };
  auto files = co_await platform::runOffLoop(std::move(listing));
  HumanEditWriter writer(root);
  std::vector<ProjectScreenCapture> captures;
  for (auto& file : files) {
    auto read = co_await writer.read((relative / file.name).string());
    if (!std::holds_alternative<DocumentImageRead>(read)) throw ProjectScreenFileError("A screenshot could not be read");
    if (file.tooLarge) throw ProjectScreenFileError("Screenshot exceeds 32 MB");
    static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
    if (file.bytes.size() < 24 || file.bytes.compare(0, 8, kSignature) != 0) {
      throw platform::FormatError("Invalid PNG capture");
    }
    const std::uint64_t width = bigEndian32(file.bytes, 16);
    const std::uint64_t height = bigEndian32(file.bytes, 20);
    if (width == 0 || height == 0 || width * height > kMaxPixels) {
      throw platform::FormatError("PNG capture dimensions are too large");
    }
    captures.push_back(ProjectScreenCapture{file.name, titleOf(file.name), std::move(file.bytes)});
  }
  co_return captures;
}

}  // namespace tarvik
