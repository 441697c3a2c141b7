#include "app/shell/builder_session_rows.hpp"

#include "app/shell/desktop_session_database.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

DesktopBuilderSessionRows::DesktopBuilderSessionRows(std::unique_ptr<DesktopSessionDatabase> database)
    : database_(std::move(database)) {
  if (!database_) throw platform::ArgumentError("database", "must not be null");
}

DesktopBuilderSessionRows::~DesktopBuilderSessionRows() = default;

void DesktopBuilderSessionRows::writeSession(const nlohmann::ordered_json& row) { database_->writeSession(row); }

void DesktopBuilderSessionRows::activate(const std::string& project, const std::string& sessionId) {
  database_->activate(project, sessionId);
}

std::vector<nlohmann::ordered_json> DesktopBuilderSessionRows::readSessions() { return database_->readSessions(); }

void DesktopBuilderSessionRows::close() { database_->close(); }

}  // namespace tarvik
