#include "app/contracts/document_buffer.hpp"

#include <array>
#include <cctype>

namespace tarvik {

DocumentBuffer DocumentBuffer::copyWith(DocumentBufferChanges changes) const {
  DocumentBuffer copy = *this;
  if (changes.contentHash) copy.contentHash = std::move(changes.contentHash);
  if (changes.diskHash) copy.diskHash = std::move(changes.diskHash);
  if (changes.externalChange) copy.externalChange = *changes.externalChange;
  return copy;
}

std::string DocumentBuffer::toString() const {
  return "DocumentBuffer(" + pathKey + ", dirty: " + (isDirty() ? "true" : "false") +
         ", external: " + std::string(platform::enumValueName(externalChange)) + ")";
}

bool isEditorImagePath(std::string_view path) {
  const auto dot = path.rfind('.');
  std::string extension(dot == std::string_view::npos ? path : path.substr(dot + 1));
  for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 7> kImageExtensions{"png", "jpg", "jpeg", "gif", "webp", "bmp", "wbmp"};
  for (const auto known : kImageExtensions) {
    if (extension == known) return true;
  }
  return false;
}

}  // namespace tarvik
