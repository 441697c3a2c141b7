#pragma once

#include "app/editor/editor_stack_page.hpp"
#include "app/editor/web/monaco_history.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace tarvik {

class CodeLineEditingController;
class TarvikMonacoSurfaceEditSnapshot;
class TarvikMonacoHost;
class TarvikMonacoInteractionController;
struct TarvikEditorSelectionSnapshot;
namespace platform {
class Clock;
}
namespace monaco_surface_detail {
struct Mirror;
struct NativeTransaction;
struct Shared;
}  // namespace monaco_surface_detail

/// One document offered to a web surface: the stack page's ready file tab.
using TarvikMonacoDocument = WebEditorDocument;

struct TarvikMonacoSurfaceInputs {
  /// The group's ready file tabs, in tab order.
  std::vector<TarvikMonacoDocument> documents{};
  std::optional<std::string> activePath{};
  std::function<void(const std::string& pathKey)> onSave{};
  std::function<void()> onFocused{};
  std::map<std::string, EditorGutterMarks> diagnostics{};
  TarvikMonacoHistoryHandoff* historyHandoff = nullptr;
  /// The editor group's id.
  int scope = 0;
  TarvikMonacoInteractionController* interactionController = nullptr;
  /// Whether the view has a focus node; focus requests need it to hold the toolkit focus.
  bool hasFocusNode = false;
};

/// The working part of a web editor surface: one page model per offered document, kept
/// equal to the document's shared text in both directions. Typing is pulled into the
/// shared controller 150 ms after the page falls quiet (and at once on save, flush,
/// navigation, history export and close); shared changes are pushed into the page as one
/// minimal edit guarded by the model's version and text. Every page operation runs on one
/// serial queue. Loop thread only.
class TarvikMonacoSurfaceCore final : public TarvikMonacoHistoryHolder {
 public:
  static constexpr std::chrono::milliseconds kPullDelay{150};

  TarvikMonacoSurfaceCore(boost::asio::any_io_executor executor, platform::Clock& clock,
                          TarvikMonacoSurfaceInputs inputs);
  ~TarvikMonacoSurfaceCore() override;
  TarvikMonacoSurfaceCore(const TarvikMonacoSurfaceCore&) = delete;
  TarvikMonacoSurfaceCore& operator=(const TarvikMonacoSurfaceCore&) = delete;

  /// New inputs of the view.
  void setInputs(TarvikMonacoSurfaceInputs inputs);
  const TarvikMonacoSurfaceInputs& inputs() const { return inputs_; }

  /// The page reported readiness: installs the bridge, the save action and the page's
  /// listeners, and synchronises. `host` must outlive the surface.
  void pageReady(TarvikMonacoHost& host);
  /// The page could not boot; readiness fails with `error`.
  void bootFailed(std::exception_ptr error);

  /// True once the first synchronisation after readiness finished, false when the
  /// surface went first; the boot error otherwise.
  awaitable<bool> ready();

  awaitable<void> flushPendingInput(std::string pathKey);
  awaitable<std::optional<TarvikMonacoSurfaceEditSnapshot>> captureDocument(std::string pathKey);
  awaitable<std::optional<TarvikEditorSelectionSnapshot>> captureSelection(std::string pathKey);
  /// True when the model is shown with the caret at the 1-based line and column.
  awaitable<bool> navigate(std::string pathKey, int line, int column, std::function<bool()> current = {});
  /// The page's host once ready and the queue drained; none when gone first.
  awaitable<TarvikMonacoHost*> whenReady();
  awaitable<std::optional<TarvikMonacoHistory>> exportHistory(std::string pathKey) override;

  /// The view's focus wrapper gained the toolkit focus.
  void toolkitFocusGained();
  /// Whether the toolkit's primary focus is the view's node or inside it.
  std::function<bool()> holdsToolkitFocus{};
  /// Whether a window position lies in the view's box.
  std::function<bool(double x, double y)> containsPoint{};
  /// A pointer went down somewhere in the window: outside every live surface, the first
  /// live surface with a page gives up the page's keyboard focus.
  static void pointerDownAnywhere(double x, double y);
  /// Whether this is the oldest live surface: the one whose pointer route acts for all.
  bool isFirstLive() const;

  /// The page model's URI of an offered path key, for tests and the view.
  std::optional<std::string> uriOf(const std::string& pathKey) const;
  std::optional<std::string> shownPath() const { return shownPath_; }

 private:
  friend class TarvikMonacoSurfaceEditSnapshot;
  using Mirror = monaco_surface_detail::Mirror;
  using MirrorRef = std::shared_ptr<Mirror>;

  template <class F>
  std::invoke_result_t<F> enqueue(F task);
  template <class F>
  static std::invoke_result_t<F> runQueued(std::shared_ptr<monaco_surface_detail::Shared> shared, F task);
  void spawnQueued(std::function<awaitable<void>()> task);

  bool mounted() const { return !disposed_; }
  bool owns(const Mirror& mirror) const;
  bool isShown(const std::string& pathKey) const;

  awaitable<void> readiness();
  awaitable<void> sync();
  awaitable<void> disposeMirror(MirrorRef mirror, bool closeModel);
  awaitable<void> openMirror(TarvikMonacoDocument document);
  awaitable<void> pull(MirrorRef mirror);
  awaitable<void> applyText(MirrorRef mirror, std::string requested);
  awaitable<void> reveal(std::string pathKey, std::function<bool()> current);
  awaitable<void> focusShown(std::string pathKey, bool userInitiated, std::function<bool()> current);
  awaitable<void> applyMarkers();
  awaitable<void> saveShown();
  awaitable<void> installBridge();
  /// A failed installation is logged and does not stop the caller.
  awaitable<void> installBridgeOrLog();
  awaitable<std::string> evaluate(std::string expression);

  void onControllerChanged(const MirrorRef& mirror);
  void onPageContent(const std::optional<std::string>& uri);
  void onPageReload();
  void startDebounce(const MirrorRef& mirror);
  void forgetMirror(Mirror& mirror);

  awaitable<std::optional<std::int64_t>> commitTransaction(MirrorRef mirror,
                                                           std::shared_ptr<monaco_surface_detail::NativeTransaction> tx,
                                                           std::int64_t version, std::function<bool()> current);
  awaitable<void> recoverOutcome(MirrorRef mirror, std::shared_ptr<monaco_surface_detail::NativeTransaction> tx);
  awaitable<void> compensateTransaction(MirrorRef mirror,
                                        std::shared_ptr<monaco_surface_detail::NativeTransaction> tx);
  void releaseTransaction(const MirrorRef& mirror, const std::shared_ptr<monaco_surface_detail::NativeTransaction>& tx);

  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  TarvikMonacoSurfaceInputs inputs_;
  TarvikMonacoHost* host_ = nullptr;
  std::map<std::string, MirrorRef> mirrors_;
  std::optional<std::string> shownPath_;
  std::uint64_t generation_ = 0;
  bool disposed_ = false;
  std::shared_ptr<monaco_surface_detail::Shared> shared_;
  platform::Subscription contentSubscription_;
  platform::Subscription focusSubscription_;
  platform::Subscription reloadSubscription_;
  platform::WeakPtrFactory<TarvikMonacoSurfaceCore> weak_{this};
};

}  // namespace tarvik
