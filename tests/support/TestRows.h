/*
 * Inserts rows into the catalogue tables of a database file through the helper's own engine and
 * workspace, one parameterised INSERT per call, and closes the database when the helper is
 * destroyed.
 */
#pragma once

// Fills catalogue copies with rows for the window tests.

#include "platform/jet/Database.h"
#include "platform/jet/Engine.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/Variant.h"
#include "tests/support/TestCatalogue.h"

#include <memory>
#include <vector>

// Writes rows into a catalogue that nobody holds open.
class TestRows {
 public:
  // ws_ is built from engine_, which is declared before it and so is already constructed here.
  explicit TestRows(const QString& path) : ws_(testenv::catalogueWorkspace(engine_)) {
    db_ = ws_->OpenDatabase(path, false);
  }
  ~TestRows() { db_->Close(); }
  // parent defaults to Null, which stores a category without a parent.
  void category(int cid, const QString& name, const rt::Variant& parent = rt::Null) {
    exec("INSERT INTO tblCATEGORIES (CID, CatName, Parent) VALUES (?, ?, ?)", {cid, name, parent});
  }
  // EditDate is the same fixed value in every volume; the type and the path fall back to their
  // defaults when not given.
  void volume(int vid, const QString& name, const rt::Variant& cat = rt::Null, int type = 3,
              const QString& path = QStringLiteral("/mnt/daten/")) {
    exec(
        "INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate, CatID) "
        "VALUES (?, ?, ?, ?, 45000, ?)",
        {vid, name, path, type, cat});
  }
  // name and parent are variants so a test can store Null in Path or Parent; the count and size
  // columns all start at zero.
  void folder(int pid, int vid, const rt::Variant& name, const rt::Variant& parent) {
    exec(
        "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, TotalSize) "
        "VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0)",
        {pid, vid, name, parent});
  }
  // Every file gets the same DateTime; size defaults to 1000 and Desc to Null.
  void file(int fid, int pid, const QString& name, double size = 1000, const rt::Variant& desc = rt::Null) {
    exec("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize, Desc) VALUES (?, ?, ?, 45000.5, ?, ?)",
         {fid, pid, name, size, desc});
  }

 private:
  // params are bound in order to the question marks of sql.
  void exec(const char* sql, const std::vector<rt::Variant>& params) {
    db_->Execute(QString::fromUtf8(sql), 0, params);
  }
  jet::Engine engine_;
  std::shared_ptr<jet::Workspace> ws_;
  std::shared_ptr<jet::Database> db_;
};
