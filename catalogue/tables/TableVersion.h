#pragma once

// The catalogue's version record (tblVERSION). Errors of the engine reach the caller unchanged.

#include "platform/runtime/Variant.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace jet {
class Database;
}

struct VersionRecord {
  rt::Variant Major, Minor, Revision, GUID, Type;
};

// The first version record (3021 when there is none).
VersionRecord VersionRecordOf(jet::Database& db);
// The first version record; nothing when the table is empty.
std::optional<VersionRecord> FirstVersionRecord(jet::Database& db);

// Writes guid into the first version record.
void VersionGuidWrite(jet::Database& db, const QString& guid);
