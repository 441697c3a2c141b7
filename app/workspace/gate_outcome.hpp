#pragma once

#include "app/contracts/file_edit_result.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarvik {

/// The refusal a gate step answered (a rejection or a conflict) as the operation's result,
/// or nothing when the step produced its value (the variant's first alternative).
template <class... Ts>
std::optional<FileEditResult> refusalOf(const std::variant<Ts...>& outcome) {
  if (outcome.index() == 0) return std::nullopt;
  return std::visit(
      [](const auto& held) -> std::optional<FileEditResult> {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, FileEditRejected> || std::is_same_v<Held, FileEditConflict>) {
          return FileEditResult(held);
        } else {
          return std::nullopt;
        }
      },
      outcome);
}

}  // namespace tarvik

/// Inside a coroutine answering `FileEditResult`: evaluates `expr` (a variant whose first
/// alternative is the value and whose others are refusals), returns the refusal if there is
/// one, and otherwise declares `name` holding the value.
#define TARVIK_GATE_TRY(name, expr)                                                      \
  auto name##Outcome_ = (expr);                                                          \
  if (auto name##Refusal_ = ::tarvik::refusalOf(name##Outcome_)) co_return std::move(*name##Refusal_); \
  auto name = std::get<0>(std::move(name##Outcome_))
