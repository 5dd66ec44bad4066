// Processes through /proc, their windows through X11: a close request is the window manager's
// WM_DELETE_WINDOW, as the window's close button sends it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lock/program_control.h"
#include "platform/unicode_text.h"

namespace norvik::lock {
namespace {

bool x_error_seen = false;

// Xlib's default handler ends the process on an X error. Returning from here instead lets the
// failed request report through its own result, which window_pid, windows_of and send_delete
// check.
int note_x_error(Display*, XErrorEvent*) {
  x_error_seen = true;
  return 0;
}

// A window that vanishes between two requests must not end the process through Xlib's default
// handler; the handler is process-wide, so it is swapped in only around our own requests.
class x_error_trap {
 public:
  // XSetErrorHandler hands back the handler it replaces, which the destructor puts back.
  x_error_trap() : previous_(XSetErrorHandler(note_x_error)) { x_error_seen = false; }
  ~x_error_trap() { XSetErrorHandler(previous_); }
  x_error_trap(const x_error_trap&) = delete;
  x_error_trap& operator=(const x_error_trap&) = delete;

 private:
  XErrorHandler previous_;
};

// readlink writes no terminating null, so the text is cut by the returned length. An unreadable
// link and an empty one both give nullopt.
std::optional<std::string> read_link(const std::string& link) {
  std::array<char, 4096> buffer{};
  ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Linux paths are plain bytes with no promised encoding, so the conversion has to be told how to
// treat bytes that are not UTF-8.
std::u16string utf16(const std::string& text) { return platform::utf8_to_utf16(text, platform::bad_utf8::per_byte); }

// Gives 0 when the window has no usable _NET_WM_PID.
unsigned long window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  // Xlib delivers items of format 32 as an array of long, 8 bytes each on a 64-bit system, so the
  // copy below takes a whole unsigned long. Type, format and count must match before those bytes
  // mean a process id.
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                         &data) == Success &&
      data != nullptr && type == XA_CARDINAL && format == 32 && items == 1) {
    std::memcpy(&pid, data, sizeof pid);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

// The windows of the process, searched a few levels down from the root (a reparenting window
// manager puts the client window inside its frame).
void windows_of(Display* display, Window window, unsigned long pid, Atom pid_atom, int depth,
                std::vector<Window>& found) {
  // A match ends the descent, so a client window is listed once and its own subwindows are not
  // asked as well.
  if (window_pid(display, window, pid_atom) == pid) {
    found.push_back(window);
    return;
  }
  // Starting with depth 3 at the root, windows three levels below it are still compared, but their
  // children are not fetched.
  if (depth == 0) return;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) windows_of(display, children[i], pid, pid_atom, depth - 1, found);
  if (children != nullptr) XFree(children);
}

// A window that does not list WM_DELETE_WINDOW among its protocols gets no message and counts as
// not asked, so ask_to_close can fail for a process that does have windows.
bool send_delete(Display* display, Window window, Atom protocols, Atom delete_window) {
  Atom* offered = nullptr;
  int count = 0;
  bool supports = false;
  if (XGetWMProtocols(display, window, &offered, &count) != 0) {
    for (int i = 0; i < count; ++i) supports = supports || offered[i] == delete_window;
    XFree(offered);
  }
  if (!supports) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  return XSendEvent(display, window, False, NoEventMask, &event) != 0;
}

// A file of root's in a folder this user cannot write: not one the child placed or renamed.
bool system_owned(const std::string& path) {
  struct stat file{};
  if (stat(path.c_str(), &file) != 0 || file.st_uid != 0) return false;
  auto folder = std::filesystem::path(path).parent_path();
  struct stat dir{};
  // access tests what this user may do, so group rights count too. For root it grants the write on
  // a writable file system, and the answer is then false even for /bin/sleep.
  return stat(folder.c_str(), &dir) == 0 && dir.st_uid == 0 && access(folder.c_str(), W_OK) != 0;
}

class linux_program_control final : public program_control {
 public:
  std::optional<process_facts> facts(std::uint32_t pid) override {
    std::string dir = "/proc/" + std::to_string(pid);
    struct stat info{};
    if (stat(dir.c_str(), &info) != 0) return std::nullopt;
    process_facts facts;
    facts.same_user = info.st_uid == geteuid();
    // The link of another user's process is normally unreadable: the path stays empty and
    // system_file false. If the program file was deleted, Linux adds " (deleted)" to the target,
    // so stat normally finds nothing there.
    if (auto path = read_link(dir + "/exe")) {
      facts.program_path = utf16(*path);
      facts.system_file = system_owned(*path);
    }
    return facts;
  }

  std::uint32_t own_process_id() override { return static_cast<std::uint32_t>(getpid()); }

  std::u16string own_program_path() override {
    auto path = read_link("/proc/self/exe");
    return path ? utf16(*path) : std::u16string();
  }

  status ask_to_close(std::uint32_t pid) override {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("The display cannot be opened.");
    std::size_t asked = 0;
    {
      x_error_trap trap;
      Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
      Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
      Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
      std::vector<Window> found;
      windows_of(display, DefaultRootWindow(display), pid, pid_atom, 3, found);
      for (Window window : found) asked += send_delete(display, window, protocols, delete_window) ? 1 : 0;
      // X errors arrive later than the requests that cause them. XSync waits until the server has
      // handled everything sent, so a late error still meets the trap, which ends with this block
      // and before the display closes.
      XSync(display, False);
    }
    XCloseDisplay(display);
    if (asked == 0) return fail("The program has no window to close.");
    return {};
  }

  status end(std::uint32_t pid) override {
    // Success means the signal was sent, not that the process is gone: until its parent reaps it,
    // its /proc folder remains and facts still answers.
    if (kill(static_cast<pid_t>(pid), SIGKILL) != 0) return fail(std::strerror(errno));
    return {};
  }
};

}  // namespace

std::unique_ptr<program_control> make_system_program_control() { return std::make_unique<linux_program_control>(); }

}  // namespace norvik::lock
