#include "app/cloud/workspace/customer_notice.hpp"

#include "app/views/tarvik_alert.hpp"

namespace tarvik {

engine::WidgetRef CustomerNotice::build(engine::BuildContext&) const {
  return views::TarvikAlert({.title = props.title,
                             .message = props.text,
                             .tone = props.warning ? views::TarvikAlertTone::warning : views::TarvikAlertTone::info,
                             .action = props.action});
}

}  // namespace tarvik
