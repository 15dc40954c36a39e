#pragma once
// The records' tables, as numbered steps (migrations) that bring a database of any earlier
// version to the newest; the same steps and statements serve SQLite and PostgreSQL.
#include "records/record_store.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tn6200::records {

struct Migration {
    int version;
    const char* sql;    // statements separated by ';'
    bool localOnly;     // the bench's own tables (the queue for the floor), not the floor's
};

std::span<const Migration> Migrations();
int NewestSchemaVersion();

// Statements with numbered parameters: "?1" for SQLite, "$1" for PostgreSQL.
enum class Placeholders { Question, Dollar };

// The record's insert-or-newer-revision statement, and its parameters in order (texts; a
// missing result is NULL).
std::string UpsertSql(Placeholders style);
std::vector<std::optional<std::string>> UpsertParams(const JobRecord& record);

// The query's statement and parameters; the columns come in the order RecordFromRow reads.
std::string SelectSql(const RecordQuery& query, Placeholders style, std::vector<std::string>& params);
// A row of the select (NULL: no value); texts are cut to their bounds.
JobRecord RecordFromRow(const std::vector<std::optional<std::string>>& row);
std::size_t RecordColumnCount();

} // namespace tn6200::records
