#include "x11_window_directory.h"

#include <algorithm>
#include <span>
#include <vector>

#include "wait_start.h"
#include "xcb_reply.h"

namespace desktop {
namespace {

constexpr int kDeepestClient = 4;  // frame levels searched for a client window
constexpr int kDeepestFocus = 16;  // window levels above the focus searched for its top-level

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, std::uint32_t window,
                                      std::uint32_t property, std::uint32_t length) {
  return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
}

Reply<xcb_get_property_reply_t> propertyOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

bool listsAtom(const xcb_get_property_reply_t* reply, std::uint32_t atom) {
  if (reply == nullptr || reply->format != 32) return false;
  const auto* const atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

// WM_CLASS is two strings, the instance and the class, each ended by a NUL.
std::string classOf(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 8) return {};
  const auto* const text = static_cast<const char*>(xcb_get_property_value(reply));
  std::string value(text, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::replace(value.begin(), value.end(), '\0', '/');
  return value;
}

// Another client's window: only events any client may select. A window that
// is gone meanwhile answers an error, which is dropped.
void watch(xcb_connection_t* c, std::uint32_t window, std::uint32_t events) {
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
}

}  // namespace

const WindowDirectory::Client& WindowDirectory::clientOf(std::uint32_t topLevel) {
  if (const auto found = clients_.find(topLevel); found != clients_.end()) return found->second;
  Client client;
  if (topLevel == 0) return clients_[topLevel] = client;
  std::uint32_t window = topLevel;
  if (const auto frame = frameClients_.find(topLevel); frame != frameClients_.end()) {
    window = frame->second;
  } else {
    // The client is the first window under the pointer with WM_STATE (a
    // window manager's frame holds it inside); with no window manager, the
    // top-level itself.
    for (std::uint32_t below = topLevel, depth = 0; depth < kDeepestClient; ++depth) {
      const auto state = propertyOf(c_, askProperty(c_, below, atoms_.wmState, 0));
      if (state && state->type != XCB_ATOM_NONE) {
        window = below;
        break;
      }
      const Reply<xcb_query_pointer_reply_t> pointer(
          xcb_query_pointer_reply(c_, xcb_query_pointer(c_, below), nullptr));
      if (!pointer || pointer->child == XCB_WINDOW_NONE) break;
      below = pointer->child;
    }
  }
  const auto protocols = askProperty(c_, window, atoms_.wmProtocols, 64);
  const auto wmClass = askProperty(c_, window, XCB_ATOM_WM_CLASS, 256);
  const auto tree = xcb_query_tree(c_, window);
  if (window != topLevel) watchInner(window);
  std::vector<xcb_get_property_cookie_t> childCookies;
  if (const Reply<xcb_query_tree_reply_t> inner(xcb_query_tree_reply(c_, tree, nullptr)); inner) {
    const std::span children(xcb_query_tree_children(inner.get()),
                             static_cast<std::size_t>(xcb_query_tree_children_length(inner.get())));
    for (const xcb_window_t child : children) {
      watchInner(child);
      childCookies.push_back(askProperty(c_, child, XCB_ATOM_WM_CLASS, 64));
    }
  }
  client.window = window;
  client.answersPings = listsAtom(propertyOf(c_, protocols).get(), atoms_.ping);
  client.application = classOf(propertyOf(c_, wmClass).get());
  std::vector<std::string> childClasses;
  childClasses.reserve(childCookies.size());
  for (const xcb_get_property_cookie_t cookie : childCookies) {
    childClasses.push_back(classOf(propertyOf(c_, cookie).get()));
  }
  client.javaAwt = isJavaAwt(client.application, childClasses);
  if (client.application.empty()) client.application = "window " + std::to_string(window);
  return clients_[topLevel] = client;
}

std::uint32_t WindowDirectory::topLevelOf(std::uint32_t window) {
  for (int depth = 0; depth < kDeepestFocus; ++depth) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
    if (!tree) return 0;
    if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) return window;
    window = tree->parent;
  }
  return 0;
}

std::uint32_t WindowDirectory::clientWindowIn(std::uint32_t topLevel) const {
  const auto client = frameClients_.find(topLevel);
  return client != frameClients_.end() ? client->second : topLevel;
}

void WindowDirectory::watchTopLevel(std::uint32_t window) {
  watch(c_, window, XCB_EVENT_MASK_FOCUS_CHANGE);
}

void WindowDirectory::watchInner(std::uint32_t window) {
  // Its structure events say when it is destroyed, to be forgotten then.
  if (!innerWindows_.insert(window).second) return;
  watch(c_, window, XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

void WindowDirectory::created(std::uint32_t topLevel) {
  clients_.erase(topLevel);  // an id may be used again
  watchTopLevel(topLevel);
}

void WindowDirectory::destroyed(std::uint32_t window) {
  clients_.erase(window);
  frameClients_.erase(window);
  innerWindows_.erase(window);
}

// A window manager takes a client into its frame, or gives it back.
void WindowDirectory::reparented(std::uint32_t window, std::uint32_t parent) {
  std::erase_if(frameClients_, [&](const auto& entry) { return entry.second == window; });
  std::erase_if(clients_, [&](const auto& entry) { return entry.second.window == window; });
  if (parent != root_) {
    frameClients_[parent] = window;
    clients_.erase(parent);
  }
}

}  // namespace desktop
