#include "engine/window/xdnd_target.hpp"

#include "engine/window/xdnd_data.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <vector>

namespace tarvik::engine {

namespace {

constexpr const char* kXdndLogger = "tarvik.engine.xdnd";
constexpr long kXdndVersion = 5;
constexpr long kMaxTypes = 256;

// Errors on our own connections are expected (a source window that went away in the middle
// of a drag) and ignored; errors of other connections go to the handler that was there
// before, which by default ends the process.
std::vector<Display*> watchedDisplays;
XErrorHandler previousErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  if (std::find(watchedDisplays.begin(), watchedDisplays.end(), display) != watchedDisplays.end()) return 0;
  return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

void watchErrors(Display* display) {
  if (watchedDisplays.empty()) previousErrorHandler = XSetErrorHandler(onXError);
  watchedDisplays.push_back(display);
}

void unwatchErrors(Display* display) {
  std::erase(watchedDisplays, display);
  if (!watchedDisplays.empty()) return;
  // Put the earlier handler back unless someone replaced ours meanwhile.
  const XErrorHandler current = XSetErrorHandler(previousErrorHandler);
  if (current != onXError) XSetErrorHandler(current);
}

std::string localHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

class XdndTarget::Impl {
 public:
  Impl(platform::EventLoop& loop, platform::Clock& clock, Display* display, ::Window target, ::Window root,
       std::function<double()> logicalPerPixel, Sink sink, XdndTargetLimits limits)
      : clock_(clock),
        display_(display),
        target_(target),
        root_(root),
        logicalPerPixel_(std::move(logicalPerPixel)),
        sink_(std::move(sink)),
        limits_(limits),
        hostName_(localHostName()),
        fd_(loop.context(), ConnectionNumber(display)) {
    watchErrors(display_);
    auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
    atoms_ = {atom("XdndAware"), atom("XdndProxy"), atom("XdndEnter"), atom("XdndPosition"), atom("XdndStatus"),
              atom("XdndLeave"), atom("XdndDrop"), atom("XdndFinished"), atom("XdndSelection"), atom("XdndTypeList"),
              atom("XdndActionList"), atom("XdndActionCopy"), atom("XdndActionMove"), atom("XdndActionLink"),
              atom("XdndActionAsk"), atom("INCR"), atom("_TARVIK_XDND_DATA")};
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    proxy_ = XCreateWindow(display_, root_, -100, -100, 1, 1, 0, CopyFromParent, InputOnly, static_cast<Visual*>(nullptr),
                           CWOverrideRedirect | CWEventMask, &attributes);
    const long version = kXdndVersion;
    XChangeProperty(display_, proxy_, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // A proxy names itself, so sources can tell it from a stale property.
    XChangeProperty(display_, proxy_, atoms_.proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy_), 1);
    XChangeProperty(display_, target_, atoms_.proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&proxy_), 1);
    // Some sources look for XdndAware on the window itself before they look for a proxy.
    XChangeProperty(display_, target_, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XSync(display_, False);
    drain();
  }

  ~Impl() {
    weak_.invalidate();
    stallTimer_.cancel();
    fd_.cancel();
    fd_.release();  // the display owns the descriptor
    XDeleteProperty(display_, target_, atoms_.proxy);
    XDestroyWindow(display_, proxy_);
    XSync(display_, False);
    unwatchErrors(display_);
    XCloseDisplay(display_);
  }

  /// Handles what the connection has queued, then waits for more.
  void drain() {
    auto alive = weak_.weak();
    while (alive && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      try {
        handle(event);
      } catch (const std::exception& e) {
        platform::logError(kXdndLogger, std::string("handling a drag message failed: ") + e.what());
      }
    }
    if (alive && !waiting_) {
      waiting_ = true;
      fd_.async_wait(boost::asio::posix::stream_descriptor::wait_read, [this, alive](const boost::system::error_code& ec) {
        if (!alive || ec) return;
        waiting_ = false;
        drain();
      });
    }
  }

 private:
  enum class Reading { nothing, files, text };

  void handle(const XEvent& event) {
    switch (event.type) {
      case ClientMessage: {
        const XClientMessageEvent& m = event.xclient;
        if (m.format != 32 || (m.window != target_ && m.window != proxy_)) return;
        if (m.message_type == atoms_.enter) enter(m);
        else if (m.message_type == atoms_.position) position(m);
        else if (m.message_type == atoms_.leave) leave(m);
        else if (m.message_type == atoms_.drop) drop(m);
        break;
      }
      case SelectionNotify:
        if (event.xselection.requestor == proxy_ && event.xselection.selection == atoms_.selection) converted(event.xselection);
        break;
      case DestroyNotify:
        // A source that goes away mid-drag sends no leave.
        if (source_ && event.xdestroywindow.window == source_) endAsLeave();
        break;
      case PropertyNotify:
        if (event.xproperty.window == proxy_ && event.xproperty.atom == atoms_.data &&
            event.xproperty.state == PropertyNewValue && incremental_ && reading_ != Reading::nothing) {
          readChunk();
        }
        break;
      default: break;
    }
  }

  // --- the drag ---

  void enter(const XClientMessageEvent& m) {
    if (reading_ != Reading::nothing) return;  // still reading the last drop
    const int version = int((static_cast<unsigned long>(m.data.l[1]) >> 24) & 0xFF);
    if (version > kXdndVersion) return;
    if (source_ && entered_) emit({DropEvent::Kind::leave});
    resetDrag();
    source_ = ::Window(m.data.l[0]);
    version_ = version;
    XSelectInput(display_, source_, StructureNotifyMask);
    std::vector<Atom> types;
    if (m.data.l[1] & 1) {
      types = atomList(source_, atoms_.typeList);
    } else {
      for (int i = 2; i <= 4; ++i)
        if (m.data.l[i]) types.push_back(Atom(m.data.l[i]));
    }
    offer_ = xdndOfferTypes(atomNames(types));
  }

  void position(const XClientMessageEvent& m) {
    if (!source_ || ::Window(m.data.l[0]) != source_ || reading_ != Reading::nothing) return;
    const auto packed = static_cast<unsigned long>(m.data.l[2]);
    const int rootX = int((packed >> 16) & 0xFFFF), rootY = int(packed & 0xFFFF);
    const Atom requested = version_ >= 2 ? Atom(m.data.l[4]) : atoms_.copy;
    operation_ = xdndDropOperation(offer_.hasFiles() || offer_.hasText(), allowedOperations(requested));
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display_, root_, target_, rootX, rootY, &x, &y, &child);
    position_ = Offset{double(x), double(y)} * logicalPerPixel_();
    sendStatus();
    if (operation_ == DropOperation::none) return;
    const DropEvent::Kind kind = entered_ ? DropEvent::Kind::over : DropEvent::Kind::enter;
    entered_ = true;
    emit({kind, position_, {}, offer()});
  }

  void leave(const XClientMessageEvent& m) {
    if (!source_ || ::Window(m.data.l[0]) != source_ || reading_ != Reading::nothing) return;
    const bool entered = entered_;
    resetDrag();
    if (entered) emit({DropEvent::Kind::leave});
  }

  void drop(const XClientMessageEvent& m) {
    if (!source_ || ::Window(m.data.l[0]) != source_ || reading_ != Reading::nothing) return;
    dropTime_ = version_ >= 1 ? Time(m.data.l[2]) : CurrentTime;
    if (!entered_) {
      // Refused, or dropped before any position: nothing to read.
      sendFinished(false);
      resetDrag();
      return;
    }
    request(offer_.hasFiles() ? Reading::files : Reading::text);
  }

  // --- reading the dropped data ---

  void request(Reading what) {
    reading_ = what;
    incremental_ = false;
    data_.clear();
    const std::string& type = what == Reading::files ? offer_.fileType : offer_.textType;
    XDeleteProperty(display_, proxy_, atoms_.data);
    XConvertSelection(display_, atoms_.selection, XInternAtom(display_, type.c_str(), False), atoms_.data, proxy_,
                      dropTime_);
    XFlush(display_);
    armStallTimer();
  }

  void armStallTimer() {
    stallTimer_ = clock_.callAfter(limits_.transferTimeout, [this, alive = weak_.weak()] {
      if (!alive) return;
      stallTimer_.release();
      platform::logWarning(kXdndLogger, "the drag source stopped sending the dropped data: the drop is given up");
      endAsLeave();
      drain();
    });
  }

  void converted(const XSelectionEvent& e) {
    if (reading_ == Reading::nothing || incremental_) return;
    const auto data = e.property ? peekData() : std::nullopt;
    if (!data) {
      readFailed();
      return;
    }
    if (data->type == atoms_.incr) {
      // The source sends the data in pieces, each after we delete the last.
      incremental_ = true;
      XDeleteProperty(display_, proxy_, atoms_.data);
      XFlush(display_);
      armStallTimer();
      return;
    }
    if (data->size > limits_.maxTransferBytes) {
      tooLarge();
      return;
    }
    if (!appendProperty(data->size)) return;
    finishReading();
  }

  void readChunk() {
    const auto data = peekData();
    if (!data) {
      readFailed();
      return;
    }
    if (data->size == 0) {
      XDeleteProperty(display_, proxy_, atoms_.data);
      XFlush(display_);
      finishReading();
      return;
    }
    if (data_.size() + data->size > limits_.maxTransferBytes) {
      tooLarge();
      return;
    }
    if (!appendProperty(data->size)) return;
    XFlush(display_);
    armStallTimer();
  }

  struct PropertySize {
    Atom type;
    unsigned long size;
  };
  /// The type and size in bytes of the data property, without reading it.
  std::optional<PropertySize> peekData() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(display_, proxy_, atoms_.data, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                           &bytes) != Success) {
      return std::nullopt;
    }
    if (bytes) XFree(bytes);
    return PropertySize{type, after};
  }

  /// Reads and deletes the data property (`size` bytes); false (the drop given up) when
  /// it is not a byte string.
  bool appendProperty(unsigned long size) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    const int status = XGetWindowProperty(display_, proxy_, atoms_.data, 0, long((size + 3) / 4), True,
                                          AnyPropertyType, &type, &format, &count, &after, &bytes);
    const bool ok = status == Success && (format == 8 || count == 0);
    if (ok && bytes) data_.append(reinterpret_cast<const char*>(bytes), count);
    if (bytes) XFree(bytes);
    if (!ok) readFailed();
    return ok;
  }

  void finishReading() {
    stallTimer_.cancel();
    std::vector<DropItem> items;
    if (reading_ == Reading::files) {
      for (std::string& path : filePathsFromUriList(data_, hostName_)) {
        struct stat st {};
        const bool directory = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        items.push_back({directory ? DropItem::Kind::directory : DropItem::Kind::file, std::move(path)});
      }
      // A list without local files (links from a browser): the text may still say it.
      if (items.empty() && offer_.hasText()) {
        request(Reading::text);
        return;
      }
    } else if (auto item = xdndTextItem(data_)) {
      items.push_back(std::move(*item));
    }
    reading_ = Reading::nothing;
    data_.clear();
    if (items.empty()) {
      endAsLeave();
      return;
    }
    sendFinished(true);
    DropEvent dropped{DropEvent::Kind::drop, position_, std::move(items), offer()};
    resetDrag();
    emit(dropped);
  }

  void readFailed() {
    if (reading_ == Reading::files && offer_.hasText()) {
      request(Reading::text);
      return;
    }
    endAsLeave();
  }

  void tooLarge() {
    platform::logWarning(kXdndLogger, "the dropped data is larger than " + std::to_string(limits_.maxTransferBytes) +
                                          " bytes: the drop is given up");
    endAsLeave();
  }

  /// Ends a drop that gave nothing: the source hears it failed, the window that the drag
  /// left.
  void endAsLeave() {
    stallTimer_.cancel();
    reading_ = Reading::nothing;
    incremental_ = false;
    data_.clear();
    XDeleteProperty(display_, proxy_, atoms_.data);
    sendFinished(false);
    const bool entered = entered_;
    resetDrag();
    if (entered) emit({DropEvent::Kind::leave});
  }

  // --- answers to the source ---

  void sendStatus() {
    const bool accept = operation_ != DropOperation::none;
    // Bit 1: send positions all over the window (no rectangle to stay quiet in).
    sendToSource(atoms_.status, {long(target_), (accept ? 1L : 0L) | 2L, 0, 0, long(actionAtom(operation_))});
  }

  void sendFinished(bool accepted) {
    sendToSource(atoms_.finished,
                 {long(target_), accepted ? 1L : 0L, long(accepted ? actionAtom(operation_) : Atom(0)), 0, 0});
  }

  void sendToSource(Atom type, std::array<long, 5> data) {
    if (!source_) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display_;
    event.xclient.window = source_;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display_, source_, False, NoEventMask, &event);
    XFlush(display_);
  }

  // --- helpers ---

  Atom actionAtom(DropOperation op) const {
    switch (op) {
      case DropOperation::copy: return atoms_.copy;
      case DropOperation::move: return atoms_.move;
      case DropOperation::link: return atoms_.link;
      case DropOperation::none: break;
    }
    return 0;
  }

  /// The requested action and, when the source lists them, the others it allows.
  std::vector<DropOperation> allowedOperations(Atom requested) {
    std::vector<DropOperation> allowed;
    auto add = [&](Atom a) {
      if (a == atoms_.copy) allowed.push_back(DropOperation::copy);
      else if (a == atoms_.move) allowed.push_back(DropOperation::move);
      else if (a == atoms_.link) allowed.push_back(DropOperation::link);
    };
    add(requested);
    for (Atom a : atomList(source_, atoms_.actionList)) add(a);
    return allowed;
  }

  std::vector<Atom> atomList(::Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(display_, window, property, 0, kMaxTypes, False, XA_ATOM, &type, &format, &count, &after,
                           &bytes) == Success &&
        type == XA_ATOM && format == 32 && bytes) {
      const auto* values = reinterpret_cast<const unsigned long*>(bytes);  // 32-bit items come as longs
      atoms.assign(values, values + count);
    }
    if (bytes) XFree(bytes);
    return atoms;
  }

  std::vector<std::string> atomNames(std::vector<Atom> atoms) {
    std::erase(atoms, Atom(0));
    std::vector<std::string> names;
    if (atoms.empty()) return names;
    std::vector<char*> raw(atoms.size(), nullptr);
    if (XGetAtomNames(display_, atoms.data(), int(atoms.size()), raw.data())) {
      for (char* name : raw) {
        if (!name) continue;
        names.emplace_back(name);
        XFree(name);
      }
    }
    return names;
  }

  DropOffer offer() const { return {offer_.hasFiles(), offer_.hasText()}; }

  void resetDrag() {
    if (source_) XSelectInput(display_, source_, NoEventMask);
    source_ = 0;
    version_ = 0;
    offer_ = {};
    entered_ = false;
    operation_ = DropOperation::none;
  }

  void emit(const DropEvent& event) { sink_(event); }

  struct Atoms {
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, typeList, actionList, copy, move, link,
        ask, incr, data;
  };

  platform::Clock& clock_;
  Display* display_;
  ::Window target_;
  ::Window root_;
  ::Window proxy_ = 0;
  std::function<double()> logicalPerPixel_;
  Sink sink_;
  XdndTargetLimits limits_;
  std::string hostName_;
  Atoms atoms_{};
  boost::asio::posix::stream_descriptor fd_;
  bool waiting_ = false;

  // The drag over the window.
  ::Window source_ = 0;
  int version_ = 0;
  XdndOfferTypes offer_;
  bool entered_ = false;
  Offset position_{};
  DropOperation operation_ = DropOperation::none;

  // The data of its drop.
  Reading reading_ = Reading::nothing;
  bool incremental_ = false;
  Time dropTime_ = CurrentTime;
  std::string data_;
  platform::Subscription stallTimer_;

  platform::WeakPtrFactory<Impl> weak_{this};
};

XdndTarget::XdndTarget(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XdndTarget::~XdndTarget() = default;

std::unique_ptr<XdndTarget> XdndTarget::open(platform::EventLoop& loop, platform::Clock& clock,
                                             const std::string& displayName, std::uint64_t window,
                                             std::function<double()> logicalPerPixel, Sink sink,
                                             XdndTargetLimits limits) {
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display) {
    platform::logWarning(kXdndLogger, "cannot open the display " + displayName + ": drags from other programs are not taken");
    return nullptr;
  }
  XWindowAttributes attributes{};
  watchErrors(display);
  const bool exists = window && XGetWindowAttributes(display, ::Window(window), &attributes);
  unwatchErrors(display);
  if (!exists) {
    XCloseDisplay(display);
    platform::logWarning(kXdndLogger, "no window " + std::to_string(window) + " to take drags for");
    return nullptr;
  }
  return std::unique_ptr<XdndTarget>(new XdndTarget(std::make_unique<Impl>(
      loop, clock, display, ::Window(window), attributes.root, std::move(logicalPerPixel), std::move(sink), limits)));
}

}  // namespace tarvik::engine
