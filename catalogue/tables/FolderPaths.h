#pragma once

// The folder part of a full path: the names of a folder's Parent chain in tblPATHS, from the
// root's child down to the folder, each followed by the path separator ("" for a volume's root
// folder). One instance remembers every row it has read and every path it has given, so the
// paths of many folders of a catalogue read each row once; a path asked for again, or one
// below it, starts from the remembered text.
//
// A broken chain ends the walk where it breaks: a missing parent adds nothing, and a folder met
// a second time (a cycle) is not followed again; such paths are not remembered.

#include "platform/jet/Database.h"
#include "platform/runtime/Variant.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Folders' paths side by side (UTF-8), each its parent's path and then its tail (parent 0: the
// tail is the whole path); a tail lies at tailAt in text.
struct PathTails {
  struct Tail {
    int32_t PID;
    int32_t parent;
    uint32_t tailSize;
    uint64_t tailAt;
  };
  std::vector<Tail> tails;
  std::string text;
};

// A path as the continuation of another: the path of parent (an index into the same list) and
// then tail; kWhole when tail is the whole path.
struct PathPiece {
  static constexpr size_t kWhole = static_cast<size_t>(-1);
  size_t parent = kWhole;
  QString tail;
};

// Places of the pieces' whole paths in the catalogue's text order (jet::compareText): a smaller
// place is a smaller path, equal places are equal paths. The paths are not made: a piece sorts
// among its siblings by its tail and its descendants follow it, so the time and room stay
// linear in the paths' depth. Only where siblings' tails could interleave their descendants
// (tails equal but for case or accents, or one a prefix of another at the base letters) are
// those siblings' descendants ordered by their texts below the common parent. Pieces on a loop
// of parents come after all others.
std::vector<uint32_t> PathRanks(const std::vector<PathPiece>& pieces);

class FolderPaths {
 public:
  explicit FolderPaths(jet::Database& db);
  ~FolderPaths();
  FolderPaths(const FolderPaths&) = delete;
  FolderPaths& operator=(const FolderPaths&) = delete;

  // Never raises: a folder that cannot be read ends the walk there.
  QString Of(int32_t PID);
  // The folder part as another folder's and what follows it: Of(PID) is Of(parent) & tail, or
  // tail alone when parent is 0. Remembers no texts, so that the parts of many folders take
  // the room of their names only. Never raises.
  struct Part {
    int32_t parent = 0;
    QString tail;
  };
  Part PartOf(int32_t PID);
  // VolumeID of the folder; Null when there is no such folder.
  rt::Variant VolumeOf(int32_t PID);
  // A folder's row that the caller has read already: walking it later reads nothing.
  void Know(int32_t PID, const QString& name, const rt::Variant& parent, const rt::Variant& volume);

 private:
  struct Folder {
    QString name;
    rt::Variant parent;
    rt::Variant volume;
  };
  // The folder's row, read once; nullptr when it does not exist or cannot be read.
  const Folder* row(int32_t PID, bool& failed);
  // Whether the walk up from PID ends at a top folder or a break, every row read, without
  // meeting a folder twice.
  bool sound(int32_t PID);

  jet::Database& db_;
  std::shared_ptr<jet::Recordset> rs_;
  // Node-based, so that a row handed out stays where it is while walks add others.
  std::unordered_map<int32_t, Folder> rows_;
  QHash<int32_t, bool> missing_;
  QHash<int32_t, QString> paths_;
  QSet<int32_t> sound_;
};
