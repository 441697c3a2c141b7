// Project knowledge against the plainest work on the same data.
// Retrieval: a generated graph of 10,000 documents (a page and three headings each, about
// 2 KB of section text per document, links between documents) answers three-term
// questions through the knowledge retriever, once on its built index and once as the
// first search of a fresh graph object, which builds the index; the baseline scans the
// same lower-cased texts of every node with one substring search per term.
// The largest graph the product loads: 300 such documents merged with a code graph of
// 50,000 nodes and 200,000 links, searched the same two ways.
// Trace view: a trace of 60 shown nodes plays in the room the page gives it, one 16 ms
// frame per iteration while its hops grow with their comets, drawn as the program draws
// it (the engine redraws what changed) and once composited in full. The baseline is the
// finished frame: the same view's finished picture, the motion moved by 0.1 ms a frame
// within its settled end so that every frame rebuilds and repaints as playback does,
// composited in full. The last case leaves that finished picture to the engine's damage
// tracking, which then draws nothing: it measures the rebuild alone.
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/knowledge/knowledge_corpus_reader.hpp"
#include "app/knowledge/knowledge_graph.hpp"
#include "app/knowledge/knowledge_graph_loader.hpp"
#include "app/knowledge/knowledge_query_terms.hpp"
#include "app/knowledge/knowledge_retriever.hpp"
#include "app/knowledge/knowledge_text.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/knowledge/knowledge_trace_layout.hpp"
#include "app/knowledge/knowledge_trace_motion.hpp"
#include "app/knowledge/views/knowledge_palette.hpp"
#include "app/knowledge/views/knowledge_trace_view.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/rendering/render_view.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------
// Generated documents

/// splitmix64: the same numbers on every machine and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  /// Skewed towards 0: a few words are everywhere, most are rare.
  std::size_t skewed(std::size_t n) {
    const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
    return std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * u * u * u));
  }

 private:
  std::uint64_t state_;
};

/// About 3,000 made-up English words and 40 Korean ones, in a fixed order.
const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    static constexpr std::array<std::string_view, 24> heads{"ka", "lo", "mi", "ren", "sto", "vel", "dra", "qui",
                                                            "nor", "pel", "tav", "gri", "sen", "bro", "fal", "hun",
                                                            "jor", "wex", "zel", "cor", "mar", "pri", "tes", "vun"};
    static constexpr std::array<std::string_view, 16> middles{"an", "er", "ol", "ix", "um", "ar", "en", "ir",
                                                              "os", "ut", "al", "ev", "on", "id", "ap", "es"};
    static constexpr std::array<std::string_view, 8> tails{"", "t", "ge", "ning", "s", "der", "lo", "ck"};
    static constexpr std::array<std::string_view, 40> korean{
        "설정", "로그인", "세션", "배포", "결제", "알림", "화면", "검색", "권한", "동기화", "저장소", "빌드", "테스트", "캐시",
        "오류", "계정", "토큰", "만료", "업데이트", "서버", "요청", "응답", "목록", "상태", "주문", "예약", "회원", "가입",
        "비밀번호", "이메일", "프로필", "장바구니", "상품", "카테고리", "리뷰", "쿠폰", "배송", "환불", "문의", "공지"};
    std::vector<std::string> out;
    for (const auto tail : tails) {
      for (const auto head : heads) {
        for (const auto middle : middles) out.push_back(std::string(head) + std::string(middle) + std::string(tail));
      }
    }
    // Interleave the Korean words among the frequent ones.
    for (std::size_t i = 0; i < korean.size(); ++i) out.insert(out.begin() + static_cast<std::ptrdiff_t>(i * 7 + 3), std::string(korean[i]));
    return out;
  }();
  return words;
}

constexpr std::array<std::string_view, 8> kParticles{"을", "를", "에서", "이", "가", "의", "으로", "는"};

std::string word(Random& random) {
  const auto& words = vocabulary();
  std::string w = words[random.skewed(words.size())];
  // Korean words carry a particle now and then, as they do in prose.
  if (static_cast<unsigned char>(w[0]) >= 0x80 && random.below(3) == 0) w += kParticles[random.below(kParticles.size())];
  return w;
}

std::string capitalised(std::string w) {
  if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
  return w;
}

std::string documentPath(std::size_t i) {
  return "docs/area" + std::to_string(i % 50) + "/topic-" + std::to_string(i) + ".md";
}

/// About `bytes` of prose: sentences of skewed words, now and then a link to another of
/// the `documents` documents or an inline code name.
std::string sectionText(Random& random, std::size_t bytes, std::size_t self, std::size_t documents,
                        const std::vector<std::string>& codeNames) {
  std::string text;
  while (text.size() < bytes) {
    std::string sentence = capitalised(word(random));
    const std::size_t length = 6 + random.below(10);
    for (std::size_t i = 0; i < length; ++i) {
      sentence += ' ';
      sentence += word(random);
    }
    const std::size_t extra = random.below(12);
    if (extra == 0) {
      std::size_t other = random.below(documents);
      if (other == self) other = (other + 1) % documents;
      sentence += " (see [" + word(random) + "](../area" + std::to_string(other % 50) + "/topic-" + std::to_string(other) + ".md))";
    } else if (extra == 1 && !codeNames.empty()) {
      sentence += " `" + codeNames[random.below(codeNames.size())] + "`";
    }
    text += sentence;
    text += random.below(4) == 0 ? ".\n\n" : ". ";
  }
  return text;
}

/// A document: a title heading and two subheadings, each over a third of `bytes` of text.
KnowledgeSource document(Random& random, std::size_t i, std::size_t documents, std::size_t bytes,
                         const std::vector<std::string>& codeNames) {
  std::string text = "# " + capitalised(word(random)) + " " + word(random) + " " + word(random) + "\n\n";
  text += sectionText(random, bytes / 3, i, documents, codeNames);
  for (int h = 0; h < 2; ++h) {
    text += "\n\n## " + capitalised(word(random)) + " " + word(random) + "\n\n";
    text += sectionText(random, bytes / 3, i, documents, codeNames);
  }
  return {.path = documentPath(i), .text = std::move(text)};
}

std::vector<KnowledgeSource> documents(std::size_t count, const std::vector<std::string>& codeNames) {
  Random random(48);
  std::vector<KnowledgeSource> sources;
  sources.reserve(count);
  for (std::size_t i = 0; i < count; ++i) sources.push_back(document(random, i, count, 2048, codeNames));
  std::sort(sources.begin(), sources.end(),
            [](const KnowledgeSource& a, const KnowledgeSource& b) { return KnowledgeText::less(a.path, b.path); });
  return sources;
}

/// Three-term questions: a frequent, a middling and a rarer word, some Korean with
/// particles, wrapped in stop words as people ask.
const std::vector<std::string>& questions() {
  static const std::vector<std::string> list = [] {
    const auto& words = vocabulary();
    std::vector<std::string> out;
    for (std::size_t q = 0; q < 12; ++q) {
      const std::string& c = words[500 + (q * 131) % 1500];
      if (q % 4 == 3) {
        // The Korean words sit at every seventh place from the fourth.
        const std::string& a = words[3 + 7 * ((q * 3) % 40)];
        const std::string& b = words[3 + 7 * ((q * 3 + 11) % 40)];
        out.push_back(a + "을 " + b + "에서 " + c + " 어떻게 해요?");
      } else {
        const std::string& a = words[(q * 5 + 1) % 60];
        const std::string& b = words[60 + (q * 37) % 400];
        out.push_back("How does the " + a + " " + b + " " + c + " work?");
      }
    }
    return out;
  }();
  return list;
}

// ---------------------------------------------------------------------------------------
// The code graph of the largest project

struct CodeGraph {
  std::string json;
  std::vector<std::string> names;
};

/// 50,000 nodes (code, a tenth rationale with notes, the rest concepts) and 200,000
/// links, a few nodes being hubs.
const CodeGraph& codeGraph() {
  static const CodeGraph graph = [] {
    constexpr std::size_t kNodes = 50000;
    constexpr std::size_t kLinks = 200000;
    Random random(4848);
    const auto& words = vocabulary();
    CodeGraph out;
    nlohmann::json nodes = nlohmann::json::array();
    for (std::size_t i = 0; i < kNodes; ++i) {
      const std::string type = i % 10 == 9 ? "rationale" : i % 10 >= 7 ? "concept" : "code";
      const std::string owner = capitalised(words[random.below(words.size())]) + capitalised(words[random.below(words.size())]);
      std::string label = type == "code" ? owner + "." + words[random.below(words.size())] + "()" : owner;
      nlohmann::json node = {{"id", "n" + std::to_string(i)},
                             {"label", label},
                             {"file_type", type},
                             {"source_file", "lib/area" + std::to_string(i % 50) + "/" + words[i % words.size()] + ".dart"},
                             {"source_location", "L" + std::to_string(1 + random.below(900))}};
      if (type == "rationale") {
        std::string note;
        for (int w = 0; w < 30; ++w) note += word(random) + " ";
        node["rationale"] = note;
      }
      if (type == "code" && i % 40 == 0) out.names.push_back(owner + "." + label.substr(owner.size() + 1));
      nodes.push_back(std::move(node));
    }
    static constexpr std::array<std::string_view, 4> relations{"calls", "imports", "uses", "defines"};
    static constexpr std::array<std::string_view, 3> confidences{"EXTRACTED", "INFERRED", "AMBIGUOUS"};
    nlohmann::json links = nlohmann::json::array();
    for (std::size_t i = 0; i < kLinks; ++i) {
      const std::size_t source = random.below(kNodes);
      // One link in twenty goes to one of 200 hubs.
      const std::size_t target = random.below(20) == 0 ? random.below(200) * 250 : random.below(kNodes);
      links.push_back({{"source", "n" + std::to_string(source)},
                       {"target", "n" + std::to_string(target)},
                       {"relation", relations[random.below(relations.size())]},
                       {"confidence", confidences[random.below(5) < 3 ? 0 : 1 + random.below(2)]}});
    }
    out.json = nlohmann::json{{"graph", {{"schema_version", 1}, {"graphify_version", "0.4.2"}}},
                              {"nodes", std::move(nodes)},
                              {"links", std::move(links)}}
                   .dump();
    return out;
  }();
  return graph;
}

// ---------------------------------------------------------------------------------------
// Retrieval

struct Corpus {
  KnowledgeGraph graph;
  /// Every node's label, text and source path, lower-cased, for the baseline.
  std::vector<std::string> texts;
  /// The words of each question as the baseline searches them.
  std::vector<std::vector<std::string>> terms;
  std::size_t sourceBytes = 0;
};

Corpus corpusOf(KnowledgeCorpus corpus) {
  Corpus out;
  for (const auto& source : corpus.sources) out.sourceBytes += source.text.size();
  out.graph = KnowledgeGraphBuilder::build(corpus, "/project");
  out.texts.reserve(out.graph.length());
  for (const KnowledgeNode& node : out.graph.nodes()) {
    out.texts.push_back(KnowledgeText::toLower(node.label + "\n" + node.text + "\n" + node.sourceFile.value_or("")));
  }
  for (const auto& question : questions()) out.terms.push_back(KnowledgeQueryTerms::split(question));
  return out;
}

const Corpus& tenThousand() {
  static const Corpus corpus = corpusOf({.sources = documents(10000, {})});
  return corpus;
}

const Corpus& largest() {
  static const Corpus corpus = [] {
    const CodeGraph& code = codeGraph();
    return corpusOf({.sources = documents(KnowledgeCorpusReader::kMaxDocuments, code.names),
                     .graphifyText = code.json,
                     .graphify = GraphifyStatus::merged});
  }();
  return corpus;
}

void label(benchmark::State& state, const Corpus& corpus, const std::string& what) {
  state.SetLabel(what + ", " + std::to_string(corpus.graph.length()) + " nodes, " +
                 std::to_string(corpus.graph.edges().size()) + " edges, " + std::to_string(corpus.sourceBytes / 1024) +
                 " KiB of documents");
}

void search(benchmark::State& state, const Corpus& corpus) {
  const KnowledgeRetriever retriever;
  // The index is built before timing starts, as after the page's first question.
  std::size_t found = 0;
  for (const auto& question : questions()) found += retriever.search(corpus.graph, question).nodes.size();
  std::size_t q = 0;
  for (auto _ : state) {
    auto trace = retriever.search(corpus.graph, questions()[q]);
    benchmark::DoNotOptimize(trace);
    q = (q + 1) % questions().size();
  }
  state.counters["nodes_per_trace"] = static_cast<double>(found) / static_cast<double>(questions().size());
}

void firstSearch(benchmark::State& state, const Corpus& corpus) {
  const KnowledgeRetriever retriever;
  std::size_t q = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A copy is a new graph object without an index.
    auto fresh = std::make_unique<KnowledgeGraph>(corpus.graph);
    state.ResumeTiming();
    auto trace = retriever.search(*fresh, questions()[q]);
    benchmark::DoNotOptimize(trace);
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
    q = (q + 1) % questions().size();
  }
}

void plainScan(benchmark::State& state, const Corpus& corpus) {
  std::size_t q = 0;
  for (auto _ : state) {
    std::size_t hits = 0;
    const auto& terms = corpus.terms[q];
    for (const auto& text : corpus.texts) {
      for (const auto& term : terms) hits += text.find(term) != std::string::npos;
    }
    benchmark::DoNotOptimize(hits);
    q = (q + 1) % questions().size();
  }
}

void BM_Search(benchmark::State& state) {
  search(state, tenThousand());
  label(state, tenThousand(), "retriever, built index");
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
void BM_FirstSearch(benchmark::State& state) {
  firstSearch(state, tenThousand());
  label(state, tenThousand(), "retriever, first search with the index build");
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond);
void BM_Baseline_PlainScan(benchmark::State& state) {
  plainScan(state, tenThousand());
  label(state, tenThousand(), "one substring search per term and node");
}
BENCHMARK(BM_Baseline_PlainScan)->Unit(benchmark::kMillisecond);

void BM_LargestGraph_Search(benchmark::State& state) {
  search(state, largest());
  label(state, largest(), "retriever, built index");
}
BENCHMARK(BM_LargestGraph_Search)->Unit(benchmark::kMillisecond);
void BM_LargestGraph_FirstSearch(benchmark::State& state) {
  firstSearch(state, largest());
  label(state, largest(), "retriever, first search with the index build");
}
BENCHMARK(BM_LargestGraph_FirstSearch)->Unit(benchmark::kMillisecond);
void BM_LargestGraph_Baseline_PlainScan(benchmark::State& state) {
  plainScan(state, largest());
  label(state, largest(), "one substring search per term and node");
}
BENCHMARK(BM_LargestGraph_Baseline_PlainScan)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// Trace view

constexpr std::array<std::string_view, 10> kLabels{"세션 관리", "Login flow", "refresh_token.dart", "쿠키 정책",
                                                   "결제 실패 처리", "AppState.load()", "README.md", "배포 설정",
                                                   "유휴 시간 제한", "RouterDelegate"};

/// A breadth-first answer whose 60 nodes are all shown: three seeds and five further
/// rings of 9, 12, 14, 14 and 8 nodes, each node under one of the ring inside it, 57
/// reached hops of every confidence, 12 cross links and six evidence items.
KnowledgeTrace sixtyNodes() {
  KnowledgeTrace trace;
  trace.question = "로그인 세션이 만료되면 결제는 어떻게 돼?";
  trace.terms = {"로그인", "세션", "만료"};
  constexpr std::array<int, 6> rings{3, 9, 12, 14, 14, 8};
  std::vector<std::vector<std::string>> byRing;
  int n = 0;
  for (std::size_t ring = 0; ring < rings.size(); ++ring) {
    byRing.emplace_back();
    for (int i = 0; i < rings[ring]; ++i, ++n) {
      const std::string id = "node" + std::to_string(n);
      KnowledgeTraceNode node{.id = id,
                              .label = std::string(kLabels[static_cast<std::size_t>(n) % kLabels.size()]) + " " + std::to_string(n),
                              .kind = static_cast<KnowledgeNodeKind>(n % 5),
                              .distance = static_cast<int>(ring),
                              .sourceFile = "docs/area" + std::to_string(n % 4) + ".md",
                              .line = 1 + n * 3,
                              .score = n % 3 == 0 ? 1.0 + n : 0};
      if (ring == 0) {
        trace.seeds.push_back(id);
      } else {
        const auto& inner = byRing[ring - 1];
        node.parent = inner[static_cast<std::size_t>(i) % inner.size()];
        trace.hops.push_back({.source = *node.parent,
                              .target = id,
                              .relation = "contains",
                              .depth = static_cast<int>(ring),
                              .confidence = static_cast<KnowledgeConfidence>(n % 3),
                              .reached = id});
      }
      byRing.back().push_back(id);
      trace.nodes.push_back(std::move(node));
    }
  }
  for (int i = 0; i < 12; ++i) {
    trace.hops.push_back({.source = "node" + std::to_string(3 + i * 4), .target = "node" + std::to_string(20 + i * 3),
                          .relation = "references", .depth = 3, .confidence = KnowledgeConfidence::inferred});
  }
  for (int rank = 1; rank <= 6; ++rank) {
    const KnowledgeTraceNode& node = trace.nodes[static_cast<std::size_t>(rank * 9)];
    KnowledgeEvidence evidence{.rank = rank,
                               .nodeId = node.id,
                               .label = node.label,
                               .kind = node.kind,
                               .sourceFile = *node.sourceFile,
                               .line = node.line,
                               .endLine = *node.line + 8,
                               .excerpt = "세션이 만료되면 refresh token 으로 한 번 다시 시도하고, 실패하면 로그인 화면으로 돌아갑니다.",
                               .terms = {"세션", "만료"}};
    for (std::optional<std::string> at = node.id; at;) {
      evidence.via.insert(evidence.via.begin(), *at);
      const auto& parent = trace.nodes[std::stoul(at->substr(4))].parent;
      at = parent;
    }
    trace.evidence.push_back(std::move(evidence));
  }
  trace.depth = 5;
  trace.visited = 60;
  trace.graphSize = 40000;
  return trace;
}

class HostTickers final : public engine::TickerProvider {
 public:
  explicit HostTickers(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  std::unique_ptr<engine::Ticker> createTicker(engine::Ticker::TickCallback onTick) override {
    return std::make_unique<engine::Ticker>(scheduler_, std::move(onTick));
  }

 private:
  engine::Scheduler& scheduler_;
};

/// The trace view on the page's dark ground, in the kit's app and the main window's theme.
WidgetRef traceView(const KnowledgeTrace& trace, const KnowledgeTraceLayout& layout, KnowledgeTraceMotion& motion) {
  const kit::ThemeData& theme = RenewalTokens::theme();
  return kit::KuvoApp({.home = engine::ColoredBox({.color = KnowledgePalette::background,
                                                   .child = KnowledgeTraceView({.trace = &trace, .layout = &layout, .motion = &motion})}),
                       .theme = theme,
                       .darkTheme = theme,
                       .themeMode = CoreThemeMode::dark});
}

enum class TraceFrame {
  /// Playback while the hops grow with their comets; the engine redraws what changed.
  playing,
  /// The same playback, composited in full as the finished picture is below.
  playingInFull,
  /// The settled picture rebuilt and repainted as playback does, composited in full.
  finished,
  /// The same, left to the engine's damage tracking: nothing changes, nothing is drawn.
  finishedRebuildOnly,
};

// The room the page gives the trace view in a 1280 by 800 window, beside the 360-wide
// evidence panel and its divider.
constexpr engine::Size kTraceRoom{919, 800};

void traceFrames(benchmark::State& state, TraceFrame kind) {
  views::ensureTarvikFontsRegistered();
  const KnowledgeTrace trace = sixtyNodes();
  const KnowledgeTraceLayout layout = KnowledgeTraceLayout::of(trace, 1);
  const int evidence = static_cast<int>(trace.evidence.size());
  const bool playing = kind == TraceFrame::playing || kind == TraceFrame::playingInFull;
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::HeadlessHost host{loop, {.size = kTraceRoom, .clock = &clock}};
  HostTickers tickers(host.scheduler());
  KnowledgeTraceMotion motion(tickers);
  host.setRoot(traceView(trace, layout, motion));
  // Playback frames are 16 ms apart. The settled picture is kept by frames 0.1 ms apart in
  // the last 0.03 s of the schedule, after the last badge has popped up: the motion still
  // notifies and the edges repaint, as during playback, but nothing on screen changes.
  const platform::Duration step = playing ? platform::Duration(16ms) : platform::Duration(100us);
  const auto frame = [&] {
    clock.advance(step);
    host.pumpFrame();
    if (kind == TraceFrame::finished || kind == TraceFrame::playingInFull) {
      host.binding().renderView().compositeFrame(host.surface(), host.options().background, true);
    }
  };
  motion.play(layout, evidence, trace.traversal);
  const double growFrom = motion.hopWindows().front().first;
  double growTo = 0;
  for (const auto& window : motion.hopWindows()) growTo = std::max(growTo, window.second);
  const double from = playing ? growFrom : motion.duration() - 0.03;
  const double to = playing ? growTo : motion.duration() - 0.001;
  const auto restart = [&] {
    motion.play(layout, evidence, trace.traversal);
    motion.advance(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(from)));
    host.pumpFrame();
  };
  restart();
  for (int i = 0; i < 10; ++i) frame();
  restart();
  double damaged = 0;
  for (auto _ : state) {
    if (motion.time() >= to) {
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
    frame();
    const engine::Rect damage = host.lastDamage();
    benchmark::DoNotOptimize(damage);
    damaged += damage.width() * damage.height();
  }
  // The share of the room the engine found changed, whatever the frame then composited.
  state.counters["damaged_share"] =
      damaged / (kTraceRoom.width * kTraceRoom.height * static_cast<double>(state.iterations()));
  state.counters["shown_nodes"] = static_cast<double>(layout.slots.size());
  state.counters["shown_hops"] = static_cast<double>(layout.shownHops.size());
  switch (kind) {
    case TraceFrame::playing:
      state.SetLabel("60 nodes, hops growing with comets, 919x800");
      break;
    case TraceFrame::playingInFull:
      state.SetLabel("60 nodes, hops growing with comets, composited in full, 919x800");
      break;
    case TraceFrame::finished:
      state.SetLabel("the finished picture, composited in full, 919x800");
      break;
    case TraceFrame::finishedRebuildOnly:
      state.SetLabel("the finished picture rebuilt, nothing to draw, 919x800");
      break;
  }
}

void BM_TraceViewPlayingFrame(benchmark::State& state) { traceFrames(state, TraceFrame::playing); }
BENCHMARK(BM_TraceViewPlayingFrame)->Unit(benchmark::kMicrosecond);
void BM_TraceViewPlayingFrameInFull(benchmark::State& state) { traceFrames(state, TraceFrame::playingInFull); }
BENCHMARK(BM_TraceViewPlayingFrameInFull)->Unit(benchmark::kMicrosecond);
void BM_Baseline_TraceViewFinishedFrame(benchmark::State& state) { traceFrames(state, TraceFrame::finished); }
BENCHMARK(BM_Baseline_TraceViewFinishedFrame)->Unit(benchmark::kMicrosecond);
void BM_Baseline_TraceViewFinishedRebuild(benchmark::State& state) {
  traceFrames(state, TraceFrame::finishedRebuildOnly);
}
BENCHMARK(BM_Baseline_TraceViewFinishedRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
