#pragma once

// For the disabled screenshot tests, run by hand to write pictures of the windows for a person
// to look at: they go to ZUVRAX_SHOT_DIR, by default /tmp.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>

inline QString shotDir() { return qEnvironmentVariable("ZUVRAX_SHOT_DIR", QStringLiteral("/tmp")); }

// The picture file named name.
inline QString shotPath(const QString& name) { return shotDir() + QLatin1Char('/') + name + QStringLiteral(".png"); }

// The whole screen, once the window system has drawn: under Xvfb (QT_QPA_PLATFORM=xcb) it shows
// open menus and window frames as well.
inline void shootScreen(const QString& name) {
  QTest::qWait(300);
  QGuiApplication::primaryScreen()->grabWindow(0).save(shotPath(name));
}
