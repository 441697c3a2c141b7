#include "platform/net/secret_string.hpp"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace tarvik::platform {

namespace {

// What a thread keeps of its freed large blocks: enough for the few megabyte bodies of a
// relayed request in flight at once, not a large download's.
constexpr std::size_t kLargestKeptBlock = 4 * 1024 * 1024;
constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;
constexpr std::size_t kKeptBlocks = 8;

/// The size a block for `size` bytes is made with: kept sizes are rounded up to a quarter
/// of their power of two, so that a body a few bytes longer than the last still finds its
/// block again. The same size always gives the same block size, which is how a release
/// learns it.
std::size_t blockSizeOf(std::size_t size) {
  if (size > kLargestKeptBlock) return size;
  const std::size_t step = std::bit_floor(size) / 4;
  return (size + step - 1) / step * step;
}

struct KeptBlocks {
  struct Block {
    void* data;
    std::size_t size;
  };

  ~KeptBlocks() {
    gone = true;
    for (std::size_t i = 0; i < count; ++i) {
      ASAN_UNPOISON_MEMORY_REGION(blocks[i].data, blocks[i].size);
      std::allocator<char>{}.deallocate(static_cast<char*>(blocks[i].data), blocks[i].size);
    }
  }

  std::array<Block, kKeptBlocks> blocks{};
  std::size_t count = 0;
  std::size_t bytes = 0;
  // Blocks freed after the thread's store has gone (by other thread-local or static
  // objects) go straight back.
  static thread_local bool gone;
};

thread_local bool KeptBlocks::gone = false;
thread_local KeptBlocks keptBlocks;

}  // namespace

namespace detail {

void* allocateLargeBlock(std::size_t size) {
  const auto blockSize = blockSizeOf(size);
  if (!KeptBlocks::gone) {
    auto& kept = keptBlocks;
    // The block kept last first: its wipe has just left it in the cache.
    for (std::size_t i = kept.count; i-- > 0;) {
      if (kept.blocks[i].size != blockSize) continue;
      void* block = kept.blocks[i].data;
      std::move(kept.blocks.begin() + i + 1, kept.blocks.begin() + kept.count, kept.blocks.begin() + i);
      --kept.count;
      kept.bytes -= blockSize;
      ASAN_UNPOISON_MEMORY_REGION(block, blockSize);
      return block;
    }
  }
  return std::allocator<char>{}.allocate(blockSize);
}

void releaseLargeBlock(void* block, std::size_t size, bool wipe) noexcept {
  if (wipe) wipeMemory(block, size);
  const auto blockSize = blockSizeOf(size);
  if (!KeptBlocks::gone && blockSize <= kLargestKeptBlock) {
    auto& kept = keptBlocks;
    if (kept.count < kKeptBlocks && kept.bytes + blockSize <= kKeptBytes) {
      kept.blocks[kept.count++] = {block, blockSize};
      kept.bytes += blockSize;
      // A use after release still shows in sanitizer builds.
      ASAN_POISON_MEMORY_REGION(block, blockSize);
      return;
    }
  }
  std::allocator<char>{}.deallocate(static_cast<char*>(block), blockSize);
}

}  // namespace detail

void wipeMemory(void* data, std::size_t size) noexcept {
  // The C library's form is kept by the optimiser as OpenSSL's is, and writes a vector
  // register at a time where that one writes eight bytes: megabyte bodies are wiped on
  // every request.
  if (data != nullptr && size != 0) ::explicit_bzero(data, size);
}

void wipeString(std::string& text) noexcept {
  text.resize(text.capacity());
  wipeMemory(text.data(), text.size());
  text.clear();
}

void SecretString::wipe() noexcept {
  if (!wipes()) {
    value_.clear();
    return;
  }
  value_.resize(value_.capacity());
  wipeMemory(value_.data(), value_.size());
  value_.clear();
}

}  // namespace tarvik::platform
