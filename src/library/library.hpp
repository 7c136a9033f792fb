// The library's native writers: removing a book, deleting a topic and moving a book between
// topics, each with the clean-up of the canvas and project rows derived from books and
// topics, in one transaction on one pooled connection. They run on a task-pool thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "db/pool.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vantle::library {

struct DeleteBookInput {
    std::string book_id;
};

struct MoveBookInput {
    std::string book_id;
    std::optional<std::string> topic_id;  // none: the book leaves every topic
    std::string source;                   // stored as the book's topic_source
};

// Milliseconds since the Unix epoch, asked when a link row is written.
using Clock = std::int64_t (*)();

// Soft-deletes the book's live canvas rows, cuts its project and source links, then deletes
// the row; everything that refers to it by a cascading key goes with it.
Result<void> delete_book_in_pool(db::Pool& pool, std::string_view book_id);

// Purges every project of the topic (deleted ones included) with its canvas rows, returns
// the topic's books to no topic (as the machine's assignment), and deletes the topic.
Result<void> delete_topic_in_pool(db::Pool& pool, std::string_view topic_id);

// Sets the book's topic and topic source; when the topic changes, the book leaves the old
// topic's live project and joins the new one's.
Result<void> move_book_in_pool(db::Pool& pool, const MoveBookInput& input, Clock now);

}  // namespace vantle::library

namespace vantle::json {

template <>
struct Record<library::DeleteBookInput> {
    static constexpr std::string_view name = "DeleteBookInput";
    static constexpr auto fields = std::make_tuple(field("bookId", &library::DeleteBookInput::book_id));
};

template <>
struct Record<library::MoveBookInput> {
    static constexpr std::string_view name = "MoveBookInput";
    static constexpr auto fields = std::make_tuple(field("bookId", &library::MoveBookInput::book_id),
                                                   field("topicId", &library::MoveBookInput::topic_id),
                                                   field("source", &library::MoveBookInput::source));
};

}  // namespace vantle::json
