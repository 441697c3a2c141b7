#include "app/customer/apps/customer_knowledge_page.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/customer_apps_look.hpp"
#include "app/customer/apps/customer_knowledge_dialogs.hpp"
#include "app/customer/apps/customer_projects_icons.hpp"
#include "app/customer/apps/customer_publishing.hpp"
#include "app/views/tarvik_toast.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/toast_layer.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/services/clipboard.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kKnowledgeMuted{0xFF90959B};
constexpr engine::Color kKnowledgeLine{0xFF31353C};

engine::Key knowledgeKey(std::string name) { return engine::ValueKey(std::move(name)); }

struct KnowledgeBadgeLook {
  const char* label;
  engine::Color ink;
  engine::Color fill;
};

/// The label by the first rule that holds; the tone by another order, so an empty outdated
/// document reads "작성 전" in amber.
KnowledgeBadgeLook knowledgeBadgeLook(const CustomerKnowledgeDocument& d) {
  const char* label = d.empty() ? "작성 전" : d.outdated ? "갱신 필요" : d.internal() ? "게시 안 함" : "최신";
  if (d.outdated) return {label, engine::Color(0xFFE7A719), engine::Color(0xFF3A2B13)};
  if (d.empty() || d.internal()) return {label, engine::Color(0xFFB1B5BA), engine::Color(0xFF31353C)};
  return {label, engine::Color(0xFF14C37E), engine::Color(0xFF173327)};
}

WidgetRef knowledgeBadge(const CustomerKnowledgeDocument& d) {
  const KnowledgeBadgeLook look = knowledgeBadgeLook(d);
  return engine::Container(
      {.key = knowledgeKey("knowledge.badge." + d.id),
       .height = 24,
       .padding = engine::EdgeInsets::symmetric(8, 0),
       .decoration = engine::BoxDecoration{.color = look.fill, .borderRadius = engine::BorderRadius::circular(6)},
       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                             .crossAxisAlignment = engine::CrossAxisAlignment::center,
                             .spacing = 4,
                             .children = {engine::Container({.width = 6,
                                                             .height = 6,
                                                             .decoration = engine::BoxDecoration{
                                                                 .color = look.ink, .borderRadius = engine::BorderRadius::circular(3)}}),
                                          customerText(look.label, {.color = look.ink,
                                                                    .height = 1.3,
                                                                    .size = 12,
                                                                    .weight = engine::FontWeight::w500})}})});
}

class CustomerKnowledgePageState final : public engine::State<CustomerKnowledgePage> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.knowledge");
    load(false);
  }

  void didUpdateWidget(const CustomerKnowledgePage& old) override {
    if (old.props.projectId == widget().props.projectId && old.props.server == widget().props.server) return;
    knowledge_.reset();
    loadError_.reset();
    load(false);
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    return views::TarvikToastLayer(
        {.child = engine::KeyedSubtree(
             {.key = toastAnchor_,
              .child = engine::LayoutBuilder(
                  {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
                    return page(std::isfinite(c.maxWidth) ? c.maxWidth : 0.0, std::isfinite(c.maxHeight) ? c.maxHeight : 0.0);
                  }})})});
  }

 private:
  CustomerServerService* server() const { return widget().props.server; }
  bool canWrite() const { return knowledge_ && knowledge_->canWrite; }

  // --- loading ---

  /// `redraw` is false where a build follows anyway (first shown, given another app).
  void load(bool redraw) {
    const int g = ++generation_;
    loading_ = true;
    loadError_.reset();
    if (redraw) setState();
    if (!server()) return;
    tasks_->spawn(loadTask(weak_.weak(), server(), widget().props.projectId, g));
  }

  static awaitable<void> loadTask(platform::WeakPtr<CustomerKnowledgePageState> self, CustomerServerService* server,
                                  std::string projectId, int g) {
    std::optional<CustomerKnowledge> reply;
    std::exception_ptr failure;
    try {
      reply = co_await server->loadKnowledge(projectId);
      if (reply->projectId != projectId) throw platform::FormatError("Wrong project");
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    if (!self || !self->mounted() || self->generation_ != g) co_return;
    self->setState([&] {
      if (failure) {
        self->loadError_ = customerKnowledgeFailureMessage(failure);
      } else {
        self->knowledge_ = std::move(reply);
      }
      self->loading_ = false;
    });
  }

  // --- dialogs ---

  /// What a dialog works against: the load it was opened after.
  struct Basis {
    int generation = 0;
    CustomerKnowledge knowledge;
    CustomerServerService* server = nullptr;
  };

  static awaitable<void> saveTask(platform::WeakPtr<CustomerKnowledgePageState> self, Basis basis, std::string documentId,
                                  std::string summary, std::string content) {
    if (!self || self->generation_ != basis.generation) throw CustomerKnowledgeException("knowledge_project_changed");
    CustomerKnowledge reply =
        co_await basis.server->saveKnowledge(basis.knowledge.projectId, std::move(documentId), std::move(summary),
                                             std::move(content), basis.knowledge.version, basis.knowledge.sourceRevisionId);
    if (!self) throw CustomerKnowledgeException("knowledge_project_changed");
    self->accept(basis, std::move(reply));
  }

  static awaitable<void> publishTask(platform::WeakPtr<CustomerKnowledgePageState> self, Basis basis,
                                     std::vector<std::string> ids) {
    if (!self || self->generation_ != basis.generation) throw CustomerKnowledgeException("knowledge_project_changed");
    CustomerKnowledge reply =
        co_await basis.server->publishKnowledge(basis.knowledge.projectId, std::move(ids), basis.knowledge.version);
    if (!self) throw CustomerKnowledgeException("knowledge_project_changed");
    self->accept(basis, std::move(reply));
  }

  /// Shows a save's or publish's reply, unless a newer load began meanwhile.
  void accept(const Basis& basis, CustomerKnowledge reply) {
    if (!mounted() || generation_ != basis.generation) throw CustomerKnowledgeException("knowledge_project_changed");
    if (reply.projectId != basis.knowledge.projectId) throw platform::FormatError("Wrong project");
    setState([&] { knowledge_ = std::move(reply); });
  }

  std::optional<Basis> openDialog() {
    if (dialogOpen_ || !knowledge_) return std::nullopt;
    dialogOpen_ = true;
    return Basis{.generation = generation_, .knowledge = *knowledge_, .server = server()};
  }

  static awaitable<void> whenClosed(platform::WeakPtr<CustomerKnowledgePageState> self, awaitable<void> dialog) {
    co_await std::move(dialog);
    if (self && self->mounted()) self->setState([&] { self->dialogOpen_ = false; });
  }

  void openDocument(const CustomerKnowledgeDocument& document, bool review) {
    auto basis = openDialog();
    if (!basis) return;
    auto weak = weak_.weak();
    CustomerKnowledgeSave save = [weak, basis = *basis, id = document.id](std::string summary, std::string content) {
      return saveTask(weak, basis, id, std::move(summary), std::move(content));
    };
    tasks_->spawn(whenClosed(
        weak, showCustomerKnowledgeDocumentDialog(context(), document, review, basis->knowledge.canWrite, std::move(save))));
  }

  void openPublish() {
    if (!canWrite()) return;
    auto basis = openDialog();
    if (!basis) return;
    auto weak = weak_.weak();
    CustomerKnowledgePublish publish = [weak, basis = *basis](std::vector<std::string> ids) {
      return publishTask(weak, basis, std::move(ids));
    };
    tasks_->spawn(whenClosed(weak, showCustomerKnowledgePublishDialog(context(), basis->knowledge, std::move(publish))));
  }

  void reorganize() {
    if (!knowledge_ || knowledge_->documents.empty()) return;
    const auto& documents = knowledge_->documents;
    const auto outdated = std::find_if(documents.begin(), documents.end(), [](const auto& d) { return d.outdated; });
    openDocument(outdated != documents.end() ? *outdated : documents.front(), true);
  }

  // --- copying ---

  void copy(std::string address) {
    engine::Clipboard* clipboard = &context().binding().platformDispatcher().clipboard();
    tasks_->spawn(copyTask(weak_.weak(), clipboard, std::move(address), generation_));
  }

  static awaitable<void> copyTask(platform::WeakPtr<CustomerKnowledgePageState> self, engine::Clipboard* clipboard,
                                  std::string address, int g) {
    bool copied = false;
    try {
      co_await clipboard->setText(std::move(address));
      copied = true;
    } catch (const std::exception&) {
      copied = false;
    }
    if (!self || !self->mounted() || self->generation_ != g) co_return;
    engine::Element* anchor = self->toastAnchor_.currentContext();
    if (!anchor) co_return;
    kit::showToast(
        [copied](engine::BuildContext&, kit::ToastOverlay& overlay) -> WidgetRef {
          kit::ToastOverlay* shown = &overlay;
          if (copied) {
            return views::TarvikToast({.key = knowledgeKey("knowledge.toast"),
                                       .title = "주소를 복사했어요",
                                       .tone = views::TarvikAlertTone::success,
                                       .onClose = [shown] { shown->close(); }});
          }
          return views::TarvikToast({.key = knowledgeKey("knowledge.toast"),
                                     .title = "주소를 복사하지 못했어요",
                                     .message = std::string("클립보드 접근을 확인한 뒤 다시 시도해 주세요."),
                                     .tone = views::TarvikAlertTone::danger,
                                     .onClose = [shown] { shown->close(); }});
        },
        *anchor);
  }

  // --- layout ---

  std::function<void()> whenWritable(void (CustomerKnowledgePageState::*action)()) {
    if (!canWrite()) return {};
    return [weak = weak_.weak(), action] {
      if (weak && weak->mounted()) ((*weak).*action)();
    };
  }

  WidgetRef page(double width, double height) {
    const bool narrow = width < CustomerKnowledgePage::kNarrowBelow;
    const double side = narrow ? 24 : 36;
    WidgetList sections;
    sections.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::end,
         .spacing = 8,
         .children = {engine::Expanded({.child = PublicationHeading({.name = widget().props.projectName, .title = "지식"})}),
                      CustomerButton({.key = knowledgeKey("knowledge.reorganize"),
                                      .label = "다시 정리",
                                      .onPressed = whenWritable(&CustomerKnowledgePageState::reorganize),
                                      .height = 40}),
                      CustomerButton({.key = knowledgeKey("knowledge.publish"),
                                      .label = "게시",
                                      .onPressed = whenWritable(&CustomerKnowledgePageState::openPublish),
                                      .primary = true,
                                      .height = 40})}}));
    if (loadError_) {
      sections.push_back(CustomerNotice(
          {.key = knowledgeKey("knowledge.load-error"),
           .title = "문서를 불러오지 못했어요",
           .text = *loadError_,
           .warning = true,
           .action = CustomerButton({.key = knowledgeKey("knowledge.retry"),
                                     .label = "다시 시도",
                                     .onPressed = loading_ ? std::function<void()>() : [weak = weak_.weak()] {
                                       if (weak && weak->mounted()) weak->load(true);
                                     },
                                     .height = 40})}));
    }
    // Before any load succeeded a failure is all there is to show: the documents and the
    // public address are not known, not none.
    const bool unknown = !knowledge_ && loadError_ && !loading_;
    if (!unknown && narrow) {
      sections.push_back(documentsPanel(0));
      sections.push_back(sideColumn());
    } else if (!unknown) {
      sections.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                      .spacing = 16,
                                      .children = {engine::Expanded({.child = documentsPanel(std::max(0.0, height - 177))}),
                                                   engine::SizedBox({.width = 380, .child = sideColumn()})}}));
    }
    return engine::SingleChildScrollView(
        {.child = engine::Padding({.padding = engine::EdgeInsets::fromLTRB(side, 30, side, 30),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 20,
                                                            .children = std::move(sections)})})});
  }

  WidgetRef documentsPanel(double minimum) {
    const std::size_t count = knowledge_ ? knowledge_->documents.size() : 0;
    WidgetList rows{engine::Padding(
        {.padding = engine::EdgeInsets{.bottom = 8},
         .child = customerText("문서 " + std::to_string(count) + "편", {.size = 18, .weight = engine::FontWeight::w600})})};
    if (loading_) rows.push_back(kit::Progress({.label = std::string("문서를 불러오는 중")}));
    if (knowledge_) {
      for (const auto& document : knowledge_->documents) rows.push_back(documentRow(document));
    }
    return CustomerPanel({.key = knowledgeKey("knowledge.documents"),
                          .child = engine::ConstrainedBox(
                              {.constraints = engine::BoxConstraints{.minHeight = std::max(0.0, minimum - 44)},
                               .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                        .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                        .children = std::move(rows)})}),
                          .contentInset = engine::EdgeInsets::symmetric(24, 22),
                          .color = kAppsPanel,
                          .radius = 16});
  }

  WidgetRef documentRow(const CustomerKnowledgeDocument& document) {
    const bool noSummary = document.summary.empty();
    return engine::Semantics(
        {.properties = {.label = document.title, .button = true},
         .child = engine::GestureDetector(
             {.onTap = [weak = weak_.weak(), document] {
                if (weak && weak->mounted()) weak->openDocument(document, false);
              },
              .behavior = engine::HitTestBehavior::opaque,
              .child = engine::Container(
                  {.key = knowledgeKey("knowledge.document." + document.id),
                   .padding = engine::EdgeInsets::symmetric(0, 14),
                   .decoration = engine::BoxDecoration{.border = engine::Border{.top = engine::BorderSide{.color = kKnowledgeLine, .width = 1}}},
                   .child = engine::Row(
                       {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                        .spacing = 12,
                        .children = {CustomerProjectsIcon({.name = "document", .size = 18}),
                                     engine::Expanded({.child = engine::Column(
                                                           {.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                            .spacing = 2,
                                                            .children = {customerText(document.title, {.height = 1.4,
                                                                                                       .size = 15,
                                                                                                       .weight = engine::FontWeight::w600}),
                                                                         engine::Text({.text = noSummary ? "문서를 작성해 주세요" : document.summary,
                                                                                       .style = customerTextStyle({.color = kKnowledgeMuted, .size = 13}),
                                                                                       .overflow = engine::TextOverflow::ellipsis,
                                                                                       .maxLines = 1})}})}),
                                     knowledgeBadge(document)}})})})});
  }

  WidgetRef sideColumn() {
    WidgetList items;
    if (knowledge_) {
      const auto& documents = knowledge_->documents;
      const auto outdated = std::find_if(documents.begin(), documents.end(), [](const auto& d) { return d.outdated; });
      if (outdated != documents.end()) {
        items.push_back(CustomerNotice({.key = knowledgeKey("knowledge.outdated"),
                                        .title = outdated->title + "이 앱과 달라졌어요",
                                        .text = "앱이 변경됐어요. 문서의 내용을 확인하고 수정해 주세요.",
                                        .warning = true,
                                        .action = CustomerButton({.key = knowledgeKey("knowledge.outdated.reorganize"),
                                                                  .label = "다시 정리",
                                                                  .onPressed = whenWritable(&CustomerKnowledgePageState::reorganize),
                                                                  .height = 32})}));
      }
    }
    WidgetList lines{customerText("게시한 주소", {.size = 16, .weight = engine::FontWeight::w700})};
    if (knowledge_ && knowledge_->publicUrl) {
      const std::string address = *knowledge_->publicUrl;
      lines.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(), .child = kit::Tooltip(
          {.message = "주소 복사",
           .child = engine::GestureDetector(
               {.onTap = [weak = weak_.weak(), address] {
                  if (weak && weak->mounted()) weak->copy(address);
                },
                .behavior = engine::HitTestBehavior::opaque,
                .child = engine::Text({.key = knowledgeKey("knowledge.copy"),
                                       .text = publicationUrlLabel(address),
                                       .style = publicationTextStyle({.size = 13, .mono = true}),
                                       .overflow = engine::TextOverflow::ellipsis,
                                       .maxLines = 2})})})}));
    } else {
      lines.push_back(customerText("아직 게시하지 않았어요", {.size = 13}));
    }
    std::string published;
    int count = 0;
    if (knowledge_) {
      for (const auto& document : knowledge_->documents) {
        if (!document.published) continue;
        if (count++ > 0) published += " · ";
        published += document.title;
      }
    }
    lines.push_back(customerText(count > 0 ? published + " " + std::to_string(count) + "편 공개 중" : "공개 중인 문서가 없어요",
                                 {.color = kKnowledgeMuted, .size = 13}));
    items.push_back(CustomerPanel({.key = knowledgeKey("knowledge.public"),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .spacing = 8,
                                                            .children = std::move(lines)}),
                                   .contentInset = engine::EdgeInsets::symmetric(24, 22),
                                   .color = kAppsPanel,
                                   .radius = 16}));
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 16,
                           .children = std::move(items)});
  }

  std::optional<CustomerKnowledge> knowledge_;
  std::optional<std::string> loadError_;
  int generation_ = 0;
  bool loading_ = false;
  bool dialogOpen_ = false;
  engine::GlobalKey toastAnchor_{"knowledge-toast-anchor"};
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<CustomerKnowledgePageState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerKnowledgePage::createState() const {
  return std::make_unique<CustomerKnowledgePageState>();
}

CustomerWorkspacePages::Builder<CustomerKnowledgeArgs> customerKnowledgePage() {
  return [](engine::BuildContext&, const CustomerKnowledgeArgs& args) -> WidgetRef {
    return CustomerKnowledgePage({.projectId = args.projectId, .projectName = args.projectName, .server = args.server});
  };
}

}  // namespace tarvik
