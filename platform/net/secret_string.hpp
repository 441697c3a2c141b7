#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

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
/// Wipes the first `size` bytes of a block from `allocateLargeBlock(size)` (unless `wipe`
/// is false: it held no secret) and keeps it for reuse by this thread or frees it.
void releaseLargeBlock(void* block, std::size_t size, bool wipe = true) noexcept;

}  // namespace detail

/// Whether a buffer is zeroed as it goes back. `plain` is for text known to hold no
/// secret, such as a request body of the user's own prompt text: a key, token or password
/// never goes in a plain buffer, nor a body the code cannot vouch for.
enum class BufferWiping { wiped, plain };

/// An allocator that zeroes every block before giving it back, so that buffers which
/// held tokens or request bodies leave nothing behind when they grow or die. One made
/// `plain` skips the zeroing. A container assigned, moved or swapped takes the allocator
/// along with the text, so that a secret assigned over plain text is wiped again.
template <class T>
struct WipingAllocator {
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  WipingAllocator() noexcept = default;
  explicit WipingAllocator(BufferWiping wiping) noexcept : wipes_(wiping == BufferWiping::wiped) {}
  template <class U>
  WipingAllocator(const WipingAllocator<U>& other) noexcept : wipes_(other.wipes()) {}

  bool wipes() const noexcept { return wipes_; }

  T* allocate(std::size_t n) {
    if (isLarge(n)) return static_cast<T*>(detail::allocateLargeBlock(n * sizeof(T)));
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (isLarge(n)) return detail::releaseLargeBlock(p, n * sizeof(T), wipes_);
    if (wipes_) wipeMemory(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>& other) const noexcept {
    return wipes_ == other.wipes();
  }

 private:
  static constexpr bool isLarge(std::size_t n) noexcept {
    return alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && n >= detail::kLargeWipedBlock / sizeof(T) &&
           n <= static_cast<std::size_t>(-1) / sizeof(T);
  }

  bool wipes_ = true;
};

/// Text that may hold a secret (a token, a request or reply body). Its storage is
/// zeroed when it is dropped, reassigned or moved from, unless it was made `plain`: text
/// known to hold no secret, whose megabytes need no zeroing. Never log its content.
class SecretString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  /// Text that holds no secret, in a buffer that is not wiped.
  static SecretString plain(std::string_view text) {
    return SecretString(Storage(text.data(), text.size(), WipingAllocator<char>(BufferWiping::plain)));
  }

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

  /// Zeroes the storage and empties the text; plain text is only emptied.
  void wipe() noexcept;
  /// False for plain text.
  bool wipes() const noexcept { return value_.get_allocator().wipes(); }

  bool operator==(const SecretString& other) const { return view() == other.view(); }
  bool operator==(std::string_view other) const { return view() == other; }
  bool operator==(const char* other) const { return view() == std::string_view(other); }

 private:
  Storage value_;
};

}  // namespace tarvik::platform
