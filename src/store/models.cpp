// Queries and row operations of the two models; every value is bound, never spliced.
#include "store/models.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace marlowen {

namespace {

// Since the connection refuses double-quoted strings, a quoted name that matches no column fails
// instead of being read as text.
std::string quoted(const char* column) { return std::string("\"") + column + "\""; }

void bind_all(SQLite::Statement& statement, const std::vector<Condition>& conditions)
{
    // Placeholders count from 1, and tail() writes the conditions in this same order, so the n-th
    // condition's value lands on the n-th "?".
    int index = 1;
    for (const auto& condition : conditions) {
        // The variant's alternative picks the bind overload: an integer or a text.
        std::visit([&](const auto& v) { statement.bind(index, v); }, condition.value);
        ++index;
    }
}

// A NULL column gives nullopt, which stays distinct from an empty text.
std::optional<std::string> optional_text(SQLite::Statement& row, int column)
{
    if (row.isColumnNull(column))
        return std::nullopt;
    return row.getColumn(column).getString();
}

std::optional<Id> optional_id(SQLite::Statement& row, int column)
{
    if (row.isColumnNull(column))
        return std::nullopt;
    return row.getColumn(column).getInt64();
}

// Each specialization keeps read's column indexes in step with the column order of its select
// text.
template <class Model>
struct Table;

template <>
struct Table<Category> {
    static constexpr const char* select = R"(SELECT "id", "name", "parent_id" FROM "category")";
    static Category read(SQLite::Statement& row)
    {
        Category c;
        c.id = row.getColumn(0).getInt64();
        c.name = row.getColumn(1).getString();
        c.parent_id = optional_id(row, 2);
        return c;
    }
    static constexpr const char* count = R"(SELECT COUNT(*) FROM "category")";
};

template <>
struct Table<Note> {
    static constexpr const char* select = R"(SELECT "id", "name", "content", "parent_id" FROM "note")";
    static Note read(SQLite::Statement& row)
    {
        Note n;
        n.id = row.getColumn(0).getInt64();
        n.name = row.getColumn(1).getString();
        n.content = optional_text(row, 2);
        // The schema makes parent_id NOT NULL, so it is read without a null check.
        n.parent_id = row.getColumn(3).getInt64();
        return n;
    }
    static constexpr const char* count = R"(SELECT COUNT(*) FROM "note")";
};

template <>
struct Table<NoteName> {
    // Only id and name are read, so a list never loads the note texts; counting uses the note
    // table's text because the rows are the same.
    static constexpr const char* select = R"(SELECT "id", "name" FROM "note")";
    static NoteName read(SQLite::Statement& row)
    {
        NoteName n;
        n.id = row.getColumn(0).getInt64();
        n.name = row.getColumn(1).getString();
        return n;
    }
    static constexpr const char* count = Table<Note>::count;
};

// Every query and write goes through db, which opens its connection on first use.
SQLite::Database& connection() { return BaseModel::Meta::database().connection(); }

} // namespace

Condition operator==(Field field, std::int64_t value) { return {quoted(field.column) + " = ?", value}; }
Condition operator==(Field field, std::string value) { return {quoted(field.column) + " = ?", std::move(value)}; }
Condition operator==(LoweredField field, std::string value)
{
    // The bound value is not lowered: Lower(field::name) == "notes" matches a row named "Notes",
    // but == "Notes" matches none.
    return {"lower(" + quoted(field.column) + ") = ?", std::move(value)};
}

template <class Model>
void Query<Model>::add(Condition condition)
{
    // Conditions pile up, and each later one is joined with AND.
    conditions_.push_back(std::move(condition));
}

template <class Model>
Query<Model>& Query<Model>::order_by(Field field) &
{
    // A second call replaces the first; the order is ascending on one column.
    order_ = quoted(field.column);
    return *this;
}

template <class Model>
std::string Query<Model>::tail() const
{
    // For example, parent_id == 3 and Lower(name) == "a", ordered by name, give ` WHERE
    // "parent_id" = ? AND lower("name") = ? ORDER BY "name"`.
    std::string sql;
    for (std::size_t i = 0; i < conditions_.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions_[i].sql;
    if (order_)
        sql += " ORDER BY " + *order_;
    return sql;
}

template <class Model>
std::vector<Model> Query<Model>::execute() const
{
    return translate_errors([&] {
        // A new statement is prepared on each call, so running a query twice reads the table
        // twice.
        SQLite::Statement statement(connection(), Table<Model>::select + tail());
        bind_all(statement, conditions_);
        std::vector<Model> rows;
        while (statement.executeStep())
            rows.push_back(Table<Model>::read(statement));
        return rows;
    });
}

template <class Model>
std::int64_t Query<Model>::count() const
{
    return translate_errors([&] {
        SQLite::Statement statement(connection(), Table<Model>::count + tail());
        bind_all(statement, conditions_);
        // COUNT(*) returns one row even on an empty table, so the step's result needs no check.
        statement.executeStep();
        return statement.getColumn(0).getInt64();
    });
}

template <class Model>
Model Query<Model>::get() const
{
    auto found = translate_errors([&]() -> std::optional<Model> {
        // Without order_by, which of several matching rows comes first is up to the engine.
        SQLite::Statement statement(connection(), Table<Model>::select + tail() + " LIMIT 1");
        bind_all(statement, conditions_);
        if (!statement.executeStep())
            return std::nullopt;
        return Table<Model>::read(statement);
    });
    // The message holds the query text with its "?" marks, not the values; NoteName raises
    // NoteDoesNotExist through its alias.
    if (!found)
        throw typename Model::DoesNotExist(std::string("instance matching query does not exist: ")
                                           + Table<Model>::select + tail());
    return *found;
}

// The member functions are defined only in this file, so each model's Query is instantiated here,
// matching the header's extern declarations.
template class Query<Category>;
template class Query<Note>;
template class Query<NoteName>;

namespace {

int run_update(const std::string& sql, const std::vector<Value>& values)
{
    return translate_errors([&] {
        SQLite::Statement statement(connection(), sql);
        int index = 1;
        for (const auto& value : values)
            std::visit([&](const auto& v) { statement.bind(index++, v); }, value);
        return statement.exec();
    });
}

// Read right after the insert on the same connection, so it is the id just given; when the insert
// throws, it is never reached.
Id last_insert_id() { return connection().getLastInsertRowid(); }

} // namespace

// No references and no foreign key on parent_id, so create_tables may run it at any point.
const TableSchema Category::schema{
    "category",
    {R"(CREATE TABLE IF NOT EXISTS "category" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "parent_id" INTEGER))"},
    {}};

const TableSchema Note::schema{
    "note",
    {R"(CREATE TABLE IF NOT EXISTS "note" ("id" INTEGER NOT NULL PRIMARY KEY, "name" VARCHAR(255) NOT NULL, "content" TEXT, "parent_id" INTEGER NOT NULL, FOREIGN KEY ("parent_id") REFERENCES "category" ("id") ON DELETE CASCADE))",
     R"(CREATE INDEX IF NOT EXISTS "note_parent_id" ON "note" ("parent_id"))"},
    {"category"}};

Category Category::create(std::string name, std::optional<Id> parent_id)
{
    Category c;
    c.name = std::move(name);
    c.parent_id = parent_id;
    if (parent_id)
        run_update(R"(INSERT INTO "category" ("name", "parent_id") VALUES (?, ?))", {c.name, *parent_id});
    else
        run_update(R"(INSERT INTO "category" ("name") VALUES (?))", {c.name});
    c.id = last_insert_id();
    return c;
}

Category Category::get(Condition condition) { return select().where(std::move(condition)).get(); }
Category Category::get_by_id(Id id) { return get(field::id == id); }

// Returns 0 when no row has this id.
int Category::delete_by_id(Id id) { return run_update(R"(DELETE FROM "category" WHERE "id" = ?)", {id}); }

int Category::save() const
{
    return translate_errors([&] {
        SQLite::Statement statement(connection(), R"(UPDATE "category" SET "name" = ?, "parent_id" = ? WHERE "id" = ?)");
        statement.bind(1, name);
        if (parent_id)
            statement.bind(2, *parent_id);
        else
            statement.bind(2);
        statement.bind(3, id);
        return statement.exec();
    });
}

Note Note::create(std::string name, std::optional<std::string> content, Id parent_id)
{
    Note n;
    n.name = std::move(name);
    n.content = std::move(content);
    n.parent_id = parent_id;
    if (n.content)
        run_update(R"(INSERT INTO "note" ("name", "content", "parent_id") VALUES (?, ?, ?))",
                   {n.name, *n.content, parent_id});
    else
        run_update(R"(INSERT INTO "note" ("name", "parent_id") VALUES (?, ?))", {n.name, parent_id});
    n.id = last_insert_id();
    return n;
}

Note Note::get(Condition condition) { return select().where(std::move(condition)).get(); }
Note Note::get_by_id(Id id) { return get(field::id == id); }

int Note::delete_by_id(Id id) { return run_update(R"(DELETE FROM "note" WHERE "id" = ?)", {id}); }

int Note::save() const
{
    return translate_errors([&] {
        SQLite::Statement statement(connection(),
                                    R"(UPDATE "note" SET "name" = ?, "content" = ?, "parent_id" = ? WHERE "id" = ?)");
        statement.bind(1, name);
        if (content)
            statement.bind(2, *content);
        else
            statement.bind(2);
        statement.bind(3, parent_id);
        statement.bind(4, id);
        return statement.exec();
    });
}

int Note::save_content() const
{
    return translate_errors([&] {
        SQLite::Statement statement(connection(), R"(UPDATE "note" SET "content" = ? WHERE "id" = ?)");
        if (content)
            statement.bindNoCopy(1, *content); // a note can be megabytes; it outlives the statement
        else
            statement.bind(1);
        statement.bind(2, id);
        return statement.exec();
    });
}

int Note::save_content(const NoteRowKey& row) const
{
    return translate_errors([&] {
        SQLite::Statement statement(
            connection(), R"(UPDATE "note" SET "content" = ? WHERE "id" = ? AND "parent_id" = ? AND "name" = ?)");
        if (content)
            statement.bindNoCopy(1, *content);
        else
            statement.bind(1);
        statement.bind(2, row.id);
        statement.bind(3, row.parent_id);
        statement.bind(4, row.name);
        return statement.exec();
    });
}

} // namespace marlowen
