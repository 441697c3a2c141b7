#include "app/run/preview/preview_page_scripts.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

namespace {

constexpr std::string_view kPageScriptsProbe =
    "!!(window.tarvikPreviewTheme?.version === 1 && typeof window.tarvikPreviewTheme.setTheme === \"function\")";

constexpr std::string_view kPageScriptsBackground = R"js((() => {
  const own = window.tarvikPreviewTheme?.getBackgroundColor?.();
  if (typeof own === 'string') return own;
  if (document.querySelector('flutter-view, flt-glass-pane')) return null;
  for (const element of [document.body, document.documentElement]) {
    if (!element) continue;
    const colour = getComputedStyle(element).backgroundColor;
    if (colour && colour !== 'transparent' && colour !== 'rgba(0, 0, 0, 0)') return colour;
  }
  return null;
})())js";

constexpr std::string_view kPageScriptsMeasurement = R"js(((drawing) => {
  const key = Symbol.for('tarvik.preview.measurements');
  let host = document[key];
  if (drawing === null) {
    if (host) host.remove();
    delete document[key];
    return false;
  }
  if (!host || !host.isConnected) {
    host = document.createElement('div');
    host.setAttribute('aria-hidden', 'true');
    host.setAttribute('style', 'all:initial!important;position:fixed!important;inset:0!important;display:block!important;z-index:2147483647!important;pointer-events:none!important;overflow:hidden!important;');
    host.attachShadow({ mode: 'open' });
    document.documentElement.appendChild(host);
    document[key] = host;
  }
  const svg = new DOMParser().parseFromString(drawing, 'image/svg+xml').documentElement;
  svg.setAttribute('style', 'display:block;width:100%;height:100%;pointer-events:none');
  host.shadowRoot.replaceChildren(document.importNode(svg, true));
  return true;
}))js";

constexpr std::string_view kPageScriptsSafeArea = R"js(((edges) => {
  const key = Symbol.for('tarvik.preview.safeArea');
  const resize = () => (window.visualViewport ?? window).dispatchEvent(new Event('resize'));
  const previous = document[key];
  let removed = false;
  if (previous) {
    if (edges !== null && previous.edges.length === edges.length &&
        previous.edges.every((value, i) => value === edges[i])) {
      previous.apply();
      return true;
    }
    previous.stop();
    delete document[key];
    removed = true;
  }
  if (edges === null) {
    if (removed) resize();
    return true;
  }
  const sides = ['top', 'right', 'bottom', 'left'];
  let probe = null;
  let meta = null;
  let undo = null;
  const apply = () => {
    const nextProbe = document.querySelector('[flt-safe-area-probe]');
    const nextMeta = document.querySelector('meta[flt-viewport][name="viewport"]');
    if (!nextProbe || !nextMeta || (nextProbe === probe && nextMeta === meta)) return;
    if (undo) undo();
    probe = nextProbe;
    meta = nextMeta;
    const content = meta.getAttribute('content');
    const paddings = sides.map((side) => [probe.style.getPropertyValue('padding-' + side),
                                          probe.style.getPropertyPriority('padding-' + side)]);
    const entries = (content ?? '').split(',').map((entry) => entry.trim())
        .filter((entry) => entry !== '' && !entry.startsWith('viewport-fit='));
    entries.push('viewport-fit=cover');
    meta.setAttribute('content', entries.join(', '));
    sides.forEach((side, i) => probe.style.setProperty('padding-' + side, edges[i] + 'px', 'important'));
    const appliedProbe = probe;
    const appliedMeta = meta;
    undo = () => {
      if (content === null) appliedMeta.removeAttribute('content');
      else appliedMeta.setAttribute('content', content);
      sides.forEach((side, i) => appliedProbe.style.setProperty('padding-' + side, paddings[i][0], paddings[i][1]));
      undo = null;
    };
    resize();
  };
  const observer = new MutationObserver(apply);
  for (const parent of [document.head, document.body]) {
    if (parent) observer.observe(parent, { childList: true });
  }
  document[key] = {
    edges,
    apply,
    stop: () => {
      observer.disconnect();
      if (undo) undo();
      probe = null;
      meta = null;
    },
  };
  apply();
  return true;
}))js";

}  // namespace

bool isPageTrue(std::string_view scriptResult) {
  return scriptResult == "true" || scriptResult == "\"true\"";
}

std::string_view previewThemeProbeScript() { return kPageScriptsProbe; }

std::string previewThemeApplyScript(std::string_view themeJson) {
  std::string script = "window.tarvikPreviewTheme?.version === 1 && window.tarvikPreviewTheme.setTheme(";
  script += themeJson;
  script += ") === true";
  return script;
}

std::string_view previewBackgroundScript() { return kPageScriptsBackground; }

std::string previewMeasurementScript(const std::optional<std::string>& svg) {
  std::string script(kPageScriptsMeasurement);
  script += '(';
  script += svg ? nlohmann::json(*svg).dump() : std::string("null");
  script += ')';
  return script;
}

std::string previewSafeAreaScript(const std::optional<engine::EdgeInsets>& insets) {
  std::string script(kPageScriptsSafeArea);
  script += '(';
  script += insets ? nlohmann::json::array({insets->top, insets->right, insets->bottom, insets->left}).dump()
                   : std::string("null");
  script += ')';
  return script;
}

}  // namespace tarvik
