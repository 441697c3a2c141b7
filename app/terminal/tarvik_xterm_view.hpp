#pragma once

#include "engine/widgets/framework.hpp"

#include <string>
#include <vector>

namespace tarvik {

class TarvikXtermSession;

namespace engine {
class FocusNode;
struct TextStyle;
}  // namespace engine

/// Shows a terminal session in the product's colours and monospace font: the grid with
/// its scrollback (wheel), a blinking cursor, mouse selection copied with Ctrl+Shift+C and
/// pasting with Ctrl+Shift+V, keys and input-method commits written to the child. Each
/// build gives the session the theme of the current colour scheme. It fills the space it
/// is given and resizes the terminal to it.
///
/// Without a session (its child is still starting) the view shows `waiting` and takes the
/// keyboard all the same: what is typed or pasted meanwhile is kept, in order, and written
/// to the first session the view is given. Keys typed into a view that goes before any
/// session came are gone with it.
class TarvikXtermView final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// None while the terminal's child is still starting.
    TarvikXtermSession* session = nullptr;
    /// Shown while there is no session.
    engine::WidgetRef waiting{};
    double fontSize = 13;
    /// Owned by the caller; the view makes its own when none is given.
    engine::FocusNode* focusNode = nullptr;
    bool autofocus = false;
    /// Takes the keyboard when the view first shows, wherever it was (a terminal the user
    /// has just opened).
    bool takeFocus = false;
  };
  explicit TarvikXtermView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The terminal's text style at `fontSize`: D2Coding with its fallbacks, the Nerd Font
/// families among them only when installed.
engine::TextStyle tarvikXtermTextStyle(double fontSize);

/// The fallback families of terminal text, in order, before the installed check.
const std::vector<std::string>& tarvikXtermFallbackFamilies();

}  // namespace tarvik
