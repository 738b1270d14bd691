#pragma once

// The file layer the read connections of a database (Database::OpenReadConnection) open their
// file through: the system's own, but a read's start does not look for a journal or a log.

namespace jet::detail {

// Its registered name; nullptr (SQLite's default) where the system's own layer is not there.
const char* readConnectionVfs();

}  // namespace jet::detail
