// The frame that the window manager puts around a top-level window, learnt
// before the window is first mapped, so that its outer size can be set right
// from the first frame the user sees.
#pragma once

#include <chrono>
#include <optional>

#include <QMargins>

class QWidget;

// On X11 with a window manager that offers it, asks for the frame of
// `window` (_NET_REQUEST_FRAME_EXTENTS) and waits at most `timeout` for the
// answer in the window's _NET_FRAME_EXTENTS property. The frame's left,
// top, right and bottom widths in the window's device-independent pixels:
//   openbox's frame 1, 1, 20, 5 (left, right, top, bottom X pixels):
//     scale 1: QMargins(1, 20, 1, 5)   scale 2 (QT_SCALE_FACTOR=2): QMargins(1, 10, 0, 3)
// nullopt where the frame cannot be learnt before the map: not X11, no
// window manager that follows the extended window-manager hints (or none at
// all), one that does not offer the request (_NET_SUPPORTED), or no answer
// in time.
// REQUIRES: `window` is a top-level widget that is not mapped yet.
std::optional<QMargins> FrameBeforeMap(QWidget& window,
                                       std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

// The frame around `window` once it is mapped, from the window system
// itself: on X11 the window's _NET_FRAME_EXTENTS, else (a window manager
// that does not follow the extended hints) what lies between the window and
// its top-level ancestor, the frame window the manager put it in. nullopt
// where it cannot be told (not X11, not mapped, not reparented yet).
std::optional<QMargins> FrameAfterMap(QWidget& window);
