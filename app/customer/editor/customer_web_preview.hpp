#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik {

/// A customer's app page in the embedded browser, as a customer is shown it: the page the
/// builder makes for `url`, covered by a loading sign until it first reports a load (when
/// `showsLoading`), and, while the browser shows its failure view, by a notice that says in
/// the customer's words that the screen could not be opened and offers to load it again.
/// The page's load and recovery notifications still travel on to the views above.
class CustomerWebPreview final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Makes the browser's page for an address and a reload number.
    std::function<engine::WidgetRef(const std::string& url, int reload)> builder{};
    std::string url{};
    /// Any change loads the page again.
    int reload = 0;
    bool showsLoading = false;
  };
  explicit CustomerWebPreview(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;

  /// What a preview's badge says while the page could not be opened.
  static constexpr const char* kFailedStatus = "미리보기를 열지 못했어요";
  static constexpr const char* kLoadingKey = "customer.preview.loading";
  static constexpr const char* kFailureKey = "customer.preview.failure";
  static constexpr const char* kRetryKey = "customer.preview.retry";
};

}  // namespace tarvik
