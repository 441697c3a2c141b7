#include "app/shell/ade_app_settings.hpp"

#include "app/settings/agent_settings_store.hpp"
#include "app/settings/preview_settings_store.hpp"
#include "app/settings/terminal_settings_store.hpp"
#include "app/settings/trust_store.hpp"
#include "app/settings/views/agents_section.hpp"
#include "app/settings/views/sandbox_section.hpp"
#include "app/settings/views/settings_page.hpp"
#include "app/settings/views/trust_section.hpp"
#include "app/shell/desktop_about_section.hpp"
#include "app/shell/tarvik_ade_app.hpp"
#include "app/views/tarvik_admin_account_section.hpp"

namespace tarvik {

engine::WidgetRef adeAccountSection(const CustomerAccount& account, bool offline, std::function<void()> signOut) {
  return views::TarvikAdminAccountSection(
      {.key = engine::ValueKey(std::string("tarvik.ade.account_section")),
       .displayName = adeGreetingName(account),
       .email = account.email,
       .identityNote = offline ? "마지막으로 확인한 계정 · 오프라인 복원" : "서버에서 확인한 계정",
       .roleTitle = "관리자",
       .roleBadge = "Admin",
       .capabilities = {"말로 앱 만들기 · 미리보기 · 공유", "코드 편집 · 터미널 · 실행", "외부 에이전트 · 이어받기 · 승인",
                        "작업 보드 · 지식 · 문서 게시"},
       .localWorkNote = offline ? "이전에 확인한 Admin 계정으로 로컬 작업을 계속할 수 있어요. 서버 기능은 다시 연결한 뒤 사용할 수 있어요."
                                : "로그인할 때 서버에서 확인한 권한이에요. 서버 기능은 요청할 때 권한을 다시 확인해요.",
       .onSignOut = std::move(signOut)});
}

AdeSettingsViews adeSettingsViews(const AdeSettingsInputs& inputs) {
  AdeSettingsViews views;
  views.account = adeAccountSection(inputs.account, inputs.offline, inputs.signOut);
  if (inputs.preferences) {
    views.agents = AgentSettingsSection({.launcher = inputs.launcher,
                                         .store = AgentSettingsStore(*inputs.preferences),
                                         .shellLook = true,
                                         .openAddress = inputs.openAddress});
  }
  views.sandbox = SandboxSection();
  if (inputs.trust) views.trust = WorkspaceTrustSection({.store = *inputs.trust});
  return views;
}

std::string adeSettingsTitle(SettingsSection section) {
  return "설정 / " + std::string(SettingsPage::navigationLabel(section, true));
}

engine::WidgetRef adeSettingsPage(AdeSettingsPageInputs inputs, const RenewalAccountPageArgs& args) {
  SettingsPage::Props page{
      .key = engine::ValueKey(std::string("tarvik.ade.settings")),
      .closeOverride = args.onClose,
      .initialSection = SettingsSection::account,
      .showHeader = false,
      .notifications = inputs.notifications,
      .onPreviewChanged = std::move(inputs.onPreviewChanged),
      .workspaceShellId = std::move(inputs.workspaceShellId),
      .shellProfileError = std::move(inputs.shellProfileError),
      .accountView = std::move(inputs.views.account),
      .aboutView = DesktopAboutSection({.versionLabel = inputs.updates.versionLabel,
                                        .onManageUpdate = std::move(inputs.onManageUpdate),
                                        .openAddress = std::move(inputs.openAddress)}),
      .agentsView = std::move(inputs.views.agents),
      .sandboxView = std::move(inputs.views.sandbox),
      .trustView = std::move(inputs.views.trust)};
  if (auto report = args.onTitleChanged) {
    page.onSectionChanged = [report](SettingsSection section) { report(adeSettingsTitle(section)); };
  }
  if (inputs.preferences) {
    page.previewStore = PreviewSettingsStore(*inputs.preferences);
    page.terminalStore = TerminalSettingsStore(*inputs.preferences);
  }
  return SettingsPage(std::move(page));
}

}  // namespace tarvik
