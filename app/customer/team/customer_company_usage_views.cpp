#include "app/customer/team/customer_company_usage_views.hpp"

#include "app/cloud/periodic.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/records/customer_company_usage.hpp"
#include "app/customer/records/customer_record_fields.hpp"
#include "app/customer/team/team_look.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_usage_overview.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cstdio>
#include <limits>

namespace tarvik {

using engine::WidgetRef;

std::optional<int> companyUsagePercent(std::int64_t spent, std::int64_t reserved, std::int64_t limit) {
  if (limit <= 0) return std::nullopt;
  const __int128 used = static_cast<__int128>(spent) + reserved;
  const __int128 percent = used * 100 / limit;
  if (percent > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (percent < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(percent);
}

std::optional<double> companyUsageFraction(std::int64_t spent, std::int64_t reserved, std::int64_t limit) {
  if (limit <= 0) return std::nullopt;
  return (static_cast<double>(spent) + static_cast<double>(reserved)) / static_cast<double>(limit);
}

std::string companyUsageCsvName(const CustomerCompanyUsageReport& report) {
  const auto day = std::chrono::floor<std::chrono::days>(koreanDay(report.periodStart));
  const std::chrono::year_month_day date{day};
  char name[48];
  std::snprintf(name, sizeof name, "tarvik-ai-usage-%d-%02u.csv", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()));
  return name;
}

namespace {

engine::Key usageKey(std::string value) { return engine::ValueKey(std::move(value)); }

std::string monthDayOf(Microseconds instant) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(instant)};
  return std::to_string(static_cast<unsigned>(date.month())) + "월 " + std::to_string(static_cast<unsigned>(date.day())) +
         "일";
}

/// The reload timer, the focus reload and the input-change handling both views share.
template <class Self>
void startReloads(Self& self) {
  auto weak = self.weak();
  self.timer_ = startPeriodic(self.context().binding().scheduler().clock(), std::chrono::seconds(60), [weak] {
    if (weak) weak->load();
  });
  self.focus_ = self.context().binding().platformDispatcher().addWindowFocusListener([weak](bool focused) {
    if (focused && weak) weak->load();
  });
  self.load();
}

class UsageCardState final : public engine::State<CustomerCompanyUsageCard> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.usage");
    startReloads(*this);
  }
  void didUpdateWidget(const CustomerCompanyUsageCard& old) override {
    if (old.props.service == widget().props.service && old.props.offline == widget().props.offline) return;
    ++generation_;
    loading_ = false;
    usage_.reset();
    load();
  }
  void dispose() override {
    ++generation_;
    timer_ = {};
    focus_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    std::optional<int> percent;
    std::optional<double> fraction;
    std::string caption;
    if (usage_) {
      percent = companyUsagePercent(usage_->spentMicroKrw, usage_->reservedMicroKrw, usage_->limitMicroKrw);
      fraction = companyUsageFraction(usage_->spentMicroKrw, usage_->reservedMicroKrw, usage_->limitMicroKrw);
      if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
    }
    if (message_) {
      caption = *message_;
    } else if (!usage_) {
      caption = "사용량 확인 중";
    } else if (usage_->pricingCurrent) {
      caption = "회사 한도 기준 · " + monthDayOf(usage_->resetsAtSeoul()) + " 초기화";
    } else {
      caption = "요금 정보 갱신이 필요합니다";
    }
    std::function<void()> tap;
    if (!loading_) {
      tap = [weak = weak_.weak()] {
        if (weak) weak->load();
      };
    }
    return engine::Semantics(
        {.properties = {.label = std::string("앱 생성과 편집의 회사 월 AI 예산. 정산액과 진행 중 예약액을 포함합니다.")},
         .child = views::TarvikAiUsageCard({.key = usageKey("customer.companyUsage"),
                                            .percent = percent,
                                            .fraction = fraction,
                                            .caption = std::move(caption),
                                            .onTap = std::move(tap)})});
  }

  void load() {
    if (loading_ || !mounted()) return;
    if (widget().props.offline) {
      setState([&] {
        usage_.reset();
        message_ = "연결 후 확인할 수 있습니다";
      });
      return;
    }
    const std::uint64_t g = ++generation_;
    setState([&] {
      loading_ = true;
      message_.reset();
    });
    tasks_->spawn(run(weak_.weak(), g, widget().props.service));
  }

  platform::WeakPtr<UsageCardState> weak() { return weak_.weak(); }
  platform::Subscription timer_;
  platform::Subscription focus_;

 private:
  static awaitable<void> run(platform::WeakPtr<UsageCardState> weak, std::uint64_t g, UnconfiguredCustomerService* service) {
    std::optional<CustomerCompanyUsage> answer;
    bool failed = false;
    try {
      answer = co_await service->companyUsage();
    } catch (...) {
      failed = true;
    }
    if (!weak || weak->generation_ != g) co_return;
    weak->setState([&] {
      weak->usage_ = failed ? std::nullopt : answer;
      if (failed) {
        weak->message_ = "사용량을 불러오지 못했습니다";
      } else if (!answer) {
        weak->message_ = "회사 한도가 설정되지 않았습니다";
      } else {
        weak->message_.reset();
      }
      weak->loading_ = false;
    });
  }

  std::optional<CustomerCompanyUsage> usage_;
  std::optional<std::string> message_;
  bool loading_ = false;
  std::uint64_t generation_ = 0;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<UsageCardState> weak_{this};
};

class UsagePageState final : public engine::State<CustomerCompanyUsagePage> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "customer.usage");
    startReloads(*this);
  }
  void didUpdateWidget(const CustomerCompanyUsagePage& old) override {
    if (old.props.service == widget().props.service && old.props.offline == widget().props.offline) return;
    ++generation_;
    ++viewGeneration_;
    loading_ = false;
    exporting_ = false;
    report_.reset();
    load();
  }
  void dispose() override {
    ++generation_;
    ++viewGeneration_;
    timer_ = {};
    focus_ = {};
    tasks_.reset();
  }

  WidgetRef build(engine::BuildContext&) override {
    auto weak = weak_.weak();
    if (!report_) {
      engine::WidgetList column{teamText(message_.value_or("사용량을 확인하고 있습니다"), kTeamMuted,
                                         usageKey("customer.usage.message"))};
      if (!loading_ && !widget().props.offline) {
        column.push_back(views::TarvikButton({.key = usageKey("customer.usage.retry"),
                                              .label = "다시 확인",
                                              .onPressed = [weak] {
                                                if (weak) weak->load();
                                              }}));
      }
      return engine::Center({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                      .spacing = 12,
                                                      .children = std::move(column)})});
    }
    const CustomerCompanyUsageReport& r = *report_;
    views::TarvikUsageOverview data;
    data.periodLabel = r.periodLabel();
    if (r.limitMicroKrw) data.usagePercent = companyUsagePercent(r.spentMicroKrw, r.reservedMicroKrw, *r.limitMicroKrw);
    data.usageCaption = r.usageCaption();
    data.requestCount = static_cast<int>(r.requests);
    data.requestCaption = r.requestCaption();
    const std::size_t first = r.days.size() > 15 ? r.days.size() - 15 : 0;
    for (std::size_t i = first; i < r.days.size(); ++i) {
      const auto& day = r.days[i];
      data.days.push_back({.label = monthDayOf(day.day), .requests = static_cast<int>(day.requests), .warning = day.warnings > 0});
    }
    for (const auto& actor : r.actors) {
      std::string models;
      for (const auto& model : actor.models) models += (models.empty() ? "" : " · ") + model;
      data.actors.push_back({.name = actor.name, .detail = std::move(models), .requests = static_cast<int>(actor.requests)});
    }
    auto narrow = [](const std::optional<std::int64_t>& v) -> std::optional<int> {
      if (!v) return std::nullopt;
      return static_cast<int>(*v);
    };
    data.deployments = narrow(r.deployments);
    data.productionDeployments = narrow(r.productionDeployments);
    data.stagingDeployments = narrow(r.stagingDeployments);
    data.previewLinks = narrow(r.previewLinks);
    data.otherUsersRequests = static_cast<int>(r.otherRequests());
    data.onExport = [weak] {
      if (weak) weak->exportCsv();
    };
    data.exporting = exporting_;
    data.note = "고객 앱 생성·계획·편집의 AI 호출 시도 (재시도·확인 대기 포함). 외부 에이전트의 사용량은 포함하지 않습니다.";
    engine::WidgetList column;
    if (message_) column.push_back(teamText(*message_, kTeamMuted, usageKey("customer.usage.message")));
    column.push_back(engine::Expanded({.child = views::TarvikUsageOverviewView({.key = usageKey("customer.usage.overview"),
                                                                                 .data = std::move(data)})}));
    return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(column)});
  }

  void load() {
    if (loading_ || !mounted()) return;
    if (widget().props.offline) {
      setState([&] {
        report_.reset();
        message_ = "연결 후 사용량을 확인할 수 있습니다";
      });
      return;
    }
    const std::uint64_t g = ++generation_;
    setState([&] {
      loading_ = true;
      message_.reset();
    });
    tasks_->spawn(run(weak_.weak(), g, widget().props.service));
  }

  platform::WeakPtr<UsagePageState> weak() { return weak_.weak(); }
  platform::Subscription timer_;
  platform::Subscription focus_;

 private:
  void exportCsv() {
    if (exporting_ || !report_ || widget().props.offline || !widget().props.saveCsv) return;
    const std::uint64_t view = viewGeneration_;
    setState([&] {
      exporting_ = true;
      message_.reset();
    });
    tasks_->spawn(save(weak_.weak(), view, *report_, widget().props.saveCsv));
  }

  static awaitable<void> save(platform::WeakPtr<UsagePageState> weak, std::uint64_t view, CustomerCompanyUsageReport report,
                              CustomerCompanyUsagePage::SaveCsv saveCsv) {
    const std::string name = companyUsageCsvName(report);
    auto text = [weak, view, report]() -> std::optional<std::string> {
      if (!weak || weak->viewGeneration_ != view || weak->widget().props.offline) return std::nullopt;
      return report.toCsv();
    };
    bool saved = false;
    bool failed = false;
    try {
      // Once asked for, the file is chosen and written to its end even when the page goes.
      saved = co_await platform::runUncancellable(saveCsv(name, text));
    } catch (...) {
      failed = true;
    }
    if (!weak || weak->viewGeneration_ != view) co_return;
    weak->setState([&] {
      if (failed) {
        weak->message_ = "CSV를 저장하지 못했습니다. 저장 위치를 다시 선택해 주세요.";
      } else if (saved) {
        weak->message_ = "CSV를 저장했습니다";
      }
      weak->exporting_ = false;
    });
  }

  static awaitable<void> run(platform::WeakPtr<UsagePageState> weak, std::uint64_t g, UnconfiguredCustomerService* service) {
    std::optional<CustomerCompanyUsageReport> answer;
    bool failed = false;
    try {
      answer = co_await service->companyUsageReport();
    } catch (...) {
      failed = true;
    }
    if (!weak || weak->generation_ != g) co_return;
    weak->setState([&] {
      weak->report_ = failed ? std::nullopt : answer;
      if (failed) {
        weak->message_ = "사용량을 불러오지 못했습니다. 권한과 연결 상태를 확인해 주세요.";
      } else if (!answer) {
        weak->message_ = "회사 AI 사용량 집계가 설정되지 않았습니다";
      } else {
        weak->message_.reset();
      }
      weak->loading_ = false;
    });
  }

  std::optional<CustomerCompanyUsageReport> report_;
  std::optional<std::string> message_;
  bool loading_ = false;
  bool exporting_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t viewGeneration_ = 0;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<UsagePageState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerCompanyUsageCard::createState() const {
  return std::make_unique<UsageCardState>();
}
std::unique_ptr<engine::StateBase> CustomerCompanyUsagePage::createState() const {
  return std::make_unique<UsagePageState>();
}

}  // namespace tarvik
