#pragma once

#include "app/contracts/human_edit_store.hpp"

#include <optional>
#include <string>

namespace tarvik {

// The editor's three file operations. Each forwards to its store unchanged, so the editor
// depends on these and not on the workspace's implementation.

class OpenDocumentUseCase {
 public:
  explicit OpenDocumentUseCase(HumanEditStore& store) : store_(store) {}
  awaitable<DocumentReadResult> call(std::string pathKey) const { return store_.read(std::move(pathKey)); }

 private:
  HumanEditStore& store_;
};

/// The same operation as opening, for the editor's reload command.
class ReloadDocumentUseCase {
 public:
  explicit ReloadDocumentUseCase(HumanEditStore& store) : store_(store) {}
  awaitable<DocumentReadResult> call(std::string pathKey) const { return store_.read(std::move(pathKey)); }

 private:
  HumanEditStore& store_;
};

class SaveDocumentUseCase {
 public:
  explicit SaveDocumentUseCase(HumanEditStore& store) : store_(store) {}
  awaitable<HumanWriteResult> call(std::string pathKey, std::string bytes,
                                   std::optional<std::string> expectedDiskHash = std::nullopt) const {
    return store_.write(std::move(pathKey), std::move(bytes), std::move(expectedDiskHash));
  }

 private:
  HumanEditStore& store_;
};

}  // namespace tarvik
