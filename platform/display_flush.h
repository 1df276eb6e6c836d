// Requests the toolkit has made of the display server but not yet sent.
#pragma once

namespace tavimo::platform {

// Sends them now. The toolkit's X connection writes its requests only when
// something else wakes the program, so a change made from a timer (a
// window's opacity) would wait for the next input event. Handles no event:
// safe inside a timer's tick. Does nothing off X.
void FlushDisplayRequests();

} // namespace tavimo::platform
