#include "app/window/WindowFrame.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWidget>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The 32-bit values of `property` on `window`; empty when it is not set.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, std::uint32_t most) {
  const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, most);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::vector<std::uint32_t> values;
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// X pixels to device-independent ones: each pair's sum rounded, so that the
// outer size is off by at most one X pixel where the scale does not divide
// the frame.
QMargins Logical(const QWidget& window, std::uint32_t left, std::uint32_t right, std::uint32_t top,
                 std::uint32_t bottom) {
  const qreal ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1.0;
  auto logical = [ratio](std::uint32_t pixels) { return static_cast<int>(std::lround(pixels / ratio)); };
  const int across = logical(left + right);
  const int down = logical(top + bottom);
  const int l = std::min(across, logical(left));
  const int t = std::min(down, logical(top));
  return QMargins(l, t, across - l, down - t);
}

std::optional<QMargins> ExtentsProperty(xcb_connection_t* connection, const QWidget& window, xcb_window_t client) {
  const std::vector<std::uint32_t> frame =
      Cardinals(connection, client, Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
  if (frame.size() != 4) return std::nullopt;
  return Logical(window, frame[0], frame[1], frame[2], frame[3]);  // left, right, top, bottom
}

}  // namespace

std::optional<QMargins> FrameAfterMap(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  const auto client = static_cast<xcb_window_t>(window.internalWinId());
  if (!connection || !client) return std::nullopt;
  if (std::optional<QMargins> extents = ExtentsProperty(connection, window, client)) return extents;

  xcb_window_t outer = client;
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, outer), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t parent = tree->parent;
    const xcb_window_t root = tree->root;
    std::free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) break;
    outer = parent;
  }
  if (outer == client) return std::nullopt;
  xcb_get_geometry_reply_t* frame = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, outer), nullptr);
  xcb_get_geometry_reply_t* inner = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr);
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, client, outer, 0, 0), nullptr);
  std::optional<QMargins> margins;
  if (frame && inner && at) {
    // Outside the client: the ancestor's borders, and its inside around the client.
    const int left = at->dst_x + frame->border_width;
    const int top = at->dst_y + frame->border_width;
    const int right = frame->width + 2 * frame->border_width - left - inner->width;
    const int bottom = frame->height + 2 * frame->border_width - top - inner->height;
    if (left >= 0 && top >= 0 && right >= 0 && bottom >= 0) {
      margins = Logical(window, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right),
                        static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom));
    }
  }
  std::free(frame);
  std::free(inner);
  std::free(at);
  return margins;
}

std::optional<QMargins> FrameBeforeMap(QWidget& window, std::chrono::milliseconds timeout) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return std::nullopt;
  const auto client = static_cast<xcb_window_t>(window.winId());
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!client || !screen) return std::nullopt;
  const xcb_window_t root = screen->root;

  // A window manager that follows the extended hints names its check window
  // on the root window. Without one there may be no window manager at all or
  // one that tells nothing before the map: the window's own frame says later.
  if (Cardinals(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty()) {
    return std::nullopt;
  }
  const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  bool offered = false;
  for (std::uint32_t atom : Cardinals(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096)) {
    offered = offered || atom == request;
  }
  if (!offered || request == XCB_ATOM_NONE) return std::nullopt;

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = client;
  message.type = request;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  // Qt's own thread reads the connection's events, so the answer is looked
  // for in the property itself, a round trip each time.
  const QDeadlineTimer deadline(timeout);
  for (;;) {
    if (std::optional<QMargins> frame = ExtentsProperty(connection, window, client)) return frame;
    if (deadline.hasExpired()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
