// wayland_input_recorder: a native Wayland test window that records the input
// it gets.
//
// Maps one xdg-shell toplevel (app_id "banmacro-recorder"), drawn white at
// whatever size the compositor asks for, and writes one line to standard
// output, flushed at once, for every event of the seat's pointer and keyboard
// that reaches it.
//
// Output format, one record a line, fields separated by single spaces:
//
//   ready <width> <height>
//       each time a size the compositor asked for has been drawn.
//   pointer-enter <x> <y> | pointer-leave | keyboard-enter | keyboard-leave
//   button <code> pressed|released <monotonic_ns>
//       code: the Linux input code (273 is the right button)
//   key <code> pressed|released <monotonic_ns> [dialog]
//       code: the Linux input code (106 Right, 103 Up, 28 Enter); "dialog"
//       when the dialog window (below) has the keyboard
//   dialog-ready
//       the dialog window is drawn
//
// With --dialog-ms N, a second toplevel (app_id "banmacro-recorder-dialog"),
// the dialog a menu's item would open, maps N ms after an Enter's press at
// the main window, and closes on the release of an Enter it gets, saying
// "dialog-closed"; the next Enter at the main window opens it again.
//
// Runs until killed. Uses the display named by WAYLAND_DISPLAY.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "xdg-shell-client-protocol.h"

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Window {
  wl_shm* shm = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* shellSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  int width = 640;
  int height = 480;
  const char* readyLine = "ready";  // said once drawn, with the size unless a dialog
  bool sayReadySize = true;
};

struct Recorder {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  Window main;
  Window dialog;
  wl_surface* keyboardFocus = nullptr;
  long long dialogMs = -1;  // -1: no dialog
  long long dialogDueNs = 0;
  bool dialogShown = false;
};

const char* stateName(std::uint32_t state) { return state != 0 ? "pressed" : "released"; }

// A white buffer of the window's size, in shared memory.
void draw(Window& r) {
  const int stride = r.width * 4;
  const int size = stride * r.height;
  const int fd = memfd_create("recorder", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return;
  void* const pixels =
      mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels != MAP_FAILED) {
    std::memset(pixels, 0xff, static_cast<std::size_t>(size));
    munmap(pixels, static_cast<std::size_t>(size));
  }
  wl_shm_pool* const pool = wl_shm_create_pool(r.shm, fd, size);
  if (r.buffer != nullptr) wl_buffer_destroy(r.buffer);
  r.buffer = wl_shm_pool_create_buffer(pool, 0, r.width, r.height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(r.surface, r.buffer, 0, 0);
  wl_surface_damage(r.surface, 0, 0, r.width, r.height);
  wl_surface_commit(r.surface);
}

// The pointer's and the keyboard's events.
void pointerEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
  std::printf("pointer-enter %d %d\n", wl_fixed_to_int(x), wl_fixed_to_int(y));
  std::fflush(stdout);
}
void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) { say("pointer-leave"); }
void pointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                   std::uint32_t state) {
  std::printf("button %u %s %lld\n", button, stateName(state), monotonicNs());
  std::fflush(stdout);
}
void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void pointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
constexpr wl_pointer_listener kPointerListener = {
    pointerEnter, pointerLeave,      pointerMotion,   pointerButton,       pointerAxis,
    pointerFrame, pointerAxisSource, pointerAxisStop, pointerAxisDiscrete, pointerAxisValue120};

void keyboardKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
  close(fd);
}
void keyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
  static_cast<Recorder*>(data)->keyboardFocus = surface;
  say("keyboard-enter");
}
void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
  static_cast<Recorder*>(data)->keyboardFocus = nullptr;
  say("keyboard-leave");
}
void closeDialog(Recorder& r) {
  Window& w = r.dialog;
  xdg_toplevel_destroy(w.toplevel);
  xdg_surface_destroy(w.shellSurface);
  wl_surface_destroy(w.surface);
  if (w.buffer != nullptr) wl_buffer_destroy(w.buffer);
  w = Window{};
  r.keyboardFocus = nullptr;
  r.dialogDueNs = 0;
  r.dialogShown = false;
  say("dialog-closed");
}

void keyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                 std::uint32_t state) {
  auto& r = *static_cast<Recorder*>(data);
  constexpr std::uint32_t kEnter = 28;
  const long long now = monotonicNs();
  const bool atDialog = r.dialog.surface != nullptr && r.keyboardFocus == r.dialog.surface;
  std::printf("key %u %s %lld%s\n", key, stateName(state), now, atDialog ? " dialog" : "");
  std::fflush(stdout);
  if (key == kEnter && state != 0 && !atDialog && r.dialogMs >= 0 && r.dialogDueNs == 0) {
    r.dialogDueNs = now + r.dialogMs * 1000000LL;
  }
  if (key == kEnter && state == 0 && atDialog) closeDialog(r);
}
void keyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t, std::uint32_t) {}
void keyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
constexpr wl_keyboard_listener kKeyboardListener = {
    keyboardKeymap, keyboardEnter, keyboardLeave, keyboardKey, keyboardModifiers, keyboardRepeat};

void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
  auto& r = *static_cast<Recorder*>(data);
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && r.pointer == nullptr) {
    r.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(r.pointer, &kPointerListener, &r);
  }
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && r.keyboard == nullptr) {
    r.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(r.keyboard, &kKeyboardListener, &r);
  }
}
void seatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener kSeatListener = {seatCapabilities, seatName};

void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
constexpr xdg_wm_base_listener kWmBaseListener = {ping};

void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto& w = *static_cast<Window*>(data);
  xdg_surface_ack_configure(surface, serial);
  draw(w);
  if (w.sayReadySize) {
    std::printf("%s %d %d\n", w.readyLine, w.width, w.height);
  } else {
    std::printf("%s\n", w.readyLine);
  }
  std::fflush(stdout);
}
constexpr xdg_surface_listener kSurfaceListener = {surfaceConfigure};

void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
  auto& r = *static_cast<Window*>(data);
  if (width > 0) r.width = width;
  if (height > 0) r.height = height;
}
void toplevelClose(void*, xdg_toplevel*) {}
void toplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
constexpr xdg_toplevel_listener kToplevelListener = {toplevelConfigure, toplevelClose,
                                                     toplevelBounds, toplevelCapabilities};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto& r = *static_cast<Recorder*>(data);
  const std::string_view which = interface;
  if (which == wl_compositor_interface.name) {
    r.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (which == wl_shm_interface.name) {
    r.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (which == wl_seat_interface.name && r.seat == nullptr) {
    r.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
    wl_seat_add_listener(r.seat, &kSeatListener, &r);
  } else if (which == xdg_wm_base_interface.name) {
    r.wmBase =
        static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(r.wmBase, &kWmBaseListener, &r);
  }
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {global, globalRemove};

// Maps one toplevel of this app id and title into w.
void openToplevel(Recorder& r, Window& w, const char* appId, const char* title) {
  w.shm = r.shm;
  w.surface = wl_compositor_create_surface(r.compositor);
  w.shellSurface = xdg_wm_base_get_xdg_surface(r.wmBase, w.surface);
  xdg_surface_add_listener(w.shellSurface, &kSurfaceListener, &w);
  w.toplevel = xdg_surface_get_toplevel(w.shellSurface);
  xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &w);
  xdg_toplevel_set_app_id(w.toplevel, appId);
  xdg_toplevel_set_title(w.toplevel, title);
  wl_surface_commit(w.surface);
}

// Milliseconds until the dialog is due, for poll: -1 when none is.
int msUntilDialog(const Recorder& r) {
  if (r.dialogDueNs == 0 || r.dialogShown) return -1;
  const long long left = (r.dialogDueNs - monotonicNs()) / 1000000LL;
  return left > 0 ? static_cast<int>(left) : 0;
}

void openDialogWhenDue(Recorder& r) {
  if (r.dialogDueNs == 0 || r.dialogShown || monotonicNs() < r.dialogDueNs) return;
  r.dialogShown = true;
  r.dialog.width = 300;
  r.dialog.height = 200;
  r.dialog.readyLine = "dialog-ready";
  r.dialog.sayReadySize = false;
  openToplevel(r, r.dialog, "banmacro-recorder-dialog", "dialog");
}

}  // namespace

int main(int argc, char** argv) {
  Recorder r;
  if (argc == 3 && std::string_view(argv[1]) == "--dialog-ms") r.dialogMs = std::stoll(argv[2]);
  wl_display* const display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fputs("wayland_input_recorder: cannot connect to the Wayland display\n", stderr);
    return 1;
  }
  wl_registry* const registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &r);
  wl_display_roundtrip(display);
  if (r.compositor == nullptr || r.shm == nullptr || r.wmBase == nullptr || r.seat == nullptr) {
    std::fputs("wayland_input_recorder: the compositor lacks a global this needs\n", stderr);
    return 1;
  }
  openToplevel(r, r.main, "banmacro-recorder", "recorder");
  // Dispatches with a timeout, so that the dialog maps when it is due.
  while (true) {
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return 0;
    }
    wl_display_flush(display);
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&readable, 1, msUntilDialog(r)) > 0) {
      if (wl_display_read_events(display) < 0) return 0;
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) return 0;
    openDialogWhenDue(r);
  }
}
