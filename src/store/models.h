// The models Category (a directory) and Note, their queries and their operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "store/database.h"
#include "store/errors.h"

namespace marlowen {

using Id = std::int64_t;
using Value = std::variant<std::int64_t, std::string>;

// One equality test, always with a bound value.
struct Condition {
    std::string sql; // for instance "\"parent_id\" = ?" or "lower(\"name\") = ?"
    Value value;
};

struct Field {
    const char* column;
};
struct LoweredField {
    const char* column;
};

Condition operator==(Field field, std::int64_t value);
Condition operator==(Field field, std::string value);
Condition operator==(LoweredField field, std::string value);

// The engine's lower(): folds A to Z only.
constexpr LoweredField Lower(Field field) { return LoweredField{field.column}; }

namespace field {
inline constexpr Field id{"id"};
inline constexpr Field name{"name"};
inline constexpr Field parent_id{"parent_id"};
inline constexpr Field content{"content"};
} // namespace field

// A query over one model; nothing runs until it is iterated, counted or fetched.
template <class Model>
class Query {
public:
    // On a temporary these return the query by value, so that a range-for over
    // `Model::select().where(…)` iterates a live object rather than a dangling reference.
    template <class... More>
    Query& where(Condition first, More... more) &
    {
        add(std::move(first));
        (add(std::move(more)), ...);
        return *this;
    }
    template <class... More>
    Query where(Condition first, More... more) &&
    {
        return std::move(where(std::move(first), std::move(more)...));
    }
    Query& order_by(Field field) &;
    Query order_by(Field field) && { return std::move(order_by(field)); }

    std::vector<Model> execute() const;
    std::int64_t count() const;
    Model get() const; // the first matching row, or Model::DoesNotExist

    // Iteration runs the query once, when it starts.
    typename std::vector<Model>::iterator begin()
    {
        rows_ = execute();
        return rows_.begin();
    }
    typename std::vector<Model>::iterator end() { return rows_.end(); }

private:
    void add(Condition condition);
    std::string tail() const; // WHERE … ORDER BY …
    std::vector<Condition> conditions_;
    std::optional<std::string> order_;
    std::vector<Model> rows_;
};

// Common base of the models: binds them to db.
struct BaseModel {
    struct Meta {
        static SqliteDatabase& database() { return db; }
    };
};

struct CategoryDoesNotExist : DoesNotExist {
    using DoesNotExist::DoesNotExist;
};
struct NoteDoesNotExist : DoesNotExist {
    using DoesNotExist::DoesNotExist;
};

struct Category : BaseModel {
    using DoesNotExist = CategoryDoesNotExist;
    static const TableSchema schema;

    Id id = 0;
    std::string name;
    std::optional<Id> parent_id;

    static Query<Category> select() { return {}; }
    static Category create(std::string name, std::optional<Id> parent_id = std::nullopt);
    static Category get(Condition condition);
    static Category get_by_id(Id id);
    static int delete_by_id(Id id);
    // Writes every field but id; returns the rows changed (0 when the row is gone).
    int save() const;
};

// A note as the list shows it: read without its content, so it has no content field that
// could pass for a null one. Query with Note::select_names().
struct NoteName {
    using DoesNotExist = NoteDoesNotExist;

    Id id = 0;
    std::string name;
};

// What tells a note's row from a later row that took its id (the engine gives a new row the
// largest id plus one, so a deleted row's id comes back): the id together with the directory
// and the name the row had when this program last knew them.
struct NoteRowKey {
    Id id = 0;
    Id parent_id = 0;
    std::string name;
    bool operator==(const NoteRowKey&) const = default;
};

struct Note : BaseModel {
    using DoesNotExist = NoteDoesNotExist;
    static const TableSchema schema;

    Id id = 0;
    std::string name;
    std::optional<std::string> content;
    Id parent_id = 0;

    static Query<Note> select() { return {}; }
    // The notes' ids and names only: a list of large notes need not read their texts.
    static Query<NoteName> select_names() { return {}; }
    static Note create(std::string name, std::optional<std::string> content, Id parent_id);
    static Note get(Condition condition);
    static Note get_by_id(Id id);
    static int delete_by_id(Id id);
    int save() const;
    // Writes content alone, so a rename made meanwhile stays in force.
    int save_content() const;
    // Writes content alone into the row that `row` names, and only while that row still has
    // the directory and the name `row` holds; 0 when it has not (gone, or replaced).
    int save_content(const NoteRowKey& row) const;
    NoteRowKey key() const { return {id, parent_id, name}; }
};

extern template class Query<Category>;
extern template class Query<Note>;
extern template class Query<NoteName>;

} // namespace marlowen
