#include "app/workspace/path_key.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/text/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utf8proc.h>

#include <cstdlib>
#include <system_error>

namespace tarvik {
namespace {

std::string slashed(std::string_view path) {
  std::string out(path);
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

std::string nfcOf(std::string_view text, bool lowerCase) {
  if (!platform::isValidUtf8(text)) return std::string(text);
  utf8proc_uint8_t* mapped = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                   static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) return std::string(text);
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
  std::free(mapped);
  if (!lowerCase) return out;
  std::string lowered;
  lowered.reserve(out.size());
  for (const char32_t cp : platform::toCodePoints(out)) {
    platform::appendUtf8(lowered, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  }
  return lowered;
}

PathKey pathKeyOfNormalized(std::string_view normalized) { return PathKey{platform::toHex(platform::sha256(normalized))}; }

bool holdsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool hasOverlongName(std::string_view path) {
  constexpr std::size_t kLongestName = 255;
  std::size_t run = 0;
  for (const char c : path) {
    run = (c == '/' || c == '\\') ? 0 : run + 1;
    if (run > kLongestName) return true;
  }
  return false;
}

std::optional<std::string> PathKeyNormalizer::invalidReasonOf(std::string_view relativePath) const {
  if (holdsNul(relativePath)) return "NUL 문자를 담을 수 없다";
  const auto path = slashed(relativePath);
  if (path.empty()) return "비어 있을 수 없다";
  if (path.front() == '/') return "워크스페이스 상대 경로여야 한다 — 절대 경로는 받지 않는다";
  if (hasDriveLetter(path)) return "워크스페이스 상대 경로여야 한다 — 드라이브 문자를 받지 않는다";
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    const auto segment = std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty()) return "빈 경로 구간을 담을 수 없다(`//` 또는 끝의 `/`)";
    if (segment == "." || segment == "..") return "`.`·`..` 구간을 담을 수 없다 — 정규화가 아니라 거부다";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Records and keys are UTF-8 text; a name that is not cannot be kept in them.
  if (!platform::isValidUtf8(path)) return "UTF-8 로 읽을 수 없는 이름은 담을 수 없다";
  return std::nullopt;
}

std::string PathKeyNormalizer::normalize(std::string_view relativePath) const {
  if (auto reason = invalidReasonOf(relativePath)) {
    throw platform::ArgumentError("relativePath", *reason, std::string(relativePath));
  }
  return nfcOf(slashed(relativePath), foldsCase_);
}

PathKey PathKeyNormalizer::keyOf(std::string_view relativePath) const {
  return pathKeyOfNormalized(normalize(relativePath));
}

std::string PathKeyNormalizer::toString() const {
  return std::string("PathKeyNormalizer(foldsCase: ") + (foldsCase_ ? "true" : "false") + ")";
}

std::string toRelativePathKey(std::string_view path) { return slashed(path); }

std::string relativePathKeyFrom(const std::filesystem::path& path, const std::filesystem::path& base) {
  return toRelativePathKey(path.lexically_relative(base).string());
}

std::string VolumeCaseSensitivity::toString() const {
  std::string out = std::string("VolumeCaseSensitivity(caseInsensitive: ") + (caseInsensitive ? "true" : "false") +
                    ", measured: " + (measured ? "true" : "false");
  if (failure) out += ", failure: " + *failure;
  return out + ")";
}

awaitable<VolumeCaseSensitivity> VolumeCaseSensitivity::probe(std::filesystem::path folder) {
  auto work = [folder]() -> VolumeCaseSensitivity {
    for (int attempt = 0; attempt < 4; ++attempt) {
      const auto suffix = platform::uniqueNameTag();
      const auto upper = folder / (std::string(".CASEPROBE-") + suffix);
      const auto lower = folder / (std::string(".caseprobe-") + suffix);
      bool created = false;
      try {
        std::filesystem::create_directories(folder);
        if (std::filesystem::exists(std::filesystem::symlink_status(upper)) ||
            std::filesystem::exists(std::filesystem::symlink_status(lower))) {
          continue;
        }
        const int fd = ::open(upper.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
          throw std::filesystem::filesystem_error("create probe file failed", upper,
                                                  std::error_code(errno, std::system_category()));
        }
        ::close(fd);
        created = true;
        const bool insensitive = std::filesystem::exists(std::filesystem::symlink_status(lower));
        ::unlink(upper.c_str());
        return VolumeCaseSensitivity{insensitive, true, std::nullopt};
      } catch (const std::filesystem::filesystem_error& error) {
        if (created) ::unlink(upper.c_str());
        return VolumeCaseSensitivity{true, false, std::string(error.what())};
      } catch (...) {
        if (created) ::unlink(upper.c_str());
        throw;
      }
    }
    return VolumeCaseSensitivity{true, false, "프로브 이름이 4회 연속 이미 존재했다"};
  };
  co_return co_await platform::runOffLoop(std::move(work));
}

}  // namespace tarvik
