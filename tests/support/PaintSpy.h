/*
 * Installs itself as an event filter on the widget and runs onPaint_ on each paint event;
 * returning false lets the widget still paint.
 */
#pragma once

// Calls back whenever the widget paints.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

class PaintSpy : public QObject {
 public:
  PaintSpy(QWidget* w, std::function<void()> onPaint) : onPaint_(std::move(onPaint)) { w->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) onPaint_();
    return false;
  }

 private:
  std::function<void()> onPaint_;
};
