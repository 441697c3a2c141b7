#include "app/workspace/gzip.hpp"

#include "app/workspace/parallel_work.hpp"
#include "platform/base/errors.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tarvik {
namespace {

constexpr int kLevel = 6;
// An object below kParallelFrom gets the fastest level: a commit waits for it, and on
// source text it comes out about 1 % larger than at level 6 in under half the time.
constexpr int kSmallLevel = 1;
constexpr std::size_t kWindow = 32 * 1024;
constexpr std::size_t kSliceMin = 32 * 1024;
constexpr std::size_t kSlicesMax = 4;
// Below this a single pass at the fastest level is cheaper than handing slices to other
// threads, which a commit keeps busy with its flushes.
constexpr std::size_t kParallelFrom = kGzipSinglePassBelow;

struct Slice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string out;
  unsigned long crc = 0;
};

void deflateSlice(std::string_view all, Slice& slice, bool last, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  if (slice.begin > 0) {
    const std::size_t from = slice.begin > kWindow ? slice.begin - kWindow : 0;
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(all.data() + from), static_cast<uInt>(slice.begin - from));
  }
  const auto input = all.substr(slice.begin, slice.end - slice.begin);
  slice.out.resize(deflateBound(&z, static_cast<uLong>(input.size())) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(slice.out.data());
  z.avail_out = static_cast<uInt>(slice.out.size());
  const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0);
  slice.out.resize(slice.out.size() - z.avail_out);
  deflateEnd(&z);
  if (!ok) throw std::runtime_error("deflate failed");
  slice.crc = crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size()));
}

void putLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string gzipCompress(std::string_view bytes) {
  std::size_t count = 1;
  if (bytes.size() >= kParallelFrom) count = std::min(kSlicesMax, std::max<std::size_t>(1, bytes.size() / kSliceMin));
  std::vector<Slice> slices(count);
  for (std::size_t i = 0; i < count; ++i) {
    slices[i].begin = bytes.size() * i / count;
    slices[i].end = bytes.size() * (i + 1) / count;
  }
  const int level = count == 1 ? kSmallLevel : kLevel;
  // One slice is deflated right here: handing it to the pool would queue it behind the
  // flushes the same commit runs there.
  runInParallel(count, [&](std::size_t i) { deflateSlice(bytes, slices[i], i + 1 == count, level); });
  // Header as zlib writes it: no name, no time, the level's hint, Unix.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  if (level == 1) out[8] = '\x04';
  unsigned long crc = crc32(0L, Z_NULL, 0);
  std::size_t total = out.size() + 8;
  for (const auto& slice : slices) total += slice.out.size();
  out.reserve(total);
  for (const auto& slice : slices) {
    out += slice.out;
    crc = crc32_combine(crc, slice.crc, static_cast<z_off_t>(slice.end - slice.begin));
  }
  putLittleEndian(out, static_cast<std::uint32_t>(crc));
  putLittleEndian(out, static_cast<std::uint32_t>(bytes.size() & 0xffffffffu));
  return out;
}

std::string gzipDecompress(std::string_view bytes) {
  z_stream z{};
  if (inflateInit2(&z, 16 + 15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  char buffer[65536];
  while (status != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      const std::string message = z.msg ? z.msg : (status == Z_BUF_ERROR ? "truncated gzip data" : "invalid gzip data");
      inflateEnd(&z);
      throw platform::FormatError("gzip 이 아니다: " + message);
    }
    out.append(buffer, sizeof buffer - z.avail_out);
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw platform::FormatError("gzip 이 아니다: truncated gzip data");
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace tarvik
