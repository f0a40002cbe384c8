// A small X client for the window tests (in place of xdotool):
//   x_tool count TITLE          prints how many top-level windows have TITLE
//   x_tool close TITLE          sends WM_DELETE_WINDOW to the window
//   x_tool keys TITLE KEY...    focuses it and types keys with XTest; a key is
//                               a keysym name, modifiers joined by "+"
//                               (e.g. "alt+f", "q", "ctrl+comma")
//   x_tool hints TITLE          prints "minW minH maxW maxH x y" of the window
//   x_tool resize TITLE W H     resizes the window (as a user's drag would)
//   x_tool drawn TITLE MS       waits, at most MS milliseconds, until the
//                               window shows something drawn below its menu
//                               bar (many colours: not a blank window, a
//                               background or a splash of one colour)
// Exit 0 on success, 1 when the window is not found, 2 on bad use.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Collect(Display* d, Window w, const std::string& title, std::vector<Window>& out) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    if (title == name) out.push_back(w);
    XFree(name);
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) Collect(d, children[i], title, out);
    if (children) XFree(children);
  }
}

// Only mapped windows count: GTK keeps unmapped helper windows.
std::vector<Window> Find(Display* d, const std::string& title) {
  std::vector<Window> all, mapped;
  Collect(d, DefaultRootWindow(d), title, all);
  for (Window w : all) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) mapped.push_back(w);
  }
  return mapped;
}

void Key(Display* d, const std::string& spec) {
  std::vector<KeyCode> codes;
  size_t start = 0;
  while (true) {
    const size_t plus = spec.find('+', start);
    std::string part = spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (part == "ctrl") part = "Control_L";
    else if (part == "alt") part = "Alt_L";
    else if (part == "shift") part = "Shift_L";
    codes.push_back(XKeysymToKeycode(d, XStringToKeysym(part.c_str())));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XSync(d, False);
  usleep(150 * 1000);
}

// At least this many colours below the menu bar: the editor's text,
// controls and textures, where a window without it shows one or a few.
constexpr size_t kDrawnColours = 100;
constexpr int kMenuBarSpare = 40;

bool ShowsDrawing(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.height <= kMenuBarSpare) return false;
  XImage* image = XGetImage(d, w, 0, kMenuBarSpare, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height - kMenuBarSpare), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::vector<unsigned long> seen;
  for (int y = 0; y < image->height && seen.size() < kDrawnColours; y += 2) {
    for (int x = 0; x < image->width && seen.size() < kDrawnColours; x += 2) {
      const unsigned long p = XGetPixel(image, x, y);
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
    }
  }
  XDestroyImage(image);
  return seen.size() >= kDrawnColours;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  const std::string cmd = argv[1], title = argv[2];
  if (cmd == "drawn" && argc == 4) {
    // A failed read of a window that went away meanwhile is not fatal.
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    for (int waited = 0, limit = std::atoi(argv[3]); waited <= limit; waited += 50) {
      for (Window w : Find(d, title))
        if (ShowsDrawing(d, w)) return 0;
      usleep(50 * 1000);
    }
    return 1;
  }
  const std::vector<Window> windows = Find(d, title);
  if (cmd == "count") {
    std::printf("%zu\n", windows.size());
    return 0;
  }
  if (windows.empty()) return 1;
  const Window w = windows.front();
  if (cmd == "close") {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
  }
  if (cmd == "keys") {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    usleep(200 * 1000);
    for (int i = 3; i < argc; ++i) Key(d, argv[i]);
    return 0;
  }
  if (cmd == "hints") {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(d, w, &hints, &supplied);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    std::printf("%d %d %d %d %d %d\n", (hints.flags & PMinSize) ? hints.min_width : -1,
                (hints.flags & PMinSize) ? hints.min_height : -1, (hints.flags & PMaxSize) ? hints.max_width : -1,
                (hints.flags & PMaxSize) ? hints.max_height : -1, x, y);
    return 0;
  }
  if (cmd == "resize" && argc == 5) {
    XResizeWindow(d, w, static_cast<unsigned>(std::atoi(argv[3])), static_cast<unsigned>(std::atoi(argv[4])));
    XSync(d, False);
    return 0;
  }
  return 2;
}
