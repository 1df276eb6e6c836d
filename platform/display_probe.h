// Looks at the display servers named in the environment before the toolkit
// connects to one: the toolkit ends the process when it cannot.
#pragma once

struct _XDisplay;

namespace tavimo::platform {

// Opens a connection to the X server of this display name (nullptr: the
// environment's). A server on a busy machine may turn a connection away for
// a moment, so a refusal is tried again for up to about two seconds.
struct _XDisplay *OpenXDisplay(const char *name);
// Whether the X server of this display name accepts a connection.
bool XDisplayOpens(const char *name);
// Whether a Wayland compositor listens on this display name (a socket in
// $XDG_RUNTIME_DIR, or an absolute path).
bool WaylandDisplayOpens(const char *name);
// Whether /dev/uinput may be written (multi-touch devices can be made).
bool UinputWritable();

} // namespace tavimo::platform
