#pragma once

// What the table groups share: a stored SQL text with its ids as bound parameters, and the
// number of rows of a table. Errors of the engine reach the caller unchanged.

#include "platform/runtime/Variant.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace jet {
class Database;
}

// The stored SQL text sqlId (a kSql number) with every numeric placeholder, "##" or the named
// marker given (such as "#PathID#"), made a parameter "?": the caller binds the values in the
// order the placeholders stand, and no id ever becomes part of the text.
QString StoredSql(int32_t sqlId, const QString& marker = QStringLiteral("##"));

// The number of rows of a table (a name the program gives, never a user's text); with a
// criterion (a condition whose values are "?" parameters bound from params) only those that
// meet it.
int64_t TableRowCount(jet::Database& db, const QString& table, const QString& criterion = QString(),
                      const std::vector<rt::Variant>& params = {});
