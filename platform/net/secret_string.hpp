#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarvik::platform {

/// Overwrites `size` bytes at `data` with zeros in a way the optimiser keeps.
void wipeMemory(void* data, std::size_t size) noexcept;

/// Wipes a plain string's whole buffer (also the part past its size) and empties it.
void wipeString(std::string& text) noexcept;

namespace detail {

/// Blocks of at least this many bytes come from `allocateLargeBlock`.
inline constexpr std::size_t kLargeWipedBlock = 128 * 1024;

/// A block of at least `size` bytes, often one that `releaseLargeBlock` kept: a body of a
/// megabyte on every request would otherwise fault in fresh pages each time, as the
/// general allocator gives such blocks back to the system when they are freed.
void* allocateLargeBlock(std::size_t size);
/// Wipes the first `size` bytes of a block from `allocateLargeBlock(size)` and keeps it for
/// reuse by this thread or frees it.
void releaseLargeBlock(void* block, std::size_t size) noexcept;

}  // namespace detail

/// An allocator that zeroes every block before giving it back, so that buffers which
/// held tokens or request bodies leave nothing behind when they grow or die.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (isLarge(n)) return static_cast<T*>(detail::allocateLargeBlock(n * sizeof(T)));
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (isLarge(n)) return detail::releaseLargeBlock(p, n * sizeof(T));
    wipeMemory(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static constexpr bool isLarge(std::size_t n) noexcept {
    return alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && n >= detail::kLargeWipedBlock / sizeof(T) &&
           n <= static_cast<std::size_t>(-1) / sizeof(T);
  }
};

/// Text that may hold a secret (a token, a request or reply body). Its storage is
/// zeroed when it is dropped, reassigned or moved from. Never log its content.
class SecretString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  SecretString() = default;
  SecretString(std::string_view text) : value_(text.data(), text.size()) {}  // NOLINT: implicit by design
  SecretString(const char* text) : SecretString(std::string_view(text)) {}   // NOLINT
  SecretString(const std::string& text) : SecretString(std::string_view(text)) {}  // NOLINT
  /// Takes the buffer over without copying it; a short text, kept inside `text` itself, is
  /// copied and wiped there.
  explicit SecretString(Storage&& text) noexcept : value_(std::move(text)) {
    text.resize(text.capacity());
    wipeMemory(text.data(), text.size());
    text.clear();
  }
  SecretString(const SecretString& other) : value_(other.value_) {}
  SecretString(SecretString&& other) noexcept : value_(std::move(other.value_)) { other.wipe(); }
  SecretString& operator=(const SecretString& other) {
    if (this != &other) {
      wipe();
      value_ = other.value_;
    }
    return *this;
  }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe();
      value_ = std::move(other.value_);
      other.wipe();
    }
    return *this;
  }
  ~SecretString() {
    // A buffer of its own is wiped by the allocator as it is freed: only a short text kept
    // inside the string itself is left to wipe here.
    if (value_.capacity() <= Storage().capacity()) wipe();
  }

  std::string_view view() const { return {value_.data(), value_.size()}; }
  const char* data() const { return value_.data(); }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  void append(std::string_view text) { value_.append(text.data(), text.size()); }
  /// A plain copy for APIs that take std::string; the caller wipes it when done.
  std::string copyOut() const { return std::string(view()); }
  /// Hands the buffer over without copying it and leaves this empty.
  Storage release() noexcept {
    Storage out(std::move(value_));
    wipe();
    return out;
  }

  /// Zeroes the storage and empties the text.
  void wipe() noexcept;

  bool operator==(const SecretString& other) const { return view() == other.view(); }
  bool operator==(std::string_view other) const { return view() == other; }
  bool operator==(const char* other) const { return view() == std::string_view(other); }

 private:
  Storage value_;
};

}  // namespace tarvik::platform
