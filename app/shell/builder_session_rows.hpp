#pragma once

#include "app/builder/builder_session_store.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class DesktopSessionDatabase;

/// The builder sessions' rows kept in the desktop's local session database, which the
/// rows own and close.
class DesktopBuilderSessionRows final : public BuilderSessionRows {
 public:
  /// `database` must not be null.
  explicit DesktopBuilderSessionRows(std::unique_ptr<DesktopSessionDatabase> database);
  ~DesktopBuilderSessionRows() override;

  void writeSession(const nlohmann::ordered_json& row) override;
  void activate(const std::string& project, const std::string& sessionId) override;
  std::vector<nlohmann::ordered_json> readSessions() override;
  void close() override;

 private:
  std::unique_ptr<DesktopSessionDatabase> database_;
};

}  // namespace tarvik
