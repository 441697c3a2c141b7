#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace tarvik::views {

/// The head of an account menu: an avatar with one letter, then the name over `detail`.
class TarvikAccountHeader final : public engine::StatelessWidget {
 public:
  static constexpr std::string_view kUnnamed = "내 계정";
  struct Props {
    engine::Key key{};
    std::string name{};
    std::string detail{};
    /// Of both lines.
    double lineHeight = 1.45;
  };
  explicit TarvikAccountHeader(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The avatar's letter: the first user-perceived character of the name without its
  /// surrounding blanks, so a composed syllable or an emoji sequence shows whole; the
  /// product's initial when nothing is left.
  static std::string avatarLetter(std::string_view name);
  /// The first line: the name as given, or "내 계정" when it is only blanks.
  static std::string shownName(std::string_view name);
  Props props;
};

/// One entry of an account menu: a left-aligned 36 px menu button, red when it ends
/// something (sign-out).
class TarvikAccountMenuItem final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label{};
    std::function<void()> onTap{};
    bool destructive = false;
  };
  explicit TarvikAccountMenuItem(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
