/*
 * Fixtures for command tests. CommandsTest installs a recording presenter, opens a fresh catalogue
 * into gDB, and forgets the boxes shown while opening. Its add helpers insert rows through gDB
 * with fixed filler values in the columns a test does not care about. The subclasses build on
 * this: CategoryTest adds a small category tree and OtherCommandsTest adds one volume with a
 * three-level folder chain.
 */
#pragma once

// A catalogue copied from the built template and opened into gDB, with a box recorder.

#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/startup/mdlGlobals.h"
#include "platform/jet/Recordset.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/OpenedCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder is installed before the catalogue opens, so no box can appear on screen during
    // setup.
    auto rec = std::make_unique<ui::RecordingPresenter>();
    boxes = rec.get();
    ui::setPresenter(std::move(rec));
    path = testenv::openFreshCatalogue(testenv::freshTempDir());
    ASSERT_FALSE(path.isEmpty());
    // Boxes from opening are dropped, so a test sees only the ones its own commands produce.
    boxes->shown.clear();
  }
  void TearDown() override {
    // The catalogue is closed before the temp folder is used again, and a fresh recorder keeps
    // later tests from showing real boxes.
    gDB.reset();
    ui::setPresenter(std::make_unique<ui::RecordingPresenter>());
  }

  // The params are bound to the ? markers in order.
  void exec(const QString& sql, const std::vector<rt::Variant>& params = {}) { gDB->DB()->Execute(sql, 0, params); }

  void addVolume(int vid, const QString& name, const QString& volumePath, const rt::Variant& cat = rt::Null) {
    // VolumeType and EditDate are fixed fillers, and the category is Null unless given.
    exec(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate, CatID) "
                        "VALUES (?, ?, ?, 3, 45000.5, ?)"),
         {vid, name, volumePath, cat});
  }
  void addPath(int pid, int vid, const rt::Variant& name, const rt::Variant& parent) {
    // Every size and count column gets 99 as filler. The root path is passed with a Null name and
    // a Null parent.
    exec(QStringLiteral("INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, "
                        "TotalSize) VALUES (?, ?, ?, ?, 99, 99, 99, 99, 99)"),
         {pid, vid, name, parent});
  }
  void addFile(int fid, int pid, const QString& name, double size, double oleDate = 37653.170208333335,
               const rt::Variant& desc = rt::Null) {
    exec(QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize, [Desc]) "
                        "VALUES (?, ?, ?, ?, ?, ?)"),
         {fid, pid, name, rt::Variant::date(oleDate), size, desc});
  }
  void addCategory(int cid, const QString& name, const rt::Variant& parent = rt::Null) {
    exec(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName, Parent) VALUES (?, ?, ?)"), {cid, name, parent});
  }

  // Returns the first column of the first row, or an empty Variant when the query finds no row,
  // and closes the recordset either way.
  rt::Variant value(const QString& sql) {
    auto rs = gDB->DB()->OpenRecordset(sql, jet::RecordsetType::Snapshot);
    const rt::Variant v = rs->IsEOF() ? rt::Variant() : rs->Fields(0).Value();
    rs->Close();
    return v;
  }

  // Returns the error that body raises, delegating to testenv::raised.
  static rt::RaisedError raised(const std::function<void()>& body) { return testenv::raised(body); }

  QString path;
  ui::RecordingPresenter* boxes = nullptr;
};

// A(1) > B(5) > E(7); A > D(3); C(2) top level without children.
class CategoryTest : public CommandsTest {
 protected:
  // Parents are added before their children: A before B and D, and B before E.
  void SetUp() override {
    CommandsTest::SetUp();
    addCategory(1, "A");
    addCategory(5, "B", 1);
    addCategory(3, "D", 1);
    addCategory(7, "E", 5);
    addCategory(2, "C");
  }
};

// Volume 1 at /mnt/d/: root 1 > Daten 2 > Fotos 3.
class OtherCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    addVolume(1, "Platte", "/mnt/d/");
    // The volume's root folder has neither a name nor a parent, and Daten and Fotos hang below it.
    addPath(1, 1, rt::Null, rt::Null);
    addPath(2, 1, "Daten", 1);
    addPath(3, 1, "Fotos", 2);
    addFile(1, 3, "bild.jpg", 1536, 37653.170208333335, "Urlaub");
    // The root holds a zero-size file, so the root folder also has content.
    addFile(2, 1, "x", 0);
  }
};
