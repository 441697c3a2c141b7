#include "app/settings/views/terminal_section.hpp"

#include "app/views/tarvik_terminal_section.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>

namespace tarvik {

class TerminalSectionState final : public engine::State<TerminalSection> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.settings.terminal");
    const auto& p = widget().props;
    options_ = p.options ? *p.options : TerminalShellCatalog::host().options();
    scrollback_ = p.store.scrollbackLines();
    shell_ = p.store.shellId();
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const bool read = scrollback_.has_value() && shell_.has_value();
    std::vector<views::TarvikShellOption> shells;
    for (const TerminalShellPickerEntry& e : terminalShellPickerEntries(options_)) {
      shells.push_back({.enabled = e.enabled, .id = e.id, .label = e.label});
    }
    std::optional<std::string> selected;
    if (read && std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.id == *shell_; })) {
      selected = shell_;
    }
    const bool pending =
        read && (p.workspaceShellId ? *shell_ != *p.workspaceShellId : shellChanged_);
    std::optional<std::string> hint;
    if (pending && !busy_) hint = std::string(TerminalSection::kReopenNotice);
    std::optional<std::string> error = error_;
    if (!error && read &&
        std::none_of(options_.begin(), options_.end(), [&](const auto& o) { return o.available && o.id == *shell_; })) {
      error = std::string(TerminalSection::kShellMissing);
    }
    if (!error) error = p.profileError;
    return views::TarvikTerminalSection(
        {.scrollbackLines = static_cast<int>(scrollback_.value_or(TerminalSettingsStore::kDefaultScrollbackLines)),
         .onScrollbackChanged = [this](int lines) { save(lines, std::nullopt); },
         .shell = selected,
         .shells = std::move(shells),
         .onShellChanged = [this](const std::string& id) { save(std::nullopt, id); },
         .enabled = read && !busy_,
         .revision = revision_,
         .hint = std::move(hint),
         .error = std::move(error)});
  }

 private:
  void save(std::optional<std::int64_t> lines, std::optional<std::string> shell) {
    if (busy_ || !scrollback_ || !shell_) return;
    const std::int64_t oldLines = *scrollback_;
    const std::string oldShell = *shell_;
    setState([&] {
      busy_ = true;
      error_.reset();
      if (lines) scrollback_ = *lines;
      if (shell) shell_ = *shell;
    });
    tasks_->spawn(saveSteps(weak_.weak(), widget().props.store, lines, std::move(shell), oldLines, oldShell));
  }

  static awaitable<void> saveSteps(platform::WeakPtr<TerminalSectionState> alive, TerminalSettingsStore store,
                                   std::optional<std::int64_t> lines, std::optional<std::string> shell,
                                   std::int64_t oldLines, std::string oldShell) {
    auto fail = [&] {
      if (!alive || !alive->mounted()) return;
      alive->setState([&] {
        alive->scrollback_ = oldLines;
        alive->shell_ = oldShell;
        alive->error_ = std::string(TerminalSettingsStore::kScrollbackNotSaved);
        if (shell) ++alive->revision_;
        alive->busy_ = false;
      });
    };
    if (lines) {
      bool failed = false;
      try {
        co_await store.setScrollbackLines(*lines);
      } catch (const std::exception&) {
        failed = true;
      }
      if (failed) {
        fail();
        co_return;
      }
    }
    if (shell) {
      bool failed = false;
      try {
        co_await store.setShellId(*shell);
      } catch (const std::exception&) {
        failed = true;
      }
      if (failed) {
        fail();
        co_return;
      }
    }
    if (!alive || !alive->mounted()) co_return;
    alive->setState([&] {
      if (shell) alive->shellChanged_ = true;
      alive->busy_ = false;
    });
  }

  std::vector<TerminalShellOption> options_;
  std::optional<std::int64_t> scrollback_;
  std::optional<std::string> shell_;
  bool busy_ = false;
  std::optional<std::string> error_;
  bool shellChanged_ = false;
  int revision_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TerminalSectionState> weak_{this};
};

std::unique_ptr<engine::StateBase> TerminalSection::createState() const { return std::make_unique<TerminalSectionState>(); }

}  // namespace tarvik
