#include "platform/zip/zip_writer.hpp"

#include "platform/zip/zip_source.hpp"

#include <zlib.h>

#include <stdexcept>

namespace tarvik::platform {

namespace {

void putZip16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void putZip32(std::string& out, std::uint64_t value) {
  putZip16(out, value & 0xFFFF);
  putZip16(out, (value >> 16) & 0xFFFF);
}
void putZip64(std::string& out, std::uint64_t value) {
  putZip32(out, value & 0xFFFFFFFF);
  putZip32(out, value >> 32);
}

std::string deflateRaw(std::string_view content) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

bool zipNameIsAscii(std::string_view name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

void ZipWriter::addFile(std::string_view name, std::string_view content, const FileOptions& options) {
  Central central;
  central.name = std::string(name);
  central.madeBy = options.mode != 0 ? (3 << 8) | 20 : 20;
  central.external = options.mode << 16;
  central.method = options.deflate ? 8 : 0;
  central.crc = static_cast<std::uint32_t>(
      ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  central.uncompressed = options.declaredSize.value_or(content.size());
  if (options.deflate) {
    const std::string packed = deflateRaw(content);
    add(std::move(central), packed, options);
  } else {
    add(std::move(central), content, options);
  }
}

void ZipWriter::addFolder(std::string_view name, std::uint32_t mode) {
  Central central;
  central.name = std::string(name);
  central.madeBy = (3 << 8) | 20;
  central.external = (mode << 16) | 0x10;
  central.crc = 0;
  add(std::move(central), {}, FileOptions{.deflate = false, .declaredSize = std::nullopt});
}

void ZipWriter::addSymlink(std::string_view name, std::string_view target) {
  addFile(name, target, FileOptions{.deflate = false, .mode = 0120777, .declaredSize = std::nullopt});
}

void ZipWriter::add(Central central, std::string_view data, const FileOptions& options) {
  central.compressed = data.size();
  central.offset = out_.size();
  central.zip64 = options.zip64;
  if (!zipNameIsAscii(central.name)) central.flags |= 0x800;
  if (options.dataDescriptor) central.flags |= 0x8;

  putZip32(out_, zip_signature::kLocalFile);
  putZip16(out_, options.zip64 ? 45 : 20);
  putZip16(out_, central.flags);
  putZip16(out_, central.method);
  putZip32(out_, 0);  // time and date
  std::string extra;
  if (options.dataDescriptor) {
    putZip32(out_, 0);
    putZip32(out_, 0);
    putZip32(out_, 0);
  } else if (options.zip64) {
    putZip32(out_, central.crc);
    putZip32(out_, 0xFFFFFFFF);
    putZip32(out_, 0xFFFFFFFF);
    putZip16(extra, 0x0001);
    putZip16(extra, 16);
    putZip64(extra, central.uncompressed);
    putZip64(extra, central.compressed);
  } else {
    putZip32(out_, central.crc);
    putZip32(out_, central.compressed);
    putZip32(out_, central.uncompressed);
  }
  putZip16(out_, central.name.size());
  putZip16(out_, extra.size());
  out_ += central.name;
  out_ += extra;
  out_.append(data);
  if (options.dataDescriptor) {
    if (options.descriptorSignature) putZip32(out_, zip_signature::kDataDescriptor);
    putZip32(out_, central.crc);
    if (options.zip64) {
      putZip64(out_, central.compressed);
      putZip64(out_, central.uncompressed);
    } else {
      putZip32(out_, central.compressed);
      putZip32(out_, central.uncompressed);
    }
  }
  central_.push_back(std::move(central));
}

std::string ZipWriter::finish(bool forceZip64End) {
  const std::uint64_t directoryOffset = out_.size();
  for (const auto& c : central_) {
    const bool bigOffset = c.offset >= 0xFFFFFFFF;
    std::string extra;
    if (c.zip64 || bigOffset) {
      putZip16(extra, 0x0001);
      putZip16(extra, (c.zip64 ? 16 : 0) + (bigOffset ? 8 : 0));
      if (c.zip64) {
        putZip64(extra, c.uncompressed);
        putZip64(extra, c.compressed);
      }
      if (bigOffset) putZip64(extra, c.offset);
    }
    putZip32(out_, zip_signature::kCentralFile);
    putZip16(out_, c.madeBy);
    putZip16(out_, c.zip64 ? 45 : 20);
    putZip16(out_, c.flags);
    putZip16(out_, c.method);
    putZip32(out_, 0);
    putZip32(out_, c.crc);
    putZip32(out_, c.zip64 ? 0xFFFFFFFF : c.compressed);
    putZip32(out_, c.zip64 ? 0xFFFFFFFF : c.uncompressed);
    putZip16(out_, c.name.size());
    putZip16(out_, extra.size());
    putZip16(out_, 0);  // comment
    putZip16(out_, 0);  // disk
    putZip16(out_, 0);  // internal attributes
    putZip32(out_, c.external);
    putZip32(out_, bigOffset ? 0xFFFFFFFF : c.offset);
    out_ += c.name;
    out_ += extra;
  }
  const std::uint64_t directorySize = out_.size() - directoryOffset;
  const std::uint64_t count = central_.size();
  // As common writers do, exactly 65,535 entries still fit the classic record.
  const bool zip64 = forceZip64End || count > 0xFFFF || directoryOffset >= 0xFFFFFFFF;
  if (zip64) {
    const std::uint64_t recordOffset = out_.size();
    putZip32(out_, zip_signature::kZip64EndOfCentralDirectory);
    putZip64(out_, 44);
    putZip16(out_, 45);
    putZip16(out_, 45);
    putZip32(out_, 0);
    putZip32(out_, 0);
    putZip64(out_, count);
    putZip64(out_, count);
    putZip64(out_, directorySize);
    putZip64(out_, directoryOffset);
    putZip32(out_, zip_signature::kZip64Locator);
    putZip32(out_, 0);
    putZip64(out_, recordOffset);
    putZip32(out_, 1);
  }
  putZip32(out_, zip_signature::kEndOfCentralDirectory);
  putZip16(out_, 0);
  putZip16(out_, 0);
  putZip16(out_, zip64 ? 0xFFFF : count);
  putZip16(out_, zip64 ? 0xFFFF : count);
  putZip32(out_, zip64 ? 0xFFFFFFFF : directorySize);
  putZip32(out_, zip64 ? 0xFFFFFFFF : directoryOffset);
  putZip16(out_, 0);
  central_.clear();
  return std::move(out_);
}

}  // namespace tarvik::platform
