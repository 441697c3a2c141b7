#include "app/knowledge/views/knowledge_page.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/knowledge/documents/knowledge_document_view.hpp"
#include "app/knowledge/documents/knowledge_documents_artwork.hpp"
#include "app/knowledge/documents/knowledge_documents_pane.hpp"
#include "app/knowledge/documents/knowledge_publication_tools.hpp"
#include "app/knowledge/documents/knowledge_questions_pane.hpp"
#include "app/knowledge/knowledge_document_changes.hpp"
#include "app/knowledge/knowledge_open_question.hpp"
#include "app/knowledge/knowledge_rebuild_card.hpp"
#include "app/knowledge/knowledge_retriever.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/knowledge/knowledge_trace_layout.hpp"
#include "app/knowledge/knowledge_trace_motion.hpp"
#include "app/knowledge/views/knowledge_canvas.hpp"
#include "app/knowledge/views/knowledge_evidence_panel.hpp"
#include "app/knowledge/views/knowledge_map_motion.hpp"
#include "app/knowledge/views/knowledge_palette.hpp"
#include "app/knowledge/views/knowledge_section_map.hpp"
#include "app/knowledge/views/knowledge_toolbar.hpp"
#include "app/knowledge/views/knowledge_trace_view.hpp"
#include "app/knowledge/views/knowledge_view_key.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/graph/graph_controller.hpp"
#include "app/workspace/directory_watcher.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <vector>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr double kSidePanelWidth = 360;
constexpr int kMapTab = 0;
constexpr int kDocumentsTab = 1;
constexpr int kQuestionsTab = 2;
constexpr int kTraceTab = 3;

// The retriever's settings for questions asked on the page.
constexpr KnowledgeRetrieverSettings kPageSearch{
    .maxSeeds = 3, .seedRatio = 0.2, .maxNodes = 60, .maxEvidence = 6, .excerptLimit = 480};

WidgetRef rule(bool vertical) {
  return engine::ColoredBox({.color = KnowledgePalette::line,
                             .child = vertical ? engine::SizedBox({.width = 1}) : engine::SizedBox({.height = 1})});
}

WidgetRef emptyKnowledgePicture() {
  return knowledgeDocumentsPicture("assets/renewal/knowledge-empty.svg", 28, 28, knowledgeKey("knowledge.empty.image"));
}

class KnowledgePageState final : public engine::State<KnowledgePage> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "knowledge.page");
    controller_.setPhysicsEnabled(false);
    mapMotion_ = std::make_unique<KnowledgeMapMotion>(controller_, KnowledgeSectionMap::sizeLookup(measured_), tickers_);
    traceMotion_ = std::make_unique<KnowledgeTraceMotion>(tickers_);
    replaceChanges();
    load(false);
  }

  void didUpdateWidget(const KnowledgePage& old) override {
    if (old.props.directory == widget().props.directory) return;
    // The running load belongs to the old folder.
    ++loadGeneration_;
    replaceChanges();
    load(false);
  }

  void dispose() override {
    ++loadGeneration_;
    tasks_->cancelAll();
    changesListener_ = {};
    if (changes_) changes_->dispose();
    changes_.reset();
    mapMotion_->dispose();
    traceMotion_->dispose();
    controller_.dispose();
    transform_.dispose();
    question_.dispose();
    State::dispose();
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const bool shown = engine::TickerMode::of(context);
    const bool watching = shown && tab_ == kDocumentsTab;
    mapVisible_ = shown && tab_ == kMapTab;
    const bool traceVisible = shown && tab_ == kTraceTab && !loading_;
    const auto* media = engine::MediaQuery::maybeOf(context);
    const bool reduceMotion = (media && media->disableAnimations) || engine::ReducedMotion::enabled();
    mapMotion_->setReducedMotion(reduceMotion);
    traceMotion_->setReducedMotion(reduceMotion);
    const double uiScale = engine::MediaQuery::textScaleFactorOf(context) * kit::Theme::of(context).scaling();

    if (trace_ != layoutTrace_ || uiScale != layoutScale_) {
      layoutTrace_ = trace_;
      layoutScale_ = uiScale;
      layout_ = trace_ ? std::make_shared<const KnowledgeTraceLayout>(KnowledgeTraceLayout::of(*trace_, uiScale)) : nullptr;
    }
    if (changes_ && (changes_.get() != activeChanges_ || watching != activeWatching_)) {
      activeChanges_ = changes_.get();
      activeWatching_ = watching;
      changes_->setActive(watching);
    }
    handleRequest(p.request);
    if (traceVisible != lastTraceVisible_ || layout_ != lastLayout_) {
      lastTraceVisible_ = traceVisible;
      lastLayout_ = layout_;
      if (!traceVisible) {
        traceMotion_->finish();
      } else if (layout_ && layout_ != playedLayout_) {
        playedLayout_ = layout_;
        playTrace();
      }
    }
    if (mapVisible_ != lastMapVisible_) {
      lastMapVisible_ = mapVisible_;
      if (mapVisible_) {
        mapMotion_->reveal();
      } else {
        mapMotion_->settle();
      }
    }

    const std::string title = KnowledgePage::titleOf(p.projectName, p.directory);
    return KnowledgePublicationTools({.port = p.port,
                                      .documents = documents_,
                                      .projectName = title,
                                      .builder = [this, title](WidgetRef publish, WidgetRef notice) {
                                        return page(title, std::move(publish), std::move(notice));
                                      }});
  }

 private:
  using Weak = platform::WeakPtr<KnowledgePageState>;

  // --- operations -------------------------------------------------------------------

  void replaceChanges() {
    changesListener_ = {};
    if (changes_) changes_->dispose();
    changes_.reset();
    activeChanges_ = nullptr;
    const auto& directory = widget().props.directory;
    if (!directory) return;
    changes_ = std::make_shared<KnowledgeDocumentChanges>(*directory, context().binding().scheduler().clock(),
                                                          context().binding().loop().executor());
    changesListener_ = changes_->addListener([weak = weak_.weak()] {
      auto* self = weak.get();
      if (self && self->mounted()) self->setState();
    });
  }

  /// Reads the folder again. From `initState` and `didUpdateWidget` the start state is
  /// applied without asking for a rebuild (one follows anyway); the read itself begins
  /// after the current build.
  void load(bool rebuild = true) {
    const int generation = ++loadGeneration_;
    const auto& directory = widget().props.directory;
    const auto start = [&] {
      if (loadedPath_ != directory) {
        documents_ = std::make_shared<const std::vector<KnowledgeDocument>>();
        openQuestions_.clear();
        selectedDocument_.reset();
        highlight_.reset();
        graph_.reset();
        trace_.reset();
        dropSearches();
        controller_.setGraph({}, {});
      }
      loading_ = true;
      progress_.reset();
      error_.reset();
    };
    if (rebuild) {
      setState(start);
    } else {
      start();
    }
    tasks_->spawn(loadTask(weak_.weak(), generation, directory, changes_, open()));
  }

  void stop() {
    ++loadGeneration_;
    setState([&] {
      loading_ = false;
      progress_.reset();
    });
  }

  KnowledgePage::Open open() const {
    if (widget().props.open) return widget().props.open;
    return [](std::string directory, KnowledgeReadOptions options) {
      return KnowledgeRepository::open(std::move(directory), std::move(options));
    };
  }

  bool current(int generation) const { return mounted() && generation == loadGeneration_; }

  static awaitable<void> loadTask(Weak weak, int generation, std::optional<std::string> directory,
                                  std::shared_ptr<KnowledgeDocumentChanges> changes, KnowledgePage::Open open) {
    // Out of the build or the handler that asked for it.
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    {
      auto* self = weak.get();
      if (!self || !self->current(generation)) co_return;
    }
    KnowledgeRepositoryLoad result;
    std::exception_ptr failure;
    try {
      if (changes) co_await changes->checkSources();
      if (directory) {
        // Named, not a temporary in the awaited expression: the options hold callbacks.
        KnowledgeReadOptions options;
        options.isCurrent = [weak, generation] {
          auto* self = weak.get();
          return self && self->current(generation);
        };
        options.onProgress = [weak, generation](const KnowledgeReadProgress& progress) {
          auto* self = weak.get();
          if (!self || !self->current(generation)) return;
          self->setState([&] { self->progress_ = progress; });
        };
        auto reading = open(*directory, std::move(options));
        result = co_await std::move(reading);
      }
    } catch (const KnowledgeReadCancelled&) {
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    auto* self = weak.get();
    if (!self || !self->current(generation)) co_return;
    if (failure) {
      // Whatever failed, the read is over: say why and offer to try again.
      self->setState([&] {
        self->loading_ = false;
        self->progress_.reset();
        self->error_ = platform::errorText(failure);
      });
      co_return;
    }
    self->finish(std::move(result), directory);
  }

  void finish(KnowledgeRepositoryLoad result, const std::optional<std::string>& directory) {
    if (changes_) changes_->organized(result.documents);
    const bool hadNodes = !controller_.simulation().nodes().empty();
    const std::string label = KnowledgePage::folderLabel(directory);
    KnowledgeSectionMap::rebuild(controller_, label.empty() ? "프로젝트" : label);
    if (mapVisible_) {
      if (hadNodes) {
        mapMotion_->pulse();
      } else {
        mapMotion_->reveal();
      }
    }
    setState([&] {
      std::vector<KnowledgeQuestionEntry> questions;
      for (const auto& document : result.documents) {
        for (auto& question : KnowledgeOpenQuestion::parse(document.content)) {
          questions.push_back({.document = document, .question = std::move(question)});
        }
      }
      openQuestions_ = std::move(questions);
      documents_ = std::make_shared<const std::vector<KnowledgeDocument>>(std::move(result.documents));
      loadedPath_ = directory;
      graph_ = std::make_shared<const KnowledgeGraph>(std::move(result.graph));
      selectedDocument_.reset();
      if (tab_ != kTraceTab) tab_ = kMapTab;
      loading_ = false;
    });
  }

  struct SearchArguments {
    std::optional<std::string> text{};
    std::optional<KnowledgeTraversal> traversal{};
    std::optional<int> depth{};
  };

  /// A question on its way to the pool, and the ticket under which its trace may be shown.
  struct PendingSearch {
    std::uint64_t ticket = 0;
    std::shared_ptr<const KnowledgeGraph> graph{};
    std::string text{};
    KnowledgeTraversal traversal = KnowledgeTraversal::bfs;
    int depth = KnowledgeRetriever::kDefaultDepth;
    KnowledgePage::Search run{};
  };

  void search(SearchArguments arguments) {
    auto graph = graph_;
    std::string text(KnowledgeText::trim(arguments.text ? *arguments.text : (trace_ ? trace_->question : std::string())));
    if (!graph || text.empty()) return;
    const KnowledgeTraversal traversal =
        arguments.traversal.value_or(trace_ ? trace_->traversal : KnowledgeTraversal::bfs);
    const int depth = arguments.depth.value_or(trace_ ? trace_->depth : KnowledgeRetriever::kDefaultDepth);
    // A search of a large graph takes tens of milliseconds, so it runs on the pool, one at
    // a time; a question asked meanwhile replaces the one still waiting.
    pendingSearch_ = PendingSearch{.ticket = searches_.next(),
                                   .graph = std::move(graph),
                                   .text = std::move(text),
                                   .traversal = traversal,
                                   .depth = depth,
                                   .run = searchFunction()};
    if (searching_) return;
    searching_ = true;
    tasks_->spawn(searchTask(weak_.weak()));
  }

  /// Makes every trace asked for so far unwanted: the trace shown is about to be replaced
  /// by other means.
  void dropSearches() {
    searches_.invalidate();
    pendingSearch_.reset();
  }

  bool wanted(const PendingSearch& search) const {
    return searches_.isCurrent(search.ticket) && search.graph == graph_;
  }

  KnowledgePage::Search searchFunction() const {
    if (widget().props.search) return widget().props.search;
    return [](const KnowledgeGraph& graph, std::string_view question, int depth, KnowledgeTraversal traversal) {
      return std::make_shared<const KnowledgeTrace>(KnowledgeRetriever(kPageSearch).search(graph, question, depth, traversal));
    };
  }

  static awaitable<void> searchTask(Weak weak) {
    for (;;) {
      PendingSearch next;
      {
        auto* self = weak.get();
        if (!self || !self->mounted()) co_return;
        if (!self->pendingSearch_) {
          self->searching_ = false;
          co_return;
        }
        next = std::move(*self->pendingSearch_);
        self->pendingSearch_.reset();
        if (!self->wanted(next)) continue;
      }
      // Named, not a temporary in the awaited expression: its captures own strings.
      auto work = [graph = next.graph, text = std::move(next.text), depth = next.depth, traversal = next.traversal,
                   run = std::move(next.run)] { return run(*graph, text, depth, traversal); };
      std::shared_ptr<const KnowledgeTrace> trace;
      std::exception_ptr failure;
      try {
        auto running = platform::runOffLoop(std::move(work));
        trace = co_await std::move(running);
      } catch (...) {
        failure = std::current_exception();
      }
      auto* self = weak.get();
      if (!self || !self->mounted()) co_return;
      if (failure) {
        // The next question starts a new search; the failure is logged where the task ends.
        self->searching_ = false;
        self->pendingSearch_.reset();
        std::rethrow_exception(failure);
      }
      if (self->wanted(next)) self->showTrace(std::move(trace));
    }
  }

  void showTrace(std::shared_ptr<const KnowledgeTrace> trace) {
    setState([&] {
      trace_ = std::move(trace);
      tab_ = kTraceTab;
      selectedDocument_.reset();
      highlightedNode_.reset();
    });
  }

  void ask() { search({.text = question_.text()}); }

  void playTrace() {
    if (!layout_ || !trace_) return;
    traceMotion_->play(*layout_, static_cast<int>(trace_->evidence.size()), trace_->traversal);
  }

  const KnowledgeDocument* documentAt(const std::string& path) const {
    for (const auto& document : *documents_) {
      if (document.path == path) return &document;
    }
    return nullptr;
  }

  void openEvidence(const KnowledgeEvidence& evidence) {
    const KnowledgeDocument* document = documentAt(evidence.sourceFile);
    setState([&] {
      selectedDocument_ = document ? std::optional<KnowledgeDocument>(*document) : std::nullopt;
      const int start = evidence.line.value_or(1);
      highlight_ = KnowledgeLineRange{.start = start, .end = evidence.endLine.value_or(start)};
      highlightedNode_ = evidence.nodeId;
    });
  }

  void openNode(const KnowledgeTraceNode& node) {
    if (!trace_) return;
    if (const KnowledgeEvidence* evidence = trace_->evidenceFor(node.id)) {
      // The evidence may go with the trace while it is opened.
      const KnowledgeEvidence copy = *evidence;
      openEvidence(copy);
      return;
    }
    if (!node.sourceFile) return;
    const KnowledgeDocument* document = documentAt(*node.sourceFile);
    if (!document) return;
    setState([&] {
      selectedDocument_ = *document;
      highlight_.reset();
      if (node.line) highlight_ = KnowledgeLineRange{.start = *node.line, .end = *node.line};
    });
  }

  void openQuestion(const KnowledgeDocument& document) {
    setState([&] {
      selectedDocument_ = document;
      highlight_.reset();
    });
  }

  void showDocument(const KnowledgeDocument& document) {
    setState([&] {
      tab_ = kDocumentsTab;
      selectedDocument_ = document;
      highlight_.reset();
    });
  }

  void highlightNode(std::optional<std::string> id) {
    if (id == highlightedNode_) return;
    setState([&] { highlightedNode_ = std::move(id); });
  }

  /// A request with a serial not seen at the previous build is shown once, after the frame.
  void handleRequest(const std::optional<KnowledgeEvidenceRequest>& request) {
    const std::optional<std::int64_t> serial = request ? std::optional(request->serial) : std::nullopt;
    if (seenRequest_ && serial == lastSerial_) return;
    seenRequest_ = true;
    lastSerial_ = serial;
    if (!request || !request->trace) return;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak(), trace = request->trace] {
      auto* self = weak.get();
      if (!self || !self->mounted()) return;
      self->question_.setValue(engine::TextEditingValue{.text = trace->question, .selection = {}});
      // A question asked before the request came is overtaken by it.
      self->dropSearches();
      self->showTrace(trace);
    });
  }

  // --- views ------------------------------------------------------------------------

  std::vector<std::string> tabs() const {
    std::vector<std::string> labels{"지도", "문서", "열린 질문"};
    if (trace_) labels.emplace_back("검색 경로");
    return labels;
  }

  bool showQuestionBar() const {
    return widget().props.directory && !loading_ && !error_ && !documents_->empty();
  }

  WidgetRef page(const std::string& title, WidgetRef publish, WidgetRef notice) {
    WidgetList bands{header(title, std::move(publish)), rule(false)};
    if (showQuestionBar() && tab_ != kDocumentsTab && tab_ != kQuestionsTab) bands.push_back(questionBar());
    bands.push_back(engine::Expanded({.child = content()}));
    WidgetList layers{engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(bands)})};
    if (notice) {
      layers.push_back(engine::Positioned(
          {.left = 24,
           .top = 76,
           .right = 24,
           .bottom = 16,
           .child = engine::Align(
               {.alignment = engine::Alignment::topRight(),
                .child = engine::ConstrainedBox(
                    {.constraints = engine::BoxConstraints{.maxWidth = 420},
                     .child = engine::SingleChildScrollView({.child = std::move(notice)})})})}));
    }
    return engine::ColoredBox(
        {.key = knowledgeKey("knowledge.page"),
         .color = KnowledgePalette::background,
         .child = engine::Stack({.fit = engine::StackFit::expand, .children = std::move(layers)})});
  }

  WidgetRef header(const std::string& title, WidgetRef trailing) {
    return engine::ConstrainedBox(
        {.constraints = engine::BoxConstraints{.minHeight = 60},
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::symmetric(24, 10),
              .child = engine::Align(
                  {.alignment = engine::Alignment::centerLeft(),
                   .heightFactor = 1,
                   .child = KnowledgeToolbar({.key = knowledgeKey("knowledge.toolbar"),
                                              .title = title,
                                              .documents = *documents_,
                                              .tabs = tabs(),
                                              .selectedTab = tab_,
                                              .onTab = [this](int tab) { setState([&] { tab_ = tab; }); },
                                              .onDocument = [this](const KnowledgeDocument& d) { showDocument(d); },
                                              .organizing = loading_,
                                              .onReorganize =
                                                  [this] {
                                                    if (loading_) {
                                                      stop();
                                                    } else {
                                                      load();
                                                    }
                                                  },
                                              .trailing = std::move(trailing)})})})});
  }

  WidgetRef questionBar() {
    std::function<void()> askAction;
    if (graph_) askAction = [this] { ask(); };
    return engine::Padding(
        {.padding = engine::EdgeInsets::fromLTRB(24, 12, 24, 12),
         .child = engine::Row(
             {.crossAxisAlignment = engine::CrossAxisAlignment::center,
              .spacing = 8,
              .children = {engine::Expanded({.child = engine::DefaultTextEditingShortcuts({.child = kit::TextField(
                                                 {.key = knowledgeKey("knowledge.question"),
                                                  .controller = &question_,
                                                  .hintText = "지식에 질문하기 — 예: 결제가 실패하면 어떻게 돼?",
                                                  .onSubmitted = [this](const std::string&) { ask(); }})})}),
                           renewalButton("묻기", std::move(askAction),
                                         {.key = knowledgeKey("knowledge.ask"), .primary = true})}})});
  }

  WidgetRef content() {
    const auto& p = widget().props;
    if (loading_) return KnowledgeRebuildCard({.progress = progress_});
    if (error_) {
      return engine::Center(
          {.child = engine::Column(
               {.mainAxisSize = engine::MainAxisSize::min,
                .crossAxisAlignment = engine::CrossAxisAlignment::center,
                .spacing = 12,
                .children = {renewalText(*error_, {.color = RenewalTokens::secondaryText,
                                                   .key = knowledgeKey("knowledge.error"),
                                                   .maxLines = 4,
                                                   .textAlign = engine::TextAlign::center}),
                             renewalButton("다시 시도", [this] { load(); }, {.key = knowledgeKey("knowledge.retry")})}})});
    }
    if (!p.directory) {
      return engine::Center({.child = renewalButton("앱을 선택해 지식 보기", p.onChooseApp,
                                                    {.key = knowledgeKey("knowledge.chooseApp"), .primary = true})});
    }
    if (documents_->empty() && tab_ == kMapTab) return emptyKnowledge();
    switch (tab_) {
      case kDocumentsTab:
        return KnowledgeDocumentsPane({.documents = *documents_,
                                       .selected = selectedDocument_,
                                       .onSelect = [this](const KnowledgeDocument& d) { openQuestion(d); },
                                       .onClose = [this] { setState([&] { selectedDocument_.reset(); }); },
                                       .changes = changes_.get(),
                                       .onReorganize = [this] { load(); }});
      case kQuestionsTab:
        return KnowledgeQuestionsPane({.questions = openQuestions_,
                                       .onAnswer = [this](const KnowledgeQuestionEntry& entry) { answer(entry); }});
      case kTraceTab:
        return besidePanel(traceView());
      default:
        return besidePanel(map());
    }
  }

  void answer(const KnowledgeQuestionEntry& entry) {
    if (const auto& openSource = widget().props.onOpenSource) {
      openSource(entry.document.path, entry.question.line.value_or(1));
      return;
    }
    showDocument(entry.document);
  }

  WidgetRef besidePanel(WidgetRef main) {
    return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                        .children = {engine::Expanded({.child = std::move(main)}), rule(true),
                                     engine::SizedBox({.width = kSidePanelWidth, .child = sidePanel()})}});
  }

  WidgetRef map() {
    return KnowledgeSectionMapView({.key = knowledgeKey("knowledge.mapView"),
                                    .controller = &controller_,
                                    .motion = mapMotion_.get(),
                                    .transform = &transform_,
                                    .measuredSizes = &measured_,
                                    .dragging = dragging_,
                                    .onDragging = [this](bool on) { setState([&] { dragging_ = on; }); },
                                    .onTab = [this](int tab) { setState([&] { tab_ = tab; }); }});
  }

  WidgetRef traceView() {
    if (!trace_ || !layout_) return engine::SizedBox({});
    return KnowledgeTraceView({.key = knowledgeKey("knowledge.traceView"),
                               .trace = trace_.get(),
                               .layout = layout_.get(),
                               .motion = traceMotion_.get(),
                               .scale = layoutScale_,
                               .focus = highlightedNode_,
                               .onFocus = [this](std::optional<std::string> id) { highlightNode(std::move(id)); },
                               .onOpen = [this](const KnowledgeTraceNode& node) { openNode(node); }});
  }

  WidgetRef sidePanel() {
    if (selectedDocument_) {
      return KnowledgeDocumentView({.key = knowledgeKey("knowledge.document." + selectedDocument_->path),
                                    .document = *selectedDocument_,
                                    .onClose =
                                        [this] {
                                          setState([&] {
                                            selectedDocument_.reset();
                                            highlightedNode_.reset();
                                          });
                                        },
                                    .reading = false,
                                    .highlight = highlight_});
    }
    if (tab_ == kTraceTab && trace_) {
      return KnowledgeEvidencePanel(
          {.key = knowledgeKey("knowledge.evidencePanel"),
           .trace = trace_.get(),
           .graphify = graph_ ? graph_->graphify() : GraphifyStatus::absent,
           .graphifyVersion = graph_ ? graph_->graphifyVersion() : std::nullopt,
           .drawnNodes = layout_ ? static_cast<int>(layout_->slots.size()) : 0,
           .highlightedNode = highlightedNode_,
           .onHighlight = [this](std::optional<std::string> id) { highlightNode(std::move(id)); },
           .onOpen = [this](const KnowledgeEvidence& evidence) { openEvidence(evidence); },
           .canOpen = [this](const KnowledgeEvidence& evidence) { return documentAt(evidence.sourceFile) != nullptr; },
           .onTraversal = [this](KnowledgeTraversal traversal) { search({.traversal = traversal}); },
           .onDepth = [this](int depth) { search({.depth = depth}); },
           .onReplay = [this] { playTrace(); }});
    }
    return summary();
  }

  WidgetRef summary() {
    WidgetList items{renewalText("열린 질문 " + std::to_string(openQuestions_.size()),
                                 {.key = knowledgeKey("knowledge.summary.heading"),
                                  .maxLines = 1,
                                  .size = 16,
                                  .weight = engine::FontWeight::w700})};
    if (documents_->empty()) {
      items.push_back(renewalText("README.md 또는 docs 폴더의 문서를 추가하면 지식으로 연결됩니다.",
                                  {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = 13}));
    }
    WidgetList questions;
    for (std::size_t i = 0; i < openQuestions_.size(); ++i) {
      const KnowledgeQuestionEntry& entry = openQuestions_[i];
      questions.push_back(engine::Align(
          {.alignment = engine::Alignment::centerLeft(),
           .child = renewalButton(entry.question.text,
                                  [this, document = entry.document] { openQuestion(document); },
                                  {.height = 36,
                                   .key = knowledgeKey("knowledge.summary.question." + std::to_string(i)),
                                   .quiet = true})}));
    }
    items.push_back(engine::Expanded({.child = engine::ListView({.children = std::move(questions)})}));
    std::string footer = "문서 " + std::to_string(documents_->size()) + "개";
    if (graph_) footer += " · 그래프 노드 " + std::to_string(graph_->length());
    footer += " · 로컬 프로젝트";
    items.push_back(renewalText(footer, {.color = RenewalTokens::mutedText,
                                         .key = knowledgeKey("knowledge.summary.footer"),
                                         .maxLines = 1,
                                         .size = 12}));
    return engine::Padding({.padding = engine::EdgeInsets::all(20),
                            .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                     .spacing = 12,
                                                     .children = std::move(items)})});
  }

  WidgetRef emptyKnowledge() {
    return engine::Center(
        {.key = knowledgeKey("knowledge.empty"),
         .child = engine::SizedBox(
             {.width = 380,
              .child = engine::Column(
                  {.mainAxisSize = engine::MainAxisSize::min,
                   .crossAxisAlignment = engine::CrossAxisAlignment::center,
                   .spacing = 10,
                   .children = {emptyKnowledgePicture(),
                                renewalText("아직 정리된 지식이 없어요", {.maxLines = 1, .size = 16, .weight = engine::FontWeight::w700}),
                                renewalText("README.md 또는 docs 폴더에 문서를 추가해 주세요.",
                                            {.color = RenewalTokens::secondaryText,
                                             .maxLines = std::nullopt,
                                             .textAlign = engine::TextAlign::center}),
                                renewalButton("지식 정리 시작", [this] { load(); },
                                              {.height = 32, .key = knowledgeKey("knowledge.start"), .primary = true})}})})});
  }

  // --- state ------------------------------------------------------------------------

  std::shared_ptr<const std::vector<KnowledgeDocument>> documents_ =
      std::make_shared<const std::vector<KnowledgeDocument>>();
  std::optional<KnowledgeDocument> selectedDocument_;
  std::optional<KnowledgeLineRange> highlight_;
  std::shared_ptr<const KnowledgeGraph> graph_;
  std::shared_ptr<const KnowledgeTrace> trace_;
  std::optional<std::string> highlightedNode_;
  engine::TextEditingController question_;
  std::optional<std::string> error_;
  bool loading_ = true;
  std::optional<KnowledgeReadProgress> progress_;
  bool dragging_ = false;
  int tab_ = kMapTab;
  int loadGeneration_ = 0;
  std::optional<std::string> loadedPath_;
  std::shared_ptr<KnowledgeDocumentChanges> changes_;
  platform::Subscription changesListener_;
  std::vector<KnowledgeQuestionEntry> openQuestions_;
  platform::Generation searches_;
  std::optional<PendingSearch> pendingSearch_;
  bool searching_ = false;

  // What the last build derived, to act on changes only.
  bool mapVisible_ = false;
  bool lastMapVisible_ = false;
  bool lastTraceVisible_ = false;
  std::shared_ptr<const KnowledgeTraceLayout> layout_;
  std::shared_ptr<const KnowledgeTrace> layoutTrace_;
  double layoutScale_ = 1;
  std::shared_ptr<const KnowledgeTraceLayout> lastLayout_;
  std::shared_ptr<const KnowledgeTraceLayout> playedLayout_;
  const KnowledgeDocumentChanges* activeChanges_ = nullptr;
  bool activeWatching_ = false;
  bool seenRequest_ = false;
  std::optional<std::int64_t> lastSerial_;

  engine::StateTickerProvider tickers_{*this};
  GraphController controller_{seededGraphRandom(1)};
  std::map<std::string, engine::Size> measured_;
  std::unique_ptr<KnowledgeMapMotion> mapMotion_;
  std::unique_ptr<KnowledgeTraceMotion> traceMotion_;
  KnowledgeViewTransform transform_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<KnowledgePageState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> KnowledgePage::createState() const { return std::make_unique<KnowledgePageState>(); }

std::string KnowledgePage::folderLabel(const std::optional<std::string>& directory) {
  if (!directory) return {};
  std::string_view path = *directory;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string KnowledgePage::titleOf(const std::optional<std::string>& projectName,
                                   const std::optional<std::string>& directory) {
  if (projectName) return *projectName;
  std::string label = folderLabel(directory);
  return label.empty() ? "프로젝트" : label;
}

}  // namespace tarvik
