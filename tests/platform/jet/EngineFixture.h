#pragma once

// What the engine tests share: a catalogue of a few tables made here, a workspace logged in
// through a workgroup file of its own, and an opener in another process.

#include "platform/jet/Engine.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace jettest {

// Catalogues made before the schema stopped naming the text collation carry it on their text
// columns; the tests use such a file unless they ask for the schema of today.
QString makeCatalogue(const QString& dir, const QString& name = QStringLiteral("cat.db"), bool oldSchema = true);

// The number of the error f raises, 0 when it raises none.
int errorOf(const std::function<void()>& f);

// Opens the file in a child process and reports the error number through the exit status.
int openInChild(const QString& mdw, const QString& path, bool exclusive);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  QString dir, mdw, path;
  jet::Engine engine;
  std::shared_ptr<jet::Workspace> ws;
};

}  // namespace jettest
