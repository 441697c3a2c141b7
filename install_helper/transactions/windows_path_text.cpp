#include "install_helper/transactions/windows_path_text.hpp"

#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <cstdint>
#include <optional>

namespace ferrow::transactions {
namespace {

constexpr std::string_view kComponentForbidden{"\\/:*?\"<>|\0", 10};

// One code point from the front of `text`, or none when the sequence is not well formed.
std::optional<char32_t> decodeUtf8Point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int extra = 0;
  char32_t point = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at <= static_cast<std::size_t>(extra)) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
  at += extra + 1;
  return point;
}

}  // namespace

bool isSingleWindowsComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(kComponentForbidden) != std::string_view::npos) return false;
  return name.back() != '.' && name.back() != ' ';
}

void requireSingleWindowsComponent(std::string_view name) {
  if (!isSingleWindowsComponent(name)) {
    throwJournal(WindowsTransactionJournalErrorKind::invalidData,
                 "alternateDataStreamRejected: expected one Windows path component");
  }
}

std::u16string utf8ToWide(std::string_view text) {
  if (text.empty()) throwJournal(WindowsTransactionJournalErrorKind::invalidData, "invalid journal UTF-8");
  std::u16string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<char32_t> point = decodeUtf8Point(text, at);
    if (!point) throwJournal(WindowsTransactionJournalErrorKind::invalidData, "invalid journal UTF-8");
    if (*point >= 0x10000) {
      const char32_t v = *point - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(*point));
    }
  }
  return out;
}

std::string wideToUtf8(std::u16string_view text) {
  if (text.empty()) throwJournal(WindowsTransactionJournalErrorKind::invalidData, "invalid Windows Unicode path");
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t point = text[i];
    if (point >= 0xD800 && point <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        throwJournal(WindowsTransactionJournalErrorKind::invalidData, "invalid Windows Unicode path");
      }
      point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (point >= 0xDC00 && point <= 0xDFFF) {
      throwJournal(WindowsTransactionJournalErrorKind::invalidData, "invalid Windows Unicode path");
    }
    if (point < 0x80) {
      out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (point >> 6)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (point >> 12)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (point >> 18)));
      out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
  }
  return out;
}

}  // namespace ferrow::transactions
