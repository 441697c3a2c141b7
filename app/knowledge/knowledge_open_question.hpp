#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// How far an open question of a knowledge document is; the order sets the badge tone.
enum class KnowledgeQuestionStatus { blocked, needsAnswer, suggested };

/// An open question of a knowledge document: an unticked task item, or a row of a table
/// with a "질문" column that is not marked resolved.
struct KnowledgeOpenQuestion {
  /// Trimmed plain text, never empty.
  std::string text{};
  /// The row's "ID" cell (tables only).
  std::optional<std::string> id{};
  /// The row's "관련" cell, else its "관련 문서" cell (tables only).
  std::optional<std::string> related{};
  /// None when the status cell held a text not known here.
  std::optional<KnowledgeQuestionStatus> status{};
  /// That unknown status text; none whenever `status` is set.
  std::optional<std::string> statusText{};
  /// 1-based line of the question when exactly one line outside code fences holds it.
  std::optional<int> line{};

  bool operator==(const KnowledgeOpenQuestion&) const = default;

  /// "차단", "답 필요", "제안 있음"; else the status text, else "열림".
  std::string statusLabel() const;

  /// The questions in document order. Never fails.
  static std::vector<KnowledgeOpenQuestion> parse(std::string_view markdown);
};

/// The rule count of a document's first top-level table with a "규칙" column and body
/// rows: how many are enforced ("강제" of "서버 검증", "코드" or "DB 제약") and how many
/// still need confirmation ("확신도" of "확인필요", spaces ignored).
struct KnowledgeRuleSummary {
  int rules = 0;
  int enforced = 0;
  int needsConfirmation = 0;

  bool operator==(const KnowledgeRuleSummary&) const = default;

  static std::optional<KnowledgeRuleSummary> parse(std::string_view markdown);
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::KnowledgeQuestionStatus> {
  static constexpr std::string_view type = "KnowledgeQuestionStatus";
  static constexpr std::array<std::string_view, 3> values{"blocked", "needsAnswer", "suggested"};
};
