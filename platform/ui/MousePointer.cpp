/*
 * Keeps the current pointer shape in a global and passes each change to an optional hook, only
 * from the UI thread; setting the value it already has does nothing.
 */
#include "platform/ui/MousePointer.h"

#include "platform/ui/MessagePump.h"

namespace ui {

namespace {
int gPointer = kPointerDefault;
std::function<void(int)>& hook() {
  static std::function<void(int)> h;
  return h;
}
}  // namespace

int mousePointer() { return gPointer; }

void setMousePointer(int pointer) {
  if (!onUiThread()) return;
  if (pointer == gPointer) return;
  gPointer = pointer;
  if (hook()) hook()(pointer);
}

void setMousePointerHook(std::function<void(int)> h) { hook() = std::move(h); }

}  // namespace ui
