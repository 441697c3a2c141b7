#include "app/views/pellant/pellant_item.hpp"

#include "app/views/pellant/pellant_dispatcher.hpp"

#include "engine/embedding/encodable_value.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/atomic_file.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

namespace tarvik::pellant {

namespace {

constexpr std::string_view kContentScheme = "content://";

std::string orNull(const std::optional<std::string>& text) { return text ? *text : "null"; }

struct MimeEntry {
  std::string_view extension;
  std::string_view type;
};

// Sorted by extension for the binary search below.
constexpr std::array kMimeTable = std::to_array<MimeEntry>({
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"avi", "video/x-msvideo"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"bz2", "application/x-bzip2"},
    {"c", "text/x-c"},
    {"cc", "text/x-c++src"},
    {"cpp", "text/x-c++src"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"dart", "text/x-dart"},
    {"db", "application/vnd.sqlite3"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"go", "text/x-go"},
    {"gz", "application/gzip"},
    {"h", "text/x-chdr"},
    {"heic", "image/heic"},
    {"hpp", "text/x-c++hdr"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"ini", "text/plain"},
    {"java", "text/x-java-source"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"kt", "text/x-kotlin"},
    {"log", "text/plain"},
    {"m4a", "audio/mp4"},
    {"md", "text/markdown"},
    {"mjs", "text/javascript"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"ogg", "audio/ogg"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"py", "text/x-python"},
    {"rar", "application/vnd.rar"},
    {"rs", "text/rust"},
    {"rtf", "application/rtf"},
    {"sh", "application/x-sh"},
    {"sqlite", "application/vnd.sqlite3"},
    {"svg", "image/svg+xml"},
    {"swift", "text/x-swift"},
    {"tar", "application/x-tar"},
    {"tgz", "application/gzip"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"toml", "application/toml"},
    // The MPEG transport stream, not a source file.
    {"ts", "video/mp2t"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"xz", "application/x-xz"},
    {"yaml", "application/yaml"},
    {"yml", "application/yaml"},
    {"zip", "application/zip"},
});

constexpr bool tableSorted() {
  for (std::size_t i = 1; i < kMimeTable.size(); ++i)
    if (!(kMimeTable[i - 1].extension < kMimeTable[i].extension)) return false;
  return true;
}
static_assert(tableSorted());
static_assert(kMimeTable.size() == 71);

}  // namespace

awaitable<Bytes> ContentUriBacking::readAsBytes() const {
  engine::EncodableValue arguments = engine::EncodableMap{{"uri", uri}};
  const engine::EncodableValue answer =
      co_await PellantDispatcher::instance().invokeMethod("readContentUri", std::move(arguments));
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&answer)) co_return *bytes;
  co_return Bytes{};
}

std::shared_ptr<PellantItem> PellantItem::fileSystem(std::string path) {
  return std::make_shared<PellantItem>(Fields{.path = std::move(path)});
}

std::shared_ptr<PellantItem> PellantItem::fromPlatformData(PlatformPickedFileData data, bool promised) {
  return std::make_shared<PellantItem>(Fields{.path = std::move(data.path),
                                              .mimeType = std::move(data.mimeType),
                                              .fromPromise = promised,
                                              .name = std::move(data.name),
                                              .isDirectory = false,
                                              .contentBacking = std::move(data.backing)});
}

std::string PellantItem::name() const { return fields_.name ? *fields_.name : extractPathBasename(path()); }

std::optional<std::string> PellantItem::localPath() const {
  const std::string p = path();
  if (fields_.contentBacking || p.empty() || isContentUri(p)) return std::nullopt;
  return p;
}

bool PellantItem::isDirectory() const {
  if (fields_.isDirectory) return *fields_.isDirectory;
  const std::string p = path();
  if (p.empty() || fields_.contentBacking) return false;
  return platformIsDirectorySync(p);
}

awaitable<Bytes> PellantItem::readAsBytes() const {
  if (fields_.contentBacking) co_return co_await fields_.contentBacking->readAsBytes();
  co_return co_await platformReadBytes(path());
}

std::string PellantItem::toString() const {
  return "PellantItem(path: " + path() + ", name: " + name() + ", isDirectory: " + (isDirectory() ? "true" : "false") +
         ")";
}

std::shared_ptr<PellantDirectory> PellantDirectory::fileSystem(std::string path) {
  return std::make_shared<PellantDirectory>(Fields{.path = std::move(path), .isDirectory = true}, std::nullopt);
}

std::shared_ptr<PellantDirectory> PellantDirectory::fromPlatformBacking(DirectoryBacking backing, bool promised,
                                                                        std::optional<std::string> name,
                                                                        std::string uri) {
  return std::make_shared<PellantDirectory>(
      Fields{.path = std::move(uri), .fromPromise = promised, .name = std::move(name), .isDirectory = true},
      std::move(backing));
}

std::string PellantDirectory::path() const {
  if (backing_ && !backing_->uri.empty()) return backing_->uri;
  return PellantItem::path();
}

std::string PellantDirectory::name() const {
  if (backing_ && !backing_->name.empty()) return backing_->name;
  return PellantItem::name();
}

std::optional<std::string> PellantDirectory::localPath() const {
  if (backing_) return std::nullopt;
  return PellantItem::localPath();
}

DropDirectoryItem::DropDirectoryItem(std::shared_ptr<const PellantDirectory> directory,
                                     std::optional<std::string> localPath, std::optional<std::string> name,
                                     bool fromPromise)
    : PellantDirectory(Fields{.path = localPath.value_or(""),
                              .fromPromise = fromPromise,
                              .name = std::move(name),
                              .isDirectory = true},
                       std::nullopt),
      directory_(std::move(directory)),
      localPath_(std::move(localPath)) {}

std::string DropDirectoryItem::path() const { return localPath_ ? *localPath_ : directory_->path(); }

std::string DropDirectoryItem::name() const {
  if (!localPath_ && isContentUri(directory_->path())) {
    std::string inner = directory_->name();
    if (!inner.empty()) return inner;
  }
  std::string own = PellantDirectory::name();
  return own.empty() ? directory_->name() : own;
}

DropFileItem::DropFileItem(std::shared_ptr<const PellantItem> file, std::optional<std::string> localPath,
                           std::optional<std::string> name, std::optional<std::string> mimeType, bool fromPromise)
    : PellantItem(Fields{.path = localPath.value_or(""),
                         .mimeType = std::move(mimeType),
                         .fromPromise = fromPromise,
                         .name = std::move(name),
                         .isDirectory = false}),
      file_(std::move(file)),
      localPath_(std::move(localPath)) {}

std::string DropFileItem::path() const { return localPath_ ? *localPath_ : file_->PellantItem::path(); }

awaitable<Bytes> DropFileItem::readAsBytes() const { return file_->readAsBytes(); }

std::optional<std::string> DropFileItem::mimeType() const {
  return inferMimeTypeFromPath(fields().mimeType, name(), localPath_);
}

DropStringItem::DropStringItem(std::string value, std::optional<std::string> mimeType)
    : PellantItem(Fields{.mimeType = mimeType.value_or("text/plain"), .name = std::string(), .isDirectory = false}),
      value_(std::move(value)) {}

awaitable<Bytes> DropStringItem::readAsBytes() const { co_return Bytes(value_.begin(), value_.end()); }

std::string DropStringItem::toString() const {
  return "DropStringItem(mimeType: " + orNull(mimeType()) + ", value: " + value_ + ")";
}

bool isContentUri(std::string_view path) { return path.starts_with(kContentScheme); }

std::string extractPathBasename(std::string_view path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool platformIsDirectorySync(std::string_view path) {
  if (path.empty() || isContentUri(path)) return false;
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

awaitable<Bytes> platformReadBytes(std::string path) {
  if (isContentUri(path)) {
    const ContentUriBacking backing{path};
    co_return co_await backing.readAsBytes();
  }
  // A dropped file may be large: read it off the loop.
  auto read = [path] { return platform::readFileBytes(path); };
  std::string bytes = co_await platform::runOffLoop(std::move(read));
  co_return Bytes(bytes.begin(), bytes.end());
}

std::optional<std::string> inferMimeTypeFromPath(const std::optional<std::string>& mimeType,
                                                 const std::optional<std::string>& name,
                                                 const std::optional<std::string>& path) {
  if (mimeType && !mimeType->empty()) return mimeType;
  const std::string_view candidate = name && !name->empty() ? std::string_view(*name)
                                     : path                 ? std::string_view(*path)
                                                            : std::string_view();
  const auto dot = candidate.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == candidate.size()) return std::nullopt;
  std::string extension(candidate.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  const auto it = std::lower_bound(kMimeTable.begin(), kMimeTable.end(), extension,
                                   [](const MimeEntry& e, const std::string& x) { return e.extension < x; });
  if (it == kMimeTable.end() || it->extension != extension) return std::nullopt;
  return std::string(it->type);
}

}  // namespace tarvik::pellant
