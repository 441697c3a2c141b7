#include "app/editor/web/monaco_interaction_controller.hpp"

#include "app/editor/web/monaco_surface_core.hpp"
#include "app/editor/web/monaco_surface_edit_snapshot.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

awaitable<void> TarvikMonacoInteractionController::flushPendingInput(std::string pathKey) {
  if (!surface_) co_return;
  co_await surface_->flushPendingInput(std::move(pathKey));
}

}  // namespace tarvik
