#pragma once

#include "app/contracts/language_service_ports.hpp"
#include "engine/foundation/change_notifier.hpp"

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik {

/// The diagnostics of one file as last published. The list object is shared and never
/// changes: a new publication makes a new list, so holders can tell a republished file
/// (a different list object) from an unchanged one, and a diagnostic is identified by its
/// address in the list.
using DiagnosticList = std::shared_ptr<const std::vector<Diagnostic>>;

/// The application's store of what the language server reports: each file's diagnostics,
/// in the order the files first got some, and the server's status. Listeners hear every
/// change at once.
class TarvikDiagnosticsSink final : public DiagnosticsSink, public engine::ChangeNotifier {
 public:
  /// A non-empty list replaces the file's (the file keeps its place); an empty list
  /// removes the file.
  void publish(const std::string& fileUri, std::vector<Diagnostic> diagnostics) override;
  /// A status equal to the current one changes nothing.
  void serverStatus(const LanguageServerStatus& status) override;
  /// Removes every file; the status stays.
  void clear() override;

  /// The file's list, or a shared empty list.
  DiagnosticList diagnosticsOf(const std::string& fileUri) const;
  /// The files that have diagnostics, in order.
  std::vector<std::string> files() const;
  const LanguageServerStatus& status() const { return status_; }

 private:
  LanguageServerStatus status_ = LanguageServerStarting{};
  using Files = std::list<std::pair<std::string, DiagnosticList>>;
  Files files_;
  std::unordered_map<std::string, Files::iterator> index_;
};

}  // namespace tarvik
