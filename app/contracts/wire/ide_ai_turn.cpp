#include "app/contracts/wire/ide_ai_turn.hpp"

#include "platform/base/overloaded.hpp"
#include "platform/text/utf8.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarvik {

using nlohmann::ordered_json;
using platform::Overloaded;

namespace {

#if defined(__x86_64__)
/// How far the whole blocks of 64 ASCII bytes at `i` go, 32 bytes at a time.
__attribute__((target("avx2"))) std::size_t asciiBlocksFrom(const char* data, std::size_t size, std::size_t i) {
  while (size - i >= 64) {
    const auto any = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)));
    if (!_mm256_testz_si256(any, _mm256_set1_epi8(static_cast<char>(0x80)))) break;
    i += 64;
  }
  return i;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

/// The length of the run of ASCII bytes that `text` starts with.
std::size_t asciiPrefixLength(std::string_view text) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__x86_64__)
  // The loops below find the byte in the block these stop at.
  if (size >= 256 && hasAvx2()) i = asciiBlocksFrom(data, size, 0);
#endif
#if defined(__SSE2__)
  const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
  while (size - i >= 64) {
    const auto any = _mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    i += 64;
  }
  while (size - i >= 16) {
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(load(i)));
    if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found));
    i += 16;
  }
#else
  while (size - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
    i += 8;
  }
#endif
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

/// `platform::utf16Length`, with the ASCII run the text starts with (often all of it)
/// counted sixteen bytes at a time: a relayed turn counts a megabyte of text at either
/// end. Every ASCII byte is a whole character of one unit, so the count of the rest from
/// there is the general one's.
std::size_t utf16Length(std::string_view text) {
  const auto ascii = asciiPrefixLength(text);
  return ascii == text.size() ? ascii : ascii + platform::utf16Length(text.substr(ascii));
}

}  // namespace

std::string_view wireValueOf(IdeAiPurpose purpose) {
  return purpose == IdeAiPurpose::workspaceEdit ? "workspace_edit" : "agent";
}

namespace {

// The writers take the records over, so that a turn sent once moves its texts (which can
// be a megabyte) into the JSON instead of copying them; the public forms copy first.

ordered_json partJson(IdeAiPart&& part) {
  ordered_json out = ordered_json::object();
  std::visit(Overloaded{
                 [&](IdeAiTextPart& p) {
                   out["kind"] = "text";
                   out["text"] = std::move(p.text);
                 },
                 [&](IdeAiToolUsePart& p) {
                   out["kind"] = "tool_use";
                   out["toolUseId"] = std::move(p.toolUseId);
                   out["toolName"] = std::move(p.toolName);
                   out["inputJson"] = std::move(p.inputJson);
                 },
                 [&](IdeAiToolResultPart& p) {
                   out["kind"] = "tool_result";
                   out["toolUseId"] = std::move(p.toolUseId);
                   out["text"] = std::move(p.text);
                   out["isError"] = p.isError;
                 },
             },
             part);
  return out;
}

ordered_json messageJson(IdeAiMessage&& message) {
  ordered_json out = ordered_json::object();
  out["role"] = message.isAssistant ? "assistant" : "user";
  ordered_json list = ordered_json::array();
  for (auto& part : message.parts) list.push_back(partJson(std::move(part)));
  out["parts"] = std::move(list);
  return out;
}

ordered_json toolJson(IdeAiTool&& tool) {
  ordered_json out = ordered_json::object();
  out["name"] = std::move(tool.name);
  out["description"] = std::move(tool.description);
  out["inputSchemaJson"] = std::move(tool.inputSchemaJson);
  return out;
}

}  // namespace

ordered_json toJson(const IdeAiPart& part) { return partJson(IdeAiPart(part)); }

ordered_json IdeAiMessage::toJson() const { return messageJson(IdeAiMessage(*this)); }

ordered_json IdeAiTool::toJson() const { return toolJson(IdeAiTool(*this)); }

ordered_json IdeAiTurn::toJson() const& { return IdeAiTurn(*this).toJson(); }

ordered_json IdeAiTurn::toJson() && {
  ordered_json out = ordered_json::object();
  // Room for every member first: an object's members are a vector, which copies them
  // (and so the messages, which can be a megabyte) when it grows.
  out.get_ref<ordered_json::object_t&>().reserve(6);
  out["purpose"] = std::string(wireValueOf(purpose));
  out["system"] = std::move(system);
  ordered_json messageList = ordered_json::array();
  for (auto& message : messages) messageList.push_back(messageJson(std::move(message)));
  out["messages"] = std::move(messageList);
  ordered_json toolList = ordered_json::array();
  for (auto& tool : tools) toolList.push_back(toolJson(std::move(tool)));
  out["tools"] = std::move(toolList);
  out["maxOutputTokens"] = kMaxOutputTokens;
  return out;
}

namespace {

// `measure` summed over every text the turn carries.
template <class Measure>
std::size_t turnTextTotal(const IdeAiTurn& turn, Measure measure) {
  std::size_t total = measure(turn.system);
  for (const auto& tool : turn.tools) {
    total += measure(tool.name) + measure(tool.description) + measure(tool.inputSchemaJson);
  }
  for (const auto& message : turn.messages) {
    for (const auto& part : message.parts) {
      total += std::visit(Overloaded{
                              [&](const IdeAiTextPart& p) { return measure(p.text); },
                              [&](const IdeAiToolUsePart& p) {
                                return measure(p.toolUseId) + measure(p.toolName) + measure(p.inputJson);
                              },
                              [&](const IdeAiToolResultPart& p) { return measure(p.toolUseId) + measure(p.text); },
                          },
                          part);
    }
  }
  return total;
}

}  // namespace

bool IdeAiLimits::allows(const IdeAiTurn& turn) {
  if (turn.messages.size() > kMaxMessages) return false;
  if (turn.tools.size() > kMaxTools) return false;
  std::size_t parts = 0;
  for (const auto& message : turn.messages) {
    if (message.parts.size() > kMaxPartsPerMessage) return false;
    parts += message.parts.size();
  }
  if (parts > kMaxParts) return false;

  // A text's UTF-16 units never outnumber its UTF-8 bytes, so a turn within the limit in
  // bytes needs no count of units.
  if (turnTextTotal(turn, [](std::string_view text) { return text.size(); }) <= kMaxCharacters) return true;
  return turnTextTotal(turn, [](std::string_view text) { return utf16Length(text); }) <= kMaxCharacters;
}

}  // namespace tarvik
