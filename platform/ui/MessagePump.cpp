/*
 * Pumps the Qt event loop from long operations, only on the application's main thread.
 */
#include "platform/ui/MessagePump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace ui {

bool onUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // With no application object, every thread counts as the UI thread.
  return !app || QThread::currentThread() == app->thread();
}

void pumpMessages() {
  if (QCoreApplication::instance() && onUiThread()) QCoreApplication::processEvents();
}

void pumpMessagesThrottled() {
  if (!onUiThread()) return;
  static QElapsedTimer timer;
  // The static timer starts invalid, so the first call pumps; later calls pump only after 30 ms.
  if (timer.isValid() && timer.elapsed() < 30) return;
  timer.start();
  pumpMessages();
}

}  // namespace ui
