#include "engine/headless/widget_tester.hpp"

#include "engine/painting/image_loading.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/fs/atomic_file.hpp"

#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tarvik::engine {

namespace find {

Finder byKey(const Key& key) {
  return {[key](const Element& e) { return e.widget().key() == key; }, "key " + key.describe()};
}

namespace {
std::optional<std::string> textOf(const Widget& w) {
  if (auto* t = dynamic_cast<const Text*>(&w)) return t->props.span ? t->props.span->toPlainText() : t->props.text;
  if (auto* r = dynamic_cast<const RichText*>(&w)) return r->props.text.toPlainText();
  return std::nullopt;
}
}  // namespace

Finder text(const std::string& text) {
  return {[text](const Element& e) {
            if (dynamic_cast<const RichText*>(&e.widget()) &&
                e.parent() && dynamic_cast<const Text*>(&e.parent()->widget())) {
              return false;  // the Text above already matched
            }
            auto t = textOf(e.widget());
            return t && *t == text;
          },
          "text \"" + text + "\""};
}

Finder textContaining(const std::string& fragment) {
  return {[fragment](const Element& e) {
            if (dynamic_cast<const RichText*>(&e.widget()) && e.parent() &&
                dynamic_cast<const Text*>(&e.parent()->widget())) {
              return false;
            }
            auto t = textOf(e.widget());
            return t && t->find(fragment) != std::string::npos;
          },
          "text containing \"" + fragment + "\""};
}

Finder byTypeInfo(const std::type_info& type, std::string name) {
  return {[&type](const Element& e) { return typeid(e.widget()) == type; }, "type " + name};
}

Finder byPredicate(std::function<bool(const Widget&)> predicate, std::string description) {
  return {[predicate](const Element& e) { return predicate(e.widget()); }, std::move(description)};
}

}  // namespace find

GoldenComparison compareWithGolden(const Image& image, const std::string& path, int tolerance, double maxFraction) {
  GoldenComparison r;
  const char* update = std::getenv("TARVIK_UPDATE_GOLDENS");
  if ((update && std::string(update) == "1") || !std::filesystem::exists(path)) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const auto png = image.encodePng();
    platform::atomicReplace(path, std::string(png.begin(), png.end()));
    r.updated = true;
    r.matches = update && std::string(update) == "1";
    r.message = r.matches ? "golden written: " + path : "golden was missing and has been written: " + path;
    return r;
  }
  const std::string data = platform::readFileBytes(path);
  Image golden = decodeImageSync(std::vector<std::uint8_t>(data.begin(), data.end()));
  if (golden.width() != image.width() || golden.height() != image.height()) {
    r.message = "size differs: golden " + std::to_string(golden.width()) + "x" + std::to_string(golden.height()) +
                ", actual " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    return r;
  }
  long different = 0;
  const std::size_t rowBytes = std::size_t(image.width()) * sizeof(std::uint32_t);
  for (int y = 0; y < image.height(); ++y) {
    // Equal premultiplied pixels are equal after unpremultiplying too, so only a row that
    // differs in its raw bytes needs the per-pixel comparison.
    if (std::memcmp(image.premultipliedRow(y), golden.premultipliedRow(y), rowBytes) == 0) continue;
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t a = image.pixel(x, y), b = golden.pixel(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) {
          ++different;
          break;
        }
      }
    }
  }
  r.differentFraction = double(different) / (double(image.width()) * image.height());
  r.matches = r.differentFraction <= maxFraction;
  r.message = std::to_string(different) + " pixels differ (" + std::to_string(r.differentFraction * 100) + "%)";
  if (!r.matches) {
    // The picture that failed, for a look beside the golden.
    const auto failures = std::filesystem::temp_directory_path() / "tarvik-golden-failures";
    std::error_code ec;
    std::filesystem::create_directories(failures, ec);
    const auto actual = failures / std::filesystem::path(path).filename();
    const auto png = image.encodePng();
    try {
      platform::atomicReplace(actual, std::string(png.begin(), png.end()));
      r.message += "; this run's picture: " + actual.string();
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.engine.headless",
                              "the failed run's picture is only a help; the comparison stands without it");
    }
  }
  return r;
}

WidgetTester::WidgetTester(Size size, double dpr)
    : clock_(std::make_unique<platform::FakeClock>(loop_.context())) {
  HeadlessHost::Options options;
  options.size = size;
  options.devicePixelRatio = dpr;
  options.clock = clock_.get();
  host_ = std::make_unique<HeadlessHost>(loop_, options);
  textInputHost_ = std::make_unique<TestTextInputHost>();
  cursorHost_ = std::make_unique<TestMouseCursorHost>();
  auto& d = dispatcher();
  d.setClock(clock_.get());
  d.setTextInputHost(textInputHost_.get());
  d.setMouseCursorHost(cursorHost_.get());
}

WidgetTester::~WidgetTester() {
  auto& d = host_->binding().platformDispatcher();
  d.setTextInputHost(nullptr);
  d.setMouseCursorHost(nullptr);
  d.setClock(nullptr);
  host_.reset();
  // Let work off the loop (image decodes) deliver before the loop goes away.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    loop_.context().restart();
    loop_.context().poll();
    if (pendingImageDecodes() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < deadline);
}

void WidgetTester::pumpWidget(WidgetRef widget) {
  host_->setRoot(std::move(widget));
  host_->pumpFrame();
}

void WidgetTester::pump(std::chrono::milliseconds elapsed) {
  // Work posted by input handlers (focus changes) runs first, as a real loop would.
  clock_->flush();
  if (elapsed.count() > 0) clock_->advance(elapsed);
  if (host_->frameRequested()) host_->pumpFrame();
}

int WidgetTester::pumpAndSettle(std::chrono::milliseconds step, int maxFrames) {
  int frames = 0;
  clock_->flush();
  while (host_->frameRequested() && frames < maxFrames) {
    clock_->advance(step);
    host_->pumpFrame();
    ++frames;
  }
  return frames;
}

bool WidgetTester::runAsync(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    loop_.context().restart();
    loop_.context().poll();
    if (done()) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (host_->frameRequested()) host_->pumpFrame();
  return true;
}

std::vector<Element*> WidgetTester::findAll(const Finder& finder) const {
  std::vector<Element*> out;
  std::function<void(Element&)> visit = [&](Element& e) {
    if (finder.matches(e)) out.push_back(&e);
    e.visitChildren(visit);
  };
  if (Element* root = host_->binding().rootElement()) visit(*root);
  return out;
}

Element& WidgetTester::element(const Finder& finder) const {
  auto all = findAll(finder);
  if (all.size() != 1) {
    throw platform::StateError("FINDER", "expected one element for " + finder.description + ", found " +
                                             std::to_string(all.size()));
  }
  return *all.front();
}

RenderObject& WidgetTester::renderObject(const Finder& finder) const {
  RenderObject* r = element(finder).findRenderObject();
  if (!r) throw platform::StateError("FINDER", "no render object for " + finder.description);
  return *r;
}

Rect WidgetTester::getRect(const Finder& finder) const {
  auto& box = dynamic_cast<RenderBox&>(renderObject(finder));
  const Matrix4 m = box.getTransformTo(nullptr);
  return m.transformRect(Rect::fromLTWH(0, 0, box.size().width, box.size().height));
}

std::vector<RenderObject*> WidgetTester::hitTest(Offset position) {
  std::vector<RenderObject*> out;
  const HitTestResult result = host_->binding().renderView().hitTestAt(position);
  for (const auto& entry : result.path()) {
    if (auto* r = dynamic_cast<RenderObject*>(entry.target())) out.push_back(r);
  }
  return out;
}

GoldenComparison WidgetTester::matchesGolden(const std::string& goldenPath, int tolerance, double maxFraction) const {
  return compareWithGolden(capture(), goldenPath, tolerance, maxFraction);
}

}  // namespace tarvik::engine
