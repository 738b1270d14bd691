#pragma once

// "Pump the message loop once" inside long operations.

namespace ui {

// True on the thread that runs the windows; the pumps and the pointer do nothing elsewhere, so
// that code shared with a worker thread may call them.
bool onUiThread();

// One pass over the pending events.
void pumpMessages();

// The same, but at most about every 30 ms; cheap enough to call on every step of a hot loop.
void pumpMessagesThrottled();

}  // namespace ui
