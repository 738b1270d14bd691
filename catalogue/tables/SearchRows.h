#pragma once

// The search window's reads of the files (tblFILES) and folders (tblPATHS): slices of rows by
// ranges of their ids whose name matches a bound term, and the folders and volumes the hits
// are listed with. On any thread, through the connection given. Errors of the engine reach the
// caller unchanged.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet {
class Database;
class NativeQuery;
}  // namespace jet

enum class FindKind { Files = 0, Folders = 1 };

// One read held open over a search: its many small reads neither lock nor check the file one
// by one, and a second connection that begins its own while this one holds it reads the same
// rows.
class SearchReadScope {
 public:
  explicit SearchReadScope(jet::Database& db);
  ~SearchReadScope();
  SearchReadScope(const SearchReadScope&) = delete;
  SearchReadScope& operator=(const SearchReadScope&) = delete;

 private:
  std::unique_ptr<jet::NativeQuery> read_;
};

// What one slice looks for: names of kind under the Like rules (term the whole pattern) or
// equal to term under the text collation (wholeName); every name but Null where everything;
// folders of the volume vid only where vid > 0.
struct SearchSliceQuery {
  FindKind kind = FindKind::Files;
  QString term;
  bool wholeName = false;
  bool everything = false;
  int32_t vid = 0;
};

// The rows of one slice as its query gives them, their texts side by side.
struct SearchSlice {
  struct Row {
    int32_t id;
    int32_t pid;     // the file's folder, or the folder hit itself
    int32_t vid;     // the folder's volume, where its row came along
    int32_t parent;  // the folder's parent (0 for none), where its row came along
    uint32_t nameAt, nameSize;
    uint32_t pathAt, pathSize;  // the folder's name, where its row came along
    bool folderRow;             // the file's folder row came along
  };
  std::vector<Row> rows;
  std::string text;
  bool withFolder = false;        // the files' folder rows were asked for
  std::optional<int64_t> wideId;  // an id met beyond the 32 bits the program holds
};

// The ids of the catalogue as the rest of the program holds them: 32 bits. One beyond is noted
// in wide (the first such) rather than cut down to the id of another row; 0 is returned for it.
int32_t NarrowSearchId(int64_t id, std::optional<int64_t>& wide);

// The rows of ids first..last in the table's order into out; withFolder: each file's folder
// row comes along (a look-up per hit in the query costs less than reading them afterwards).
// An id beyond 32 bits is noted in out.wideId rather than cut down to the id of another row.
void ReadSearchSlice(jet::Database& db, const SearchSliceQuery& query, int64_t first, int64_t last, bool withFolder,
                     SearchSlice& out);

// The smallest id of kind's rows, the first after id, the largest; nothing where none.
std::optional<int64_t> SearchFirstId(jet::Database& db, FindKind kind);
std::optional<int64_t> SearchIdAfter(jet::Database& db, FindKind kind, int64_t id);
std::optional<int64_t> SearchLastId(jet::Database& db, FindKind kind);

// Whether the catalogue (vid 0) or the volume holds any name of kind to compare.
bool SearchAnyRows(jet::Database& db, FindKind kind, int32_t vid);

// The number of folders of the catalogue.
int64_t SearchFolderCount(jet::Database& db);

// Whether the catalogue file is written through a log ahead of it, where readers that begin
// later see a later state.
bool SearchWritesAheadLog(jet::Database& db);

// Every volume: its key, its name (as text and UTF-8) and its path.
void ForEachSearchVolume(
    jet::Database& db,
    const std::function<void(int64_t VID, const QString& name, std::string_view nameUtf8, const QString& path)>& onRow);

// A folder as the search lists it: its key, volume, name (UTF-8) and parent (nothing for Null).
using SearchFolderRow =
    std::function<void(int64_t PID, int64_t VID, std::string_view name, std::optional<int64_t> parent)>;
// Every folder of the volume (vid 0: of the catalogue).
void ForEachSearchFolder(jet::Database& db, int32_t vid, const SearchFolderRow& onRow);
// Every folder of the catalogue whose id lies in first..last, in the order of their ids.
void ForEachSearchFolderIn(jet::Database& db, int64_t first, int64_t last, const SearchFolderRow& onRow);
// The folders of the ids given that have a row.
void ForEachSearchFolderOf(jet::Database& db, const std::vector<int32_t>& PIDs, const SearchFolderRow& onRow);
