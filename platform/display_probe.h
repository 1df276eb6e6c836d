// Looks at the display servers named in the environment before the toolkit
// connects to one: the toolkit ends the process when it cannot.
#pragma once

namespace tavimo::platform {

// Whether the X server of this display name accepts a connection.
bool XDisplayOpens(const char *name);
// Whether a Wayland compositor listens on this display name (a socket in
// $XDG_RUNTIME_DIR, or an absolute path).
bool WaylandDisplayOpens(const char *name);
// Whether /dev/uinput may be written (multi-touch devices can be made).
bool UinputWritable();

} // namespace tavimo::platform
