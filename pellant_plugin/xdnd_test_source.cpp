#include "pellant_plugin/xdnd_test_source.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace pellant::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

// A target may let go of a transfer and destroy the window it asked the data for while the
// source is still sending it pieces, as desktop programs' sources know: that error on a
// source's connection is ignored. Any other error goes to the handler that was there before.
std::vector<Display*> sourceDisplays;
XErrorHandler previousErrorHandler = nullptr;

int onSourceError(Display* display, XErrorEvent* error) {
  const bool ours = std::find(sourceDisplays.begin(), sourceDisplays.end(), display) != sourceDisplays.end();
  if (ours && error->error_code == BadWindow) return 0;
  return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

std::optional<unsigned long> windowProperty(Display* display, ::Window window, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &bytes) ==
          Success &&
      actual == type && format == 32 && count == 1) {
    value = *reinterpret_cast<unsigned long*>(bytes);
  }
  if (bytes) XFree(bytes);
  return value;
}
}  // namespace

XdndTestSource::XdndTestSource(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) throw std::runtime_error("cannot open the display " + display);
  if (sourceDisplays.empty()) previousErrorHandler = XSetErrorHandler(onSourceError);
  sourceDisplays.push_back(dpy(display_));
  window_ = XCreateSimpleWindow(dpy(display_), DefaultRootWindow(dpy(display_)), 0, 0, 1, 1, 0, 0, 0);
}

XdndTestSource::~XdndTestSource() {
  XDestroyWindow(dpy(display_), window_);
  XCloseDisplay(dpy(display_));
  std::erase(sourceDisplays, dpy(display_));
  if (sourceDisplays.empty()) {
    // The earlier handler comes back unless another was set meanwhile.
    const XErrorHandler current = XSetErrorHandler(previousErrorHandler);
    if (current != onSourceError) XSetErrorHandler(current);
  }
}

unsigned long XdndTestSource::atom(const std::string& name) { return XInternAtom(dpy(display_), name.c_str(), False); }

std::string XdndTestSource::atomName(unsigned long a) {
  if (!a) return {};
  char* name = XGetAtomName(dpy(display_), a);
  std::string s = name ? name : "";
  if (name) XFree(name);
  return s;
}

void XdndTestSource::send(const char* type, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target_;
  e.xclient.message_type = atom(type);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(window_);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy(display_), messageWindow_, False, NoEventMask, &e);
  XFlush(dpy(display_));
}

void XdndTestSource::enter(std::uint64_t target, Offer offer) {
  Display* d = dpy(display_);
  offer_ = std::move(offer);
  statuses_.clear();
  finished_.reset();
  target_ = target;
  if (!windowProperty(d, target, atom("XdndAware"), XA_ATOM)) throw std::runtime_error("the target is not XdndAware");
  messageWindow_ = target;
  // A proxy counts only when it names itself.
  if (auto proxy = windowProperty(d, target, atom("XdndProxy"), XA_WINDOW);
      proxy && windowProperty(d, *proxy, atom("XdndProxy"), XA_WINDOW) == proxy) {
    messageWindow_ = *proxy;
  }
  std::vector<Atom> types, actions;
  for (const auto& [type, bytes] : offer_.data) types.push_back(atom(type));
  for (const auto& a : offer_.allowed) actions.push_back(atom(a));
  XChangeProperty(d, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(types.data()), int(types.size()));
  XChangeProperty(d, window_, atom("XdndActionList"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(actions.data()), int(actions.size()));
  XSetSelectionOwner(d, atom("XdndSelection"), window_, CurrentTime);
  long more = types.size() > 3 ? 1 : 0;
  send("XdndEnter", (5L << 24) | more, types.size() > 0 ? long(types[0]) : 0, types.size() > 1 ? long(types[1]) : 0,
       types.size() > 2 ? long(types[2]) : 0);
}

void XdndTestSource::moveTo(int x, int y) {
  Display* d = dpy(display_);
  int rootX = 0, rootY = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, target_, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
  send("XdndPosition", 0, (long(rootX) << 16) | long(rootY), CurrentTime, long(atom(offer_.requested)));
}

std::uint64_t XdndTestSource::makeWindow() {
  Display* d = dpy(display_);
  const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 200, 100, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

void XdndTestSource::leave() { send("XdndLeave", 0, 0, 0, 0); }

void XdndTestSource::drop() { send("XdndDrop", 0, CurrentTime, 0, 0); }

void XdndTestSource::pump() {
  Display* d = dpy(display_);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
      statuses_.push_back({(e.xclient.data.l[1] & 1) != 0, atomName(Atom(e.xclient.data.l[4]))});
    } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
      finished_ = Answer{(e.xclient.data.l[1] & 1) != 0, atomName(Atom(e.xclient.data.l[2]))};
    } else if (e.type == PropertyNotify && pieces_ && e.xproperty.window == pieces_->requestor &&
               e.xproperty.atom == pieces_->property && e.xproperty.state == PropertyDelete) {
      const std::string piece = pieces_->data.substr(pieces_->sent, offer_.pieceSize);
      XChangeProperty(d, pieces_->requestor, pieces_->property, pieces_->type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(piece.data()), int(piece.size()));
      XFlush(d);
      pieces_->sent += piece.size();
      if (piece.empty()) pieces_.reset();
    } else if (e.type == SelectionRequest) {
      if (offer_.stall) continue;
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      auto it = offer_.data.find(atomName(r.target));
      if (it != offer_.data.end() && offer_.pieceSize && it->second.size() > offer_.pieceSize) {
        // The incremental transfer: each piece once the requestor deleted the last.
        const long size = long(it->second.size());
        XSelectInput(d, r.requestor, PropertyChangeMask);
        XChangeProperty(d, r.requestor, r.property, atom("INCR"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        pieces_ = Pieces{r.requestor, r.property, r.target, it->second, 0};
        reply.xselection.property = r.property;
      } else if (it != offer_.data.end()) {
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->second.data()), int(it->second.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(d, r.requestor, False, NoEventMask, &reply);
      XFlush(d);
    }
  }
}

}  // namespace pellant::testing
