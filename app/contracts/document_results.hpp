#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <ostream>
#include <string>
#include <variant>

namespace tarvik {

/// Why a file cannot be opened, in declaration order.
enum class DocumentReadRefusal { notFound, notAllowed, ioFailure, notText };

/// Why a save was refused, in declaration order. `tarvikDirectory`: the path lies under the
/// workspace's `.tarvik` folder.
enum class HumanWriteRefusal { outsideWorkspace, tarvikDirectory, invalidPath, ioFailure, changedOnDisk };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::DocumentReadRefusal> {
  static constexpr std::string_view type = "DocumentReadRefusal";
  static constexpr std::array<std::string_view, 4> values{"notFound", "notAllowed", "ioFailure", "notText"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::HumanWriteRefusal> {
  static constexpr std::string_view type = "HumanWriteRefusal";
  static constexpr std::array<std::string_view, 5> values{"outsideWorkspace", "tarvikDirectory", "invalidPath",
                                                          "ioFailure", "changedOnDisk"};
};

namespace tarvik {

/// A text file: its bytes decoded as UTF-8 and their plain content hash.
struct DocumentRead {
  std::string text{};
  std::string diskHash{};
  bool operator==(const DocumentRead&) const = default;
};

/// An image file, shown and not edited.
struct DocumentImageRead {
  std::string absolutePath{};
  bool operator==(const DocumentImageRead&) const = default;
};

/// The file cannot be opened.
struct DocumentReadFailed {
  DocumentReadRefusal refusal{};
  std::string message{};
  bool operator==(const DocumentReadFailed&) const = default;
};

/// What opening or reloading a file yields.
using DocumentReadResult = std::variant<DocumentRead, DocumentImageRead, DocumentReadFailed>;

/// The save is on disk; `diskHash` is the plain content hash of the bytes now there.
struct HumanWriteApplied {
  std::string diskHash{};
  bool operator==(const HumanWriteApplied&) const = default;
};

struct HumanWriteFailed {
  HumanWriteRefusal refusal{};
  std::string message{};
  bool operator==(const HumanWriteFailed&) const = default;
};

/// What saving yields.
using HumanWriteResult = std::variant<HumanWriteApplied, HumanWriteFailed>;

/// Printed forms: "DocumentRead(" diskHash ")", "DocumentImageRead(" path ")",
/// "DocumentReadFailed(" refusal ": " message ")", "HumanWriteApplied(" diskHash ")",
/// "HumanWriteFailed(" refusal ": " message ")". The text itself is never printed.
std::string toString(const DocumentReadResult& result);
std::string toString(const HumanWriteResult& result);

inline std::ostream& operator<<(std::ostream& out, const DocumentRead& r) { return out << toString(DocumentReadResult(r)); }
inline std::ostream& operator<<(std::ostream& out, const DocumentImageRead& r) { return out << toString(DocumentReadResult(r)); }
inline std::ostream& operator<<(std::ostream& out, const DocumentReadFailed& r) { return out << toString(DocumentReadResult(r)); }
inline std::ostream& operator<<(std::ostream& out, const HumanWriteApplied& r) { return out << toString(HumanWriteResult(r)); }
inline std::ostream& operator<<(std::ostream& out, const HumanWriteFailed& r) { return out << toString(HumanWriteResult(r)); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::DocumentRead> {
  std::size_t operator()(const tarvik::DocumentRead& r) const { return tarvik::platform::hashOf(r.text, r.diskHash); }
};
template <>
struct std::hash<tarvik::DocumentImageRead> {
  std::size_t operator()(const tarvik::DocumentImageRead& r) const { return tarvik::platform::hashOf(r.absolutePath); }
};
template <>
struct std::hash<tarvik::DocumentReadFailed> {
  std::size_t operator()(const tarvik::DocumentReadFailed& r) const {
    return tarvik::platform::hashOf(r.refusal, r.message);
  }
};
template <>
struct std::hash<tarvik::HumanWriteApplied> {
  std::size_t operator()(const tarvik::HumanWriteApplied& r) const { return tarvik::platform::hashOf(r.diskHash); }
};
template <>
struct std::hash<tarvik::HumanWriteFailed> {
  std::size_t operator()(const tarvik::HumanWriteFailed& r) const {
    return tarvik::platform::hashOf(r.refusal, r.message);
  }
};
