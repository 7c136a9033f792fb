// A migrated database for the reading-index commands, with builders for the rows they
// read and a way to call a command as the page would.
#pragma once

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "fakes/migrated_db.hpp"

namespace vantle::reading_index {

// The command's answer as JSON text, or its error.
inline std::string call_command(const std::shared_ptr<db::Registry>& registry, std::string_view command,
                                const json::Json& args) {
    // The command name must be one the dispatcher knows, because the lookup's result is
    // dereferenced at once.
    auto r = app::run_command(*app::find_command(command), args, app::CommandContext{nullptr, registry});
    // Errors and answers share one string type, so a test compares either with plain text; a
    // failed setup call shows its message in the assertion.
    if (!r.ok()) return r.error().message;
    // Raw text is passed on unparsed, so tests can compare the exact digits of a score. Other
    // answers are dumped, which turns a JSON null into the text null.
    if (const auto* raw = std::get_if<RawJson>(&*r)) return raw->text;
    return json::dump(std::get<json::Json>(*r));
}

// GoogleTest builds a new fixture object for each test, so each starts with its own database and
// leaves no rows to the next.
class ReadingIndexDb : public ::testing::Test {
protected:
    using Json = json::Json;

    std::string call(std::string_view command, const Json& args) {
        return call_command(db.registry(), command, args);
    }

    void add_book(const std::string& id) {
        db.exec("INSERT INTO books (id, file_path, title, created_at) VALUES (?, ?, ?, 0)",
                Json{id, "/books/" + id + ".epub", "Book " + id});
    }

    static Json chapter(const std::string& id, const std::string& book, const std::string& href) {
        return Json{
            {"id", id},         {"bookId", book},      {"chapterHref", href}, {"chapterTitle", "Title " + id},
            {"charCount", 100}, {"cfiStart", nullptr}, {"summaryOrder", 1}};
    }
    // Paragraphs share seq 0 unless a test passes another value, so seq gives no order among them
    // by default.
    static Json paragraph(const std::string& id, const std::string& book, const std::string& chapter_id,
                          const std::string& text, std::int64_t seq = 0) {
        return Json{{"id", id},
                    {"bookId", book},
                    {"chapterChunkId", chapter_id},
                    {"text", text},
                    {"charCount", std::int64_t(text.size())},
                    {"seq", seq}};
    }
    static Json sentence(const std::string& id, const std::string& book, const std::string& href,
                         const std::string& chunk, std::int64_t ordinal) {
        return Json{
            {"id", id},         {"bookId", book},     {"chapterHref", href}, {"chunkId", chunk},
            {"seqInChunk", 0},  {"ordinal", ordinal}, {"text", "句子" + id}, {"cfiRange", "epubcfi(/6/2)"},
            {"createdAt", 1234}};
    }
    // The sentences key is sent even when there are none, as an empty array. Success is the text
    // null.
    std::string write_chapter(const Json& chapter_chunk, const Json& paragraphs,
                              const Json& sentences = Json::array()) {
        return call(
            "write_chapter_phase1",
            Json{{"chapterChunk", chapter_chunk}, {"paragraphChunks", paragraphs}, {"sentences", sentences}});
    }

    // The chunk ids of a search's answer, best first.
    static std::vector<std::string> hit_ids(const std::string& answer) {
        // An answer that is not JSON, such as an error message, fails the test and gives an empty
        // list; the second check keeps the failed parse from being dereferenced.
        std::vector<std::string> out;
        auto parsed = json::parse(answer);
        EXPECT_TRUE(parsed.ok()) << answer;
        if (parsed.ok())
            for (const auto& hit : (*parsed)["results"]) out.push_back(hit["chunkId"].get<std::string>());
        return out;
    }
    // A table name cannot be bound as an SQL parameter, so it is joined into the statement; pass
    // fixed names.
    std::int64_t count(const std::string& table) {
        return db.rows("SELECT count(*) AS n FROM " + table)[0]["n"].get<std::int64_t>();
    }

    fakes::MigratedDb db;
};

}  // namespace vantle::reading_index
