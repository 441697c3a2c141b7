#include "devcloud/devcloud_update_feed_key.hpp"

#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik::devcloud {
namespace {

using Seed = std::array<unsigned char, crypto_sign_SEEDBYTES>;

[[noreturn]] void keyFail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

std::string keyBase64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Reads the seed, refusing links, other owners and any access beyond the owner's.
bool keyReadSeed(const std::filesystem::path& path, Seed& seed) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    if (errno == ELOOP) throw platform::FormatError("release key " + path.string() + " is a link");
    keyFail("cannot open release key", path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) keyFail("cannot read release key", path);
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    throw platform::FormatError("release key " + path.string() + " must be a file of this user with mode 0600");
  }
  if (info.st_size != static_cast<off_t>(seed.size())) {
    throw platform::FormatError("release key " + path.string() + " is not a 32-byte key");
  }
  std::size_t done = 0;
  while (done < seed.size()) {
    const auto got = ::read(fd.get(), seed.data() + done, seed.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) keyFail("cannot read release key", path);
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Writes a fresh seed to a private temporary file and links it into place, so that a
// reader never sees half a key and a concurrent maker's key wins as a whole.
void keyCreate(const std::filesystem::path& path) {
  Seed seed{};
  randombytes_buf(seed.data(), seed.size());
  const auto temporary = platform::temporarySiblingOf(path);
  {
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) keyFail("cannot create release key", temporary);
    const bool written = ::fchmod(fd.get(), 0600) == 0 &&
                         ::write(fd.get(), seed.data(), seed.size()) == static_cast<ssize_t>(seed.size()) &&
                         ::fsync(fd.get()) == 0;
    sodium_memzero(seed.data(), seed.size());
    if (!written) {
      const int error = errno;
      ::unlink(temporary.c_str());
      errno = error;
      keyFail("cannot write release key", temporary);
    }
  }
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
  const int error = errno;
  ::unlink(temporary.c_str());
  if (!linked && error != EEXIST) {
    errno = error;
    keyFail("cannot store release key", path);
  }
  platform::syncDirectory(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

}  // namespace

ReleaseSigningKey ReleaseSigningKey::loadOrCreate(const std::filesystem::path& path) {
  if (sodium_init() < 0) throw platform::StateError("SODIUM_INIT");
  Seed seed{};
  if (!keyReadSeed(path, seed)) {
    keyCreate(path);
    if (!keyReadSeed(path, seed)) keyFail("cannot open release key", path);
  }
  ReleaseSigningKey key;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  crypto_sign_seed_keypair(publicKey.data(), key.secret_.data(), seed.data());
  sodium_memzero(seed.data(), seed.size());
  const auto digest = platform::sha256(
      std::string_view(reinterpret_cast<const char*>(publicKey.data()), publicKey.size()));
  key.keyId_ = "release-" + platform::toHex(digest.data(), 12);
  key.publicKey_ = keyBase64(publicKey.data(), publicKey.size());
  return key;
}

ReleaseSigningKey::ReleaseSigningKey(ReleaseSigningKey&& other) noexcept
    : secret_(other.secret_), keyId_(std::move(other.keyId_)), publicKey_(std::move(other.publicKey_)) {
  sodium_memzero(other.secret_.data(), other.secret_.size());
}

ReleaseSigningKey::~ReleaseSigningKey() { sodium_memzero(secret_.data(), secret_.size()); }

std::string ReleaseSigningKey::sign(std::string_view message) const {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_.data());
  return keyBase64(signature.data(), signature.size());
}

}  // namespace tarvik::devcloud
