#include "app/cloud/customer_login_callback_page.hpp"

#include "app/cloud/secure_random.hpp"
#include "platform/crypto/sha256.hpp"

namespace tarvik {

namespace {

constexpr std::string_view kStyle =
    ":root{color-scheme:dark light;--bg:#0f1115;--card:#181b22;--text:#eef0f4;--muted:#a3a9b6;--line:#2a2f3a;"
    "--ok:#34c17b;--bad:#f0575d;--wait:#f5a524}"
    "@media (prefers-color-scheme:light){:root{--bg:#f5f6f8;--card:#ffffff;--text:#15171c;--muted:#5b6270;"
    "--line:#e3e6eb}}"
    "*{box-sizing:border-box}"
    "html,body{height:100%;margin:0}"
    "body{display:flex;align-items:center;justify-content:center;padding:24px;background:var(--bg);"
    "color:var(--text);font:15px/1.5 system-ui,-apple-system,'Segoe UI',sans-serif}"
    ".card{width:100%;max-width:380px;padding:32px 28px;border:1px solid var(--line);border-radius:16px;"
    "background:var(--card);text-align:center}"
    ".logo{width:36px;height:36px;margin:0 auto 20px;display:block}"
    ".mark{width:56px;height:56px;margin:0 auto 16px;border-radius:50%;display:flex;align-items:center;"
    "justify-content:center}"
    ".mark svg{width:24px;height:24px;fill:none;stroke:currentColor;stroke-width:2;stroke-linecap:round;"
    "stroke-linejoin:round}"
    ".ok{color:var(--ok);background:color-mix(in srgb,var(--ok) 16%,transparent)}"
    ".bad{color:var(--bad);background:color-mix(in srgb,var(--bad) 16%,transparent)}"
    ".wait{color:var(--wait);background:color-mix(in srgb,var(--wait) 16%,transparent)}"
    "h1{font-size:20px;margin:0 0 8px}"
    "p{margin:0;color:var(--muted)}"
    ".hint{margin-top:20px;font-size:13px}";

constexpr std::string_view kScript = "history.replaceState(null, '', location.pathname);";

constexpr std::string_view kLogo =
    "<svg class=\"logo\" viewBox=\"0 0 32 32\" role=\"img\" aria-label=\"Tarvik\">"
    "<rect width=\"32\" height=\"32\" rx=\"8\" fill=\"#5b6cff\"/>"
    "<path d=\"M9 10h14M16 10v13\" stroke=\"#fff\" stroke-width=\"3\" stroke-linecap=\"round\" fill=\"none\"/>"
    "</svg>";

struct PageText {
  std::string_view title;
  std::string_view text;
  std::string_view tone;
  std::string_view icon;
};

PageText textFor(CustomerLoginCallbackOutcome outcome) {
  switch (outcome) {
    case CustomerLoginCallbackOutcome::succeeded:
      return {"로그인했어요", "Tarvik로 돌아가면 바로 이어서 쓸 수 있어요.", "ok", "M5 12.5l4.5 4.5L19 7.5"};
    case CustomerLoginCallbackOutcome::failed:
      return {"로그인을 마치지 못했어요", "Tarvik로 돌아가 다시 시도해 주세요.", "bad", "M12 7.5v6M12 17h.01"};
    case CustomerLoginCallbackOutcome::pending:
      return {"로그인을 마무리하고 있어요", "결과는 Tarvik에서 확인할 수 있어요.", "wait",
              "M7 12h.01M12 12h.01M17 12h.01"};
    case CustomerLoginCallbackOutcome::expired:
      break;
  }
  return {"이 로그인 창은 더 이상 쓸 수 없어요", "Tarvik에서 로그인을 다시 시작해 주세요.", "wait", "M12 7.5v6M12 17h.01"};
}

}  // namespace

std::string_view CustomerLoginCallbackPage::styleSheet() { return kStyle; }

std::string_view CustomerLoginCallbackPage::script() { return kScript; }

std::string CustomerLoginCallbackPage::hashOf(std::string_view text) {
  const auto digest = platform::sha256(text);
  return "sha256-" + base64Standard(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string CustomerLoginCallbackPage::policyFor(std::string_view style, std::string_view script) {
  std::string policy = "default-src 'none'; style-src '";
  policy += hashOf(style);
  policy += "'; script-src '";
  policy += hashOf(script);
  policy += "'; img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  return policy;
}

std::string CustomerLoginCallbackPage::contentSecurityPolicy() const { return policyFor(kStyle, kScript); }

std::string CustomerLoginCallbackPage::html() const {
  const auto page = textFor(outcome_);
  std::string out;
  out += "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  out += "<meta name=\"color-scheme\" content=\"dark light\">";
  out += "<link rel=\"icon\" href=\"data:,\">";
  out += "<title>";
  out += page.title;
  out += " · Tarvik</title><style>";
  out += kStyle;
  out += "</style></head><body><main class=\"card\">";
  out += kLogo;
  out += "<div class=\"mark ";
  out += page.tone;
  out += "\"><svg viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path d=\"";
  out += page.icon;
  out += "\"/></svg></div><h1>";
  out += page.title;
  out += "</h1><p>";
  out += page.text;
  out += "</p><p class=\"hint\">이 탭은 닫아도 돼요.</p></main><script>";
  out += kScript;
  out += "</script></body></html>";
  return out;
}

}  // namespace tarvik
