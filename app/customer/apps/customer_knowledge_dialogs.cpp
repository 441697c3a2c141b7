#include "app/customer/apps/customer_knowledge_dialogs.hpp"

#include "app/cloud/customer_errors.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/customer_apps_look.hpp"
#include "app/customer/apps/customer_projects_icons.hpp"
#include "app/views/tarvik_alert.hpp"
#include "engine/scrolling/scrollable.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/form/checkbox.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/selection.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <optional>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kKnowledgeDialogError{0xFFF04452};
constexpr engine::Color kKnowledgeDialogMuted{0xFF90959B};
constexpr engine::Color kKnowledgeDialogAmber{0xFFE7A719};

engine::Key knowledgeDialogKey(std::string name) { return engine::ValueKey(std::move(name)); }

WidgetRef knowledgeDialogError(const std::optional<std::string>& error) {
  return engine::Semantics({.key = knowledgeDialogKey("knowledge.dialog-error"),
                            .properties = {.liveRegion = true},
                            .child = customerText(*error, {.color = kKnowledgeDialogError, .size = 13})});
}

// --- one document ---

class KnowledgeDocumentDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerKnowledgeDocument document{};
    bool review = false;
    bool canWrite = false;
    CustomerKnowledgeSave save{};
    std::function<void()> close{};
  };
  explicit KnowledgeDocumentDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class KnowledgeDocumentDialogState final : public engine::State<KnowledgeDocumentDialog> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.knowledge");
    summary_.setText(widget().props.document.summary);
    content_.setText(widget().props.document.content);
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const bool editable = p.canWrite && !saving_;
    // The dialog follows its content, but its fields need room to be read.
    WidgetList children{engine::ConstrainedBox(
        {.constraints = engine::BoxConstraints{.minWidth = 440},
         .child = customerText(p.document.title, {.height = 1.4, .size = 20, .weight = engine::FontWeight::w700})})};
    if (p.canWrite) {
      children.push_back(customerText(p.document.internal()
                                          ? "직원용 안내는 프로젝트 안에서만 읽을 수 있어요."
                                          : "저장하면 초안만 바뀌어요. 공개본에 반영하려면 게시에서 문서를 선택해 주세요.",
                                      {.color = kKnowledgeDialogMuted, .size = 13}));
    }
    if (p.review) {
      children.push_back(customerText("현재 앱과 문서를 비교해 직접 수정해 주세요. 저장하면 현재 버전을 확인한 문서로 표시해요.",
                                      {.color = kKnowledgeDialogAmber, .size = 13}));
    }
    children.push_back(CustomerField({.key = knowledgeDialogKey("knowledge.dialog.summary"),
                                      .controller = &summary_,
                                      .label = "요약",
                                      .hint = "문서 요약 (160자 이내)",
                                      .enabled = editable,
                                      .autofocus = p.canWrite}));
    children.push_back(CustomerField({.key = knowledgeDialogKey("knowledge.dialog.content"),
                                      .controller = &content_,
                                      .label = "내용",
                                      .hint = "문서 내용 (40,000자 이내)",
                                      .enabled = editable,
                                      .lines = 10}));
    if (error_) children.push_back(knowledgeDialogError(error_));
    WidgetList buttons{engine::Spacer(),
                       CustomerButton({.key = knowledgeDialogKey("knowledge.dialog.close"),
                                       .label = "닫기",
                                       .onPressed = saving_ ? std::function<void()>() : p.close,
                                       .height = 40})};
    if (p.canWrite) {
      buttons.push_back(CustomerButton({.key = knowledgeDialogKey("knowledge.dialog.save"),
                                        .label = saving_ ? "저장 중" : "저장",
                                        .onPressed = saving_ ? std::function<void()>() : [weak = weak_.weak()] {
                                          if (weak) weak->submit();
                                        },
                                        .primary = true,
                                        .height = 40}));
    }
    children.push_back(engine::Row({.spacing = 8, .children = std::move(buttons)}));
    return engine::PopScope({.canPop = !saving_,
                             .child = CustomerDialog({.key = knowledgeDialogKey("knowledge.dialog"),
                                                      .children = std::move(children),
                                                      .maxWidth = 680})});
  }

 private:
  void submit() {
    if (saving_ || !widget().props.canWrite) return;
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    start(run(weak_.weak(), widget().props.save, summary_.text(), content_.text()));
  }

  static awaitable<void> run(platform::WeakPtr<KnowledgeDocumentDialogState> self, CustomerKnowledgeSave save,
                             std::string summary, std::string content) {
    std::exception_ptr failure;
    try {
      // A save the server may have taken runs to its end even when the dialog goes.
      co_await platform::runUncancellable(save(std::move(summary), std::move(content)));
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    if (!self || !self->mounted()) co_return;
    if (!failure) {
      if (self->widget().props.close) self->widget().props.close();
    } else {
      self->error_ = customerKnowledgeFailureMessage(failure);
    }
    if (self && self->mounted()) self->setState([&] { self->saving_ = false; });
  }

  engine::TextEditingController summary_;
  engine::TextEditingController content_;
  bool saving_ = false;
  std::optional<std::string> error_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<KnowledgeDocumentDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> KnowledgeDocumentDialog::createState() const {
  return std::make_unique<KnowledgeDocumentDialogState>();
}

// --- the public set ---

class KnowledgePublishDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CustomerKnowledge knowledge{};
    CustomerKnowledgePublish publish{};
    std::function<void()> close{};
  };
  explicit KnowledgePublishDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class KnowledgePublishDialogState final : public engine::State<KnowledgePublishDialog> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.knowledge");
    for (const auto& document : widget().props.knowledge.documents) {
      if (document.published) selection_.push_back(document.id);
    }
  }
  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const std::function<void()> close = publishing_ ? std::function<void()>() : p.close;
    WidgetList children;
    children.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .children = {engine::Expanded({.child = customerText("문서 게시", {.height = 1.3, .size = 24, .weight = engine::FontWeight::w700})}),
                      kit::Tooltip({.message = "닫기",
                                    .child = kit::Button({.key = knowledgeDialogKey("knowledge.publish.close"),
                                                          .child = CustomerProjectsIcon({.name = "x", .size = 18}),
                                                          .onPressed = close,
                                                          .enabled = static_cast<bool>(close),
                                                          .variant = CoreButtonVariant::ghost,
                                                          .size = CoreComponentSize::sm,
                                                          .shape = CoreButtonShape::rectangle})})}}));

    WidgetRef address;
    if (p.knowledge.publicUrl) {
      std::string shown = *p.knowledge.publicUrl;
      for (const char* scheme : {"https://", "http://"}) {
        if (shown.rfind(scheme, 0) == 0) {
          shown.erase(0, std::string_view(scheme).size());
          break;
        }
      }
      // The whole address on its one line, scrolled sideways when it is longer than the
      // box: a part of it would not open the documents.
      address = engine::SelectionArea(
          {.child = engine::SingleChildScrollView(
               {.key = knowledgeDialogKey("knowledge.publish.address.scroll"),
                .scrollDirection = engine::Axis::horizontal,
                .child = engine::Align(
                    {.alignment = engine::Alignment::centerLeft(),
                     .child = engine::Text({.key = knowledgeDialogKey("knowledge.publish.address"),
                                            .text = shown,
                                            .style = publicationTextStyle({.size = 13, .mono = true}),
                                            .softWrap = false,
                                            .maxLines = 1})})})});
    } else {
      address = customerText("게시하면 주소가 생겨요", {.color = kKnowledgeDialogMuted, .size = 13});
    }
    children.push_back(engine::Column(
        {.mainAxisSize = engine::MainAxisSize::min,
         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .spacing = 6,
         .children = {customerText("공개 주소", {.color = kKnowledgeDialogMuted, .size = 13}),
                      engine::Container({.height = 40,
                                         .alignment = engine::Alignment::centerLeft(),
                                         .padding = engine::EdgeInsets::symmetric(14, 0),
                                         .decoration = engine::BoxDecoration{.color = kAppsInset,
                                                                             .borderRadius = engine::BorderRadius::circular(10)},
                                         .child = std::move(address)})}}));

    WidgetList rows{customerText("포함할 문서", {.color = kKnowledgeDialogMuted, .size = 13})};
    for (const auto& document : p.knowledge.documents) rows.push_back(row(document));
    children.push_back(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                       .spacing = 6,
                                       .children = std::move(rows)}));
    children.push_back(views::TarvikAlert({.title = "인터넷에서 누구나 볼 수 있어요",
                                           .message = std::string("게시 전 개인정보를 확인해 주세요. 언제든 비공개로 돌릴 수 있어요"),
                                           .tone = views::TarvikAlertTone::info}));
    if (error_) children.push_back(knowledgeDialogError(error_));

    std::string label = publishing_           ? "처리 중"
                        : selection_.empty() ? "게시 중지"
                                             : std::to_string(selection_.size()) + "편 게시";
    // Stopping a publication that does not exist would change nothing.
    const bool nothingToStop =
        selection_.empty() && !p.knowledge.publicUrl &&
        std::none_of(p.knowledge.documents.begin(), p.knowledge.documents.end(), [](const auto& d) { return d.published; });
    children.push_back(engine::Row(
        {.spacing = 8,
         .children = {engine::Spacer(),
                      CustomerButton({.key = knowledgeDialogKey("knowledge.publish.cancel"),
                                      .label = "취소",
                                      .onPressed = close,
                                      .height = 40}),
                      CustomerButton({.key = knowledgeDialogKey("knowledge.publish.confirm"),
                                      .label = std::move(label),
                                      .onPressed = publishing_ || nothingToStop ? std::function<void()>() : [weak = weak_.weak()] {
                                        if (weak) weak->confirm();
                                      },
                                      .primary = true,
                                      .height = 40,
                                      .leading = publishing_ ? WidgetRef{} : CustomerProjectsIcon({.name = "globe", .size = 16})})}}));
    return engine::PopScope({.canPop = !publishing_,
                             .child = CustomerDialog({.key = knowledgeDialogKey("knowledge.publish-dialog"),
                                                      .children = std::move(children),
                                                      .maxWidth = 560,
                                                      .fixedWidth = true})});
  }

 private:
  bool selected(const std::string& id) const {
    return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
  }

  WidgetRef row(const CustomerKnowledgeDocument& document) {
    const bool chosen = selected(document.id);
    const bool locked = publishing_ || document.internal() || (document.empty() && !chosen);
    std::function<void()> toggle;
    if (!locked) {
      toggle = [weak = weak_.weak(), id = document.id] {
        if (weak && weak->mounted()) weak->toggle(id);
      };
    }
    std::optional<std::string> note;
    if (document.internal()) {
      note = "내부용";
    } else if (document.empty()) {
      note = "내용을 먼저 작성해 주세요";
    } else if (document.outdated) {
      note = "갱신 필요 — 고친 뒤 게시 권장";
    }
    const std::string title = document.title;
    WidgetRef text = engine::LayoutBuilder(
        {.builder = [title, note](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
          WidgetList parts{customerText(title, {.weight = engine::FontWeight::w500})};
          if (note) {
            parts.push_back(customerText(*note, {.color = kKnowledgeDialogAmber, .size = 12, .weight = engine::FontWeight::w500}));
          }
          if (std::isfinite(c.maxWidth) && c.maxWidth < 320) {
            return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                   .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                   .spacing = 2,
                                   .children = std::move(parts)});
          }
          return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .spacing = 8, .children = std::move(parts)});
        }});
    return engine::GestureDetector(
        {.onTap = toggle,
         .behavior = engine::HitTestBehavior::opaque,
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::symmetric(0, 6),
              .child = engine::Row(
                  {.crossAxisAlignment = engine::CrossAxisAlignment::center,
                   .spacing = 10,
                   .children = {engine::Semantics(
                                    {.properties = {.label = document.title},
                                     .child = kit::Checkbox({.key = knowledgeDialogKey("knowledge.publish." + document.id),
                                                             .value = chosen,
                                                             .onChanged = locked ? std::function<void(bool)>()
                                                                                 : [toggle](bool) { toggle(); }})}),
                                engine::Expanded({.child = std::move(text)})}})})});
  }

  void toggle(const std::string& id) {
    setState([&] {
      const auto at = std::find(selection_.begin(), selection_.end(), id);
      if (at == selection_.end()) {
        selection_.push_back(id);
      } else {
        selection_.erase(at);
      }
    });
  }

  void confirm() {
    if (publishing_) return;
    setState([&] {
      publishing_ = true;
      error_.reset();
    });
    start(run(weak_.weak(), widget().props.publish, selection_));
  }

  static awaitable<void> run(platform::WeakPtr<KnowledgePublishDialogState> self, CustomerKnowledgePublish publish,
                             std::vector<std::string> ids) {
    std::exception_ptr failure;
    try {
      co_await platform::runUncancellable(publish(std::move(ids)));
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    if (!self || !self->mounted()) co_return;
    if (!failure) {
      if (self->widget().props.close) self->widget().props.close();
    } else {
      self->error_ = customerKnowledgeFailureMessage(failure);
    }
    if (self && self->mounted()) self->setState([&] { self->publishing_ = false; });
  }

  std::vector<std::string> selection_;
  bool publishing_ = false;
  std::optional<std::string> error_;
  void start(awaitable<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
  }
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<KnowledgePublishDialogState> weak_{this};
};

std::unique_ptr<engine::StateBase> KnowledgePublishDialog::createState() const {
  return std::make_unique<KnowledgePublishDialogState>();
}

/// Shows `make`'s dialog (given the function that closes it) and waits until it closed.
awaitable<void> showKnowledgeModal(engine::BuildContext& context, std::function<WidgetRef(std::function<void()>)> make) {
  kit::DialogBuilder builder = [make](engine::BuildContext&) -> WidgetRef {
    return engine::Builder({.builder = [make](engine::BuildContext& inner) -> WidgetRef {
      return make([&inner] { kit::closeDialogRouteOf(inner, std::any()); });
    }});
  };
  const auto route = kit::showDialog(std::move(builder), context,
                                     kit::ShowDialogOptions{.barrierColor = engine::Color(0x99000000), .barrierDismissible = false});
  co_await route->result<bool>();
}

}  // namespace

std::string customerKnowledgeFailureMessage(std::exception_ptr failure) {
  const std::string requestFailed = "요청을 완료하지 못했어요. 잠시 후 다시 시도해 주세요.";
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const CustomerKnowledgeException& e) {
    return e.message();
  } catch (...) {
    return requestFailed;
  }
  return requestFailed;
}

awaitable<void> showCustomerKnowledgeDocumentDialog(engine::BuildContext& context, CustomerKnowledgeDocument document,
                                                    bool review, bool canWrite, CustomerKnowledgeSave save) {
  // Named, not a temporary in the co_await expression: g++ 12 destroys such a temporary twice.
  std::function<WidgetRef(std::function<void()>)> make = [document, review, canWrite,
                                                          save](std::function<void()> close) -> WidgetRef {
    return KnowledgeDocumentDialog(
        {.document = document, .review = review, .canWrite = canWrite, .save = save, .close = std::move(close)});
  };
  co_await showKnowledgeModal(context, std::move(make));
}

awaitable<void> showCustomerKnowledgePublishDialog(engine::BuildContext& context, CustomerKnowledge knowledge,
                                                   CustomerKnowledgePublish publish) {
  std::function<WidgetRef(std::function<void()>)> make = [knowledge, publish](std::function<void()> close) -> WidgetRef {
    return KnowledgePublishDialog({.knowledge = knowledge, .publish = publish, .close = std::move(close)});
  };
  co_await showKnowledgeModal(context, std::move(make));
}

}  // namespace tarvik
