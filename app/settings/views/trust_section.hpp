#pragma once

#include "app/settings/trust_record.hpp"
#include "app/settings/trust_store.hpp"

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// "2026-03-07 09:05": the instant in local time, the year unpadded.
std::string formatTrustDate(WorkspaceTrustRecord::Instant at);

/// The "저장소 신뢰" section of the settings page: every stored trust decision, newest
/// first, with a button to withdraw trust at once or grant it again through the trust
/// dialog. It reloads whenever any trust decision is written anywhere in the program.
class WorkspaceTrustSection final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    WorkspaceTrustStore store;
  };
  explicit WorkspaceTrustSection(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
