#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarvik {

/// The licence of one or more packages shipped inside the program.
struct TarvikLicenseEntry {
  std::vector<std::string> packages;
  std::vector<std::string> paragraphs;
  bool operator==(const TarvikLicenseEntry&) const = default;
};

/// Answers every licence entry, in the order they are shown.
using TarvikLicenseSource = std::function<awaitable<std::vector<TarvikLicenseEntry>>()>;

/// The modal list of open-source licences: a spinner while the source is read, a retry
/// when it fails, a note when it is empty, else one item per entry. Escape, the barrier and
/// "닫기" all run `onClose`.
class TarvikLicensesDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikLicenseSource source{};
    std::function<void()> onClose{};
  };
  explicit TarvikLicensesDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
