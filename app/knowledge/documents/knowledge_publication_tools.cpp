#include "app/knowledge/documents/knowledge_publication_tools.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/components/theme/selectable_text.hpp"
#include "app/knowledge/documents/knowledge_documents_artwork.hpp"
#include "app/knowledge/knowledge_publication_controller.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_toast.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/post.hpp>

#include <set>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;
using Controller = KnowledgePublicationController;
using Notice = KnowledgePublicationNotice;

constexpr engine::Color kLightText{0xFFF4F5F6};
constexpr engine::Color kAmber{0xFFE7A719};
constexpr engine::Color kErrorText{0xFFFD9286};

engine::Key key(std::string name) { return engine::ValueKey(std::move(name)); }

WidgetRef text(std::string value, engine::Color color = kLightText, double size = 14,
               engine::FontWeight weight = engine::FontWeight::w400, engine::Key textKey = {}) {
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikPretendard);
  style.color = color;
  style.fontSize = size;
  style.fontWeight = weight;
  style.letterSpacing = -0.01 * size;
  style.height = 1.45;
  return engine::Text({.key = std::move(textKey), .text = std::move(value), .style = style});
}

WidgetRef asset(std::string_view name, double size) {
  return knowledgeDocumentsPicture("assets/renewal/knowledge/publish-" + std::string(name) + ".svg", size, size);
}

/// The public address without its scheme, or empty text without one.
std::string addressText(const Controller& controller) {
  const auto& state = controller.state();
  if (!state || !state->publicUrl) return {};
  const std::string& url = *state->publicUrl;
  for (const std::string_view scheme : {"https://", "http://"}) {
    if (url.starts_with(scheme)) return url.substr(scheme.size());
  }
  return url;
}

struct NoticeText {
  std::string title;
  std::string message;
  views::TarvikAlertTone tone;
  /// Empty: no retry action.
  std::string retry;
};

NoticeText noticeText(Notice notice, const Controller& controller) {
  const auto& state = controller.state();
  switch (notice) {
    case Notice::published: {
      std::size_t documents = 0;
      std::int64_t redactions = 0;
      if (state && state->published) {
        documents = state->published->documents.size();
        redactions = state->published->redactions;
      }
      return {"문서 묶음을 게시했어요",
              addressText(controller) + " · " + std::to_string(documents) + "편 · 가림 " + std::to_string(redactions) + "건",
              views::TarvikAlertTone::success, ""};
    }
    case Notice::revoked:
      return {"문서 묶음을 비공개로 전환했어요", "기존 공개 주소에서는 문서를 볼 수 없어요.", views::TarvikAlertTone::info, ""};
    case Notice::revokeFailed:
      return {"비공개로 전환하지 못했어요", "서버에서 기존 공개본이 유지되는 것을 확인했어요. 다시 시도해 주세요.",
              views::TarvikAlertTone::danger, "비공개 전환 재시도"};
    case Notice::revokeUncertain:
      return {"비공개 전환 결과를 확인하지 못했어요",
              "비공개로 전환됐을 수 있어요. 연결 후 상태를 확인하고 다시 시도해 주세요.", views::TarvikAlertTone::danger,
              "비공개 전환 재시도"};
    case Notice::failed:
      return {"게시하지 못했어요",
              state && state->publicUrl ? "이번 변경은 반영되지 않았고 이전 공개본은 유지돼요."
                                        : "서버에서 공개본이 없는 상태를 확인했어요. 다시 시도해 주세요.",
              views::TarvikAlertTone::danger, "다시 게시"};
    case Notice::uncertain:
      return {"게시 결과를 확인하지 못했어요", "게시됐을 수 있어요. 같은 검토본으로 확인하거나 다시 게시해 주세요.",
              views::TarvikAlertTone::danger, "같은 내용 다시 게시"};
    case Notice::changed:
      return {"다른 변경이 있어요. 새 내용을 확인해 주세요", "현재 게시 정보를 다시 확인한 뒤 검토해 주세요.",
              views::TarvikAlertTone::danger, "게시 정보 확인"};
  }
  return {};
}

class KnowledgePublicationToolsState final : public engine::State<KnowledgePublicationTools> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "knowledge.publish");
    bindAction();
  }

  void didUpdateWidget(const KnowledgePublicationTools& old) override {
    const auto& p = widget().props;
    if (old.props.port != p.port || old.props.documents != p.documents || old.props.projectName != p.projectName) {
      bindAction();
    }
  }

  void dispose() override {
    unbind();
    tasks_->cancelAll();
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    WidgetRef bottom = p.builder ? p.builder(publishButton(), notice()) : engine::SizedBox::shrink();
    if (!controller_) return bottom;
    return engine::Stack({.children = {bottom, dialog(context)}});
  }

 private:
  using Weak = platform::WeakPtr<KnowledgePublicationToolsState>;

  // --- actions ---------------------------------------------------------------------

  void unbind() {
    listener_.cancel();
    if (controller_) controller_->dispose();
    controller_.reset();
  }

  void bindAction() {
    unbind();
    dialogOpen_ = revokeConfirming_ = reviewing_ = copied_ = false;
    address_.setText({});
    const auto& p = widget().props;
    std::vector<KnowledgePublicationDocument> candidates =
        p.documents ? KnowledgePublicationTools::candidatesOf(*p.documents) : std::vector<KnowledgePublicationDocument>{};
    if (!p.port || candidates.empty()) return;
    controller_ = std::make_shared<Controller>(std::move(candidates), p.port, p.projectName,
                                               context().binding().scheduler().clock());
    listener_ = controller_->addListener([weak = weak_.weak()] {
      if (auto* self = weak.get()) self->changedAction();
    });
    boost::asio::post(context().binding().loop().executor(), [weak = weak_.weak(), bound = controller_] {
      auto* self = weak.get();
      if (self == nullptr || !self->mounted() || self->controller_ != bound) return;
      self->tasks_->spawn(loadTask(bound));
    });
  }

  void changedAction() {
    if (!mounted() || !controller_) return;
    std::string next = addressText(*controller_);
    if (next != address_.text()) address_.setValue(engine::TextEditingValue{.text = std::move(next), .selection = {}});
    setState();
  }

  void closeAction() {
    if (controller_ && controller_->busy()) return;
    setState([&] { dialogOpen_ = revokeConfirming_ = reviewing_ = false; });
  }

  bool pending() const { return controller_->hasPendingPublish() || controller_->hasPendingRevoke(); }

  void openDialogAction() {
    if (!controller_ || !controller_->current() || controller_->busy()) return;
    if (pending()) {
      tasks_->spawn(retryTask(controller_));
      return;
    }
    setState([&] { dialogOpen_ = true; });
    tasks_->spawn(loadTask(controller_));
  }

  void confirmAction() {
    if (!controller_ || controller_->busy()) return;
    tasks_->spawn(confirmTask(weak_.weak(), controller_));
  }

  void copyAction() {
    if (controller_) tasks_->spawn(copyTask(weak_.weak(), controller_));
  }

  void retryAction() {
    if (!controller_) return;
    if (pending()) {
      tasks_->spawn(retryTask(controller_));
    } else if (controller_->notice() == Notice::revokeFailed) {
      tasks_->spawn(revokeTask(Weak{}, controller_));
    } else if (controller_->canPublish()) {
      tasks_->spawn(publishTask(controller_));
    } else {
      openDialogAction();
    }
  }

  // The tasks hold the controller, so a controller unbound while its call is under way
  // lives until the call returns; it has been disposed by then and applies nothing.
  static awaitable<void> loadTask(std::shared_ptr<Controller> controller) { co_await controller->load(); }
  static awaitable<void> retryTask(std::shared_ptr<Controller> controller) { co_await controller->retryUncertain(); }
  static awaitable<void> publishTask(std::shared_ptr<Controller> controller) { co_await controller->publish(); }

  static awaitable<void> confirmTask(Weak weak, std::shared_ptr<Controller> controller) {
    if (controller->reviewed()) {
      co_await controller->publish();
      auto* self = weak.get();
      if (self != nullptr && self->mounted() && self->controller_ == controller && controller->notice()) {
        self->closeAction();
      }
      co_return;
    }
    const bool prepared = co_await controller->prepare();
    auto* self = weak.get();
    if (prepared && self != nullptr && self->mounted() && self->controller_ == controller) {
      self->setState([self] { self->reviewing_ = true; });
    }
  }

  static awaitable<void> copyTask(Weak weak, std::shared_ptr<Controller> controller) {
    const bool copied = co_await controller->copyPublished();
    auto* self = weak.get();
    if (copied && self != nullptr && self->mounted()) self->setState([self] { self->copied_ = true; });
  }

  /// With a view to close afterwards when it is still there.
  static awaitable<void> revokeTask(Weak weak, std::shared_ptr<Controller> controller) {
    co_await controller->revoke();
    auto* self = weak.get();
    if (self != nullptr && self->mounted()) self->closeAction();
  }

  // --- views -----------------------------------------------------------------------

  WidgetRef publishButton() {
    const bool enabled = controller_ && controller_->current() && !controller_->busy();
    const bool settling = controller_ && pending();
    return kit::Button({.key = key("knowledge.publish.open"),
                        .child = engine::Text(settling ? "게시 상태 확인" : "게시"),
                        .leading = asset("header-globe", 16),
                        .onPressed = enabled ? std::function<void()>([this] { openDialogAction(); }) : nullptr,
                        .variant = CoreButtonVariant::primary,
                        .size = CoreComponentSize::md,
                        .style = CoreButtonStyle{.height = 40}});
  }

  WidgetRef notice() {
    if (!controller_ || !controller_->notice()) return nullptr;
    const Notice notice = *controller_->notice();
    NoticeText t = noticeText(notice, *controller_);
    if (controller_->error()) t.message += "\n" + *controller_->error();
    const bool busy = controller_->busy();
    WidgetList actions;
    if (notice == Notice::published) {
      actions.push_back(kit::Button({.key = key("knowledge.publish.open-public"),
                                     .child = engine::Text("열기"),
                                     .onPressed = [this] {
                                       if (controller_) tasks_->spawn(openTask(controller_));
                                     },
                                     .variant = CoreButtonVariant::secondary,
                                     .size = CoreComponentSize::sm}));
      actions.push_back(kit::Button({.key = key("knowledge.publish.copy"),
                                     .child = engine::Text(copied_ ? "복사됨" : "주소 복사"),
                                     .onPressed = [this] { copyAction(); },
                                     .variant = CoreButtonVariant::ghost,
                                     .size = CoreComponentSize::sm}));
    } else if (!t.retry.empty()) {
      actions.push_back(kit::Button({.key = key("knowledge.publish.retry"),
                                     .child = engine::Text(t.retry),
                                     .onPressed = busy ? std::function<void()>() : std::function<void()>([this] { retryAction(); }),
                                     .variant = CoreButtonVariant::secondary,
                                     .size = CoreComponentSize::sm}));
    }
    return views::TarvikToast({.key = key("knowledge.publish.notice"),
                               .title = std::move(t.title),
                               .message = std::move(t.message),
                               .tone = t.tone,
                               .onClose = [this] {
                                 if (controller_) controller_->dismissNotice();
                               },
                               .actions = std::move(actions),
                               .closeIcon = asset("close", 16)});
  }

  static awaitable<void> openTask(std::shared_ptr<Controller> controller) { co_await controller->openPublished(); }

  WidgetRef dialog(engine::BuildContext& context) {
    const bool busy = controller_->busy();
    const bool review = reviewing_;
    std::string title = review ? "게시할 내용 검토" : revokeConfirming_ ? "문서 묶음을 비공개로 전환할까요?" : "문서 묶음 게시";
    WidgetRef face = review ? reviewFace() : revokeConfirming_ ? revokingFace() : choosingFace();
    const double windowHeight = engine::MediaQuery::sizeOf(context).height;
    WidgetRef content = kit::ShrinkWrapScrollView(
        {.key = key("knowledge.publish.dialog.scroll"),
         .maxHeight = windowHeight * 0.72,
         .child = engine::SizedBox({.width = review ? 708.0 : 548.0, .child = std::move(face)})});
    WidgetRef close;
    if (!busy) {
      close = kit::Button({.key = key("knowledge.publish.close"),
                           .child = asset("close", 16),
                           .onPressed = [this] { closeAction(); },
                           .variant = CoreButtonVariant::ghost,
                           .shape = CoreButtonShape::square,
                           .style = CoreButtonStyle{.height = 32, .width = 32}});
    }
    // The panel keeps the style it opened with, so the review face, which is wider, opens
    // a panel of its own.
    return kit::Dialog({.key = key(review ? "knowledge.publish.dialog.review" : "knowledge.publish.dialog"),
                        .title = engine::Text(std::move(title)),
                        .content = std::move(content),
                        .trailing = std::move(close),
                        .open = dialogOpen_,
                        .onDismiss = busy ? std::function<void()>() : std::function<void()>([this] { closeAction(); }),
                        .style = CoreDialogStyle{.panelMaxWidth = review ? 760.0 : 600.0}});
  }

  static WidgetRef buttons(WidgetList children) {
    return engine::Align({.alignment = engine::Alignment::centerRight(),
                          .child = engine::Wrap({.alignment = engine::WrapAlignment::end,
                                                 .spacing = 8,
                                                 .runSpacing = 8,
                                                 .children = std::move(children)})});
  }

  static WidgetRef column(WidgetList children, double spacing) {
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = spacing,
                           .children = std::move(children)});
  }

  WidgetRef documentRow(const KnowledgePublicationDocument& document, bool checked, bool busy) {
    const std::string id = document.id.value_or("");
    std::function<void(bool)> onChanged;
    if (!busy) {
      onChanged = [this, id](bool include) {
        if (controller_) controller_->select(id, include);
      };
    }
    WidgetRef box = kit::Checkbox({.key = key("knowledge.publish.select." + id),
                                   .value = checked,
                                   .onChanged = std::move(onChanged),
                                   .label = document.title,
                                   .size = CoreComponentSize::md,
                                   .style = CoreCheckboxStyle{.boxSize = 16,
                                                              .iconStyle = CoreIconStyle{.color = CoreColor(0u)}}});
    WidgetList layers{box};
    if (checked) {
      layers.push_back(engine::Positioned(
          {.left = 0,
           .top = 0,
           .bottom = 0,
           .width = 16,
           .child = engine::Center({.child = engine::IgnorePointer({.child = asset("check", 8)})})}));
    }
    WidgetList row{engine::Flexible({.child = engine::Stack({.children = std::move(layers)})})};
    if (document.internalRecommended) row.push_back(text("내부 전용 권장", kAmber, 12, engine::FontWeight::w500));
    return engine::Row({.spacing = 10, .children = std::move(row)});
  }

  WidgetRef choosingFace() {
    const Controller& c = *controller_;
    const bool busy = c.busy();
    const std::set<std::string> selected = c.selected();
    WidgetList documents;
    for (const KnowledgePublicationDocument& document : c.documents()) {
      documents.push_back(documentRow(document, selected.contains(document.id.value_or("")), busy));
    }
    WidgetList parts;
    parts.push_back(column({text("공개 주소", kLightText, 13, engine::FontWeight::w500),
                            engine::DefaultTextEditingShortcuts({.child = kit::TextField({.key = key("knowledge.publish.url"),
                                                                                           .controller = &address_,
                                                                                           .readOnly = true,
                                                                                           .placeholder = engine::Text("게시하면 공개 주소가 생성돼요"),
                                                                                           .prefix = asset("globe", 16)})})},
                           8));
    parts.push_back(column({text("포함할 문서", kLightText, 13, engine::FontWeight::w500), column(std::move(documents), 8)}, 8));
    parts.push_back(views::TarvikAlert({.title = "인터넷에서 누구나 볼 수 있어요",
                                        .message = "키·토큰·연락처의 알려진 패턴을 가려요. 검토본에 남은 개인정보도 확인해 주세요.",
                                        .tone = views::TarvikAlertTone::warning}));
    if (c.error()) parts.push_back(text(*c.error(), kErrorText, 13, engine::FontWeight::w400, key("knowledge.publish.error")));

    WidgetList actions;
    if (c.canRevoke()) {
      actions.push_back(kit::Button({.key = key("knowledge.publish.revoke"),
                                     .child = engine::Text("비공개로 전환"),
                                     .onPressed = [this] { setState([this] { revokeConfirming_ = true; }); },
                                     .variant = CoreButtonVariant::ghost}));
    }
    actions.push_back(kit::Button({.key = key("knowledge.publish.cancel"),
                                   .child = engine::Text("취소"),
                                   .onPressed = busy ? std::function<void()>() : std::function<void()>([this] { closeAction(); }),
                                   .variant = CoreButtonVariant::secondary}));
    const std::string label = busy ? std::string("처리 중…")
                                   : std::to_string(selected.size()) + "편 " + (c.reviewed() ? "게시" : "검토");
    const bool confirmable = c.canPublish() || c.canPrepare();
    actions.push_back(kit::Button({.key = key("knowledge.publish.confirm"),
                                   .child = engine::Text(label),
                                   .onPressed = confirmable ? std::function<void()>([this] { confirmAction(); }) : nullptr,
                                   .variant = CoreButtonVariant::primary}));
    parts.push_back(buttons(std::move(actions)));
    return column(std::move(parts), 18);
  }

  WidgetRef reviewFace() {
    const Controller& c = *controller_;
    const auto& review = c.review();
    if (!review || !review->draft || !review->draftKey) return text("검토본을 다시 준비해 주세요.");
    const KnowledgePublicationSnapshot& draft = *review->draft;
    WidgetList parts;
    parts.push_back(text("가림 " + std::to_string(draft.redactions) + "건 · " + std::to_string(draft.documents.size()) + "편",
                         kLightText, 14, engine::FontWeight::w600, key("knowledge.publish.review.summary")));
    parts.push_back(text("아래 검토본이 그대로 공개돼요. 남은 개인정보와 내부 내용을 확인해 주세요.", engine::Color(0xFFB1B5BA), 13));
    for (const KnowledgePublicationDocument& document : draft.documents) {
      parts.push_back(column({text(document.title, kLightText, 16, engine::FontWeight::w600),
                              kit::SelectableText({.key = key("knowledge.publish.review." + document.id.value_or("")),
                                                   .text = document.content})},
                             6));
    }
    const std::string draftKey = *review->draftKey;
    parts.push_back(buttons({kit::Button({.key = key("knowledge.publish.review.back"),
                                          .child = engine::Text("돌아가기"),
                                          .onPressed = [this] { setState([this] { reviewing_ = false; }); },
                                          .variant = CoreButtonVariant::secondary}),
                             kit::Button({.key = key("knowledge.publish.review.accept"),
                                          .child = engine::Text("공개할 내용 확인"),
                                          .onPressed =
                                              [this, draftKey] {
                                                if (controller_) controller_->acknowledgeReview(draftKey);
                                                setState([this] { reviewing_ = false; });
                                              },
                                          .variant = CoreButtonVariant::primary})}));
    return column(std::move(parts), 16);
  }

  WidgetRef revokingFace() {
    const Controller& c = *controller_;
    const bool busy = c.busy();
    return column(
        {text("기존 공개 주소에서 문서를 볼 수 없게 돼요. 다시 게시할 수 있어요."),
         buttons({kit::Button({.key = key("knowledge.publish.revoke.cancel"),
                               .child = engine::Text("취소"),
                               .onPressed = busy ? std::function<void()>()
                                                 : std::function<void()>([this] { setState([this] { revokeConfirming_ = false; }); }),
                               .variant = CoreButtonVariant::secondary}),
                  kit::Button({.key = key("knowledge.publish.revoke.confirm"),
                               .child = engine::Text("비공개로 전환"),
                               .onPressed = c.canRevoke() ? std::function<void()>([this] {
                                 if (controller_) tasks_->spawn(revokeTask(weak_.weak(), controller_));
                               })
                                                          : nullptr,
                               .variant = CoreButtonVariant::primary})})},
        18);
  }

  std::shared_ptr<Controller> controller_;
  platform::Subscription listener_;
  bool dialogOpen_ = false;
  bool revokeConfirming_ = false;
  bool reviewing_ = false;
  bool copied_ = false;
  engine::TextEditingController address_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<KnowledgePublicationToolsState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> KnowledgePublicationTools::createState() const {
  return std::make_unique<KnowledgePublicationToolsState>();
}

std::vector<KnowledgePublicationDocument> KnowledgePublicationTools::candidatesOf(
    const std::vector<KnowledgeDocument>& documents) {
  std::vector<KnowledgePublicationDocument> out;
  for (const KnowledgeDocument& document : documents) {
    KnowledgePublicationDocument candidate{.id = document.path,
                                           .title = document.title,
                                           .content = document.content,
                                           .internalRecommended = document.section() == KnowledgeSections::kOpenQuestions};
    try {
      (void)candidate.toRequest();
    } catch (const platform::FormatError&) {
      continue;
    }
    out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace tarvik
