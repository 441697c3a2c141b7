#include "app/agent_team/agent_resource_visibility.hpp"

#include "engine/embedding/plugin_registrar.hpp"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

namespace tarvik {

std::optional<bool> ResourceWindowVisibility::visibilityAfter(std::uint8_t windowEvent) {
  switch (windowEvent) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      return false;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return true;
    default:
      return std::nullopt;
  }
}

ResourceWindowVisibility::ResourceWindowVisibility(engine::PluginView& view) : ValueNotifier<bool>(true) {
  hook_ = view.addRawEventHook([this](const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
      if (const auto visible = visibilityAfter(event.window.event)) setValue(*visible);
    }
    return false;
  });
}

}  // namespace tarvik
