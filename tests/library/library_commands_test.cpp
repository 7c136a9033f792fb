/*
 * Runs three library commands, which remove a book, delete a topic and move a book to a topic,
 * through the application's dispatcher, and checks both their answers and the rows they leave
 * behind. call() turns JSON text into a command run and the result back into text, so success and
 * refusal are compared as strings. The first tests pass an empty or null registry, because the
 * refusals they expect come before any database is used. The others fill a migrated database in
 * SetUp, run the command through that database's registry, and compare rows and whole-table
 * snapshots taken before and after. Parameterized cases cover argument errors, moves and
 * rollbacks.
 */
#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "db/db_frame.hpp"
#include "fakes/case_name.hpp"
#include "fakes/migrated_db.hpp"

namespace vantle::library {
namespace {

using json::Json;
using Strings = std::vector<std::string>;

// The command's answer as text: "null" or the error.
std::string call(const std::shared_ptr<db::Registry>& registry, std::string_view command,
                 const std::string& args) {
    // Test arguments have to be valid JSON, because the parsed value is used right after this
    // check; a bad literal is reported with its text.
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    // The name must be one the dispatcher knows, as the lookup's result is dereferenced at once.
    // The context carries just the registry; its first member stays null.
    auto r = app::run_command(*app::find_command(command), *parsed, app::CommandContext{nullptr, registry});
    if (!r.ok()) return r.error().message;
    // The result is a variant, and std::get throws if a command answers with anything but JSON. A
    // command with nothing to return shows up as the text "null".
    return json::dump(std::get<Json>(*r));
}

// args is the complete argument object, and error the complete message: the comparison is exact,
// not a search for a part.
struct ArgCase {
    const char* command;
    const char* args;
    const char* error;
};

class LibraryCommandArguments : public ::testing::TestWithParam<ArgCase> {};

// The arguments are read before the database is looked for: a loaded registry is not needed.
TEST_P(LibraryCommandArguments, AreRefusedBeforeTheBodyRuns) {
    // With valid arguments an empty registry gives "Database not loaded", as the next test shows.
    // Getting the argument error instead proves that the arguments were read first.
    EXPECT_EQ(call(std::make_shared<db::Registry>(), GetParam().command, GetParam().args), GetParam().error);
}

// An input struct may come as an object or as an array of its fields in order. The array must have
// the exact length: ["b1",null] is 2 of 3 and a fourth value is too many. In the object form a
// missing `topicId` is not reported, while a missing `source` is; an array has to hold its place
// with null.
INSTANTIATE_TEST_SUITE_P(
    Records, LibraryCommandArguments,
    ::testing::Values(
        ArgCase{"delete_book_with_degrade", "{}",
                "invalid args `input` for command `delete_book_with_degrade`: command "
                "delete_book_with_degrade missing "
                "required key input"},
        ArgCase{"delete_book_with_degrade", R"({"input":"b1"})",
                "invalid args `input` for command `delete_book_with_degrade`: invalid type: string \"b1\", "
                "expected "
                "struct DeleteBookInput"},
        ArgCase{"delete_book_with_degrade", R"({"input":{"id":"b1"}})",
                "invalid args `input` for command `delete_book_with_degrade`: missing field `bookId`"},
        ArgCase{
            "delete_book_with_degrade", R"({"input":[]})",
            "invalid args `input` for command `delete_book_with_degrade`: invalid length 0, expected struct "
            "DeleteBookInput with 1 element"},
        ArgCase{"delete_topic_with_degrade", R"({"topicId":null})",
                "invalid args `topicId` for command `delete_topic_with_degrade`: invalid type: null, "
                "expected a string"},
        ArgCase{"move_book_to_topic", R"({"input":{"bookId":"b1"}})",
                "invalid args `input` for command `move_book_to_topic`: missing field `source`"},
        ArgCase{"move_book_to_topic", R"({"input":{"bookId":"b1","topicId":7,"source":"user"}})",
                "invalid args `input` for command `move_book_to_topic`: invalid type: integer `7`, expected "
                "a string"},
        ArgCase{"move_book_to_topic", R"({"input":["b1",null]})",
                "invalid args `input` for command `move_book_to_topic`: invalid length 2, expected struct "
                "MoveBookInput with 3 elements"},
        ArgCase{"move_book_to_topic", R"({"input":["b1",null,"user","x"]})",
                "invalid args `input` for command `move_book_to_topic`: invalid length 4, expected struct "
                "MoveBookInput with 3 elements"}),
    [](const ::testing::TestParamInfo<ArgCase>& info) {
        // gtest needs a distinct name for each case, and several cases share a command, so the
        // index is passed along with the text.
        return fakes::case_name(info.index,
                                std::string(info.param.command) + " " + fakes::refusal(info.param.error));
    });

// The arguments are well formed here, so each command gets as far as looking for its database. A
// registry without that database and no registry at all must give the same answer.
TEST(LibraryCommands, AnswerDatabaseNotLoadedBeforeThePageOpenedIt) {
    auto empty = std::make_shared<db::Registry>();
    for (auto [command, args] : {std::pair{"delete_book_with_degrade", R"({"input":{"bookId":"b1"}})"},
                                 std::pair{"delete_topic_with_degrade", R"({"topicId":"t1"})"},
                                 std::pair{"move_book_to_topic", R"({"input":["b1",null,"user"]})"}}) {
        EXPECT_EQ(call(empty, command, args), "Database not loaded: sqlite:ostrelume.db") << command;
        EXPECT_EQ(call(nullptr, command, args), "Database not loaded: sqlite:ostrelume.db") << command;
    }
}

// Every table the three commands read or write, and the tables that cascade from books.
const char* const kTables[] = {
    "topics",
    "books",
    "projects",
    "project_books",
    "project_included_books",
    "project_node_inclusions",
    "project_node_overrides",
    "canvas_nodes",
    "canvas_clusters",
    "canvas_edges",
    "canvas_node_sources",
    "canvas_layout",
    "synthesis_sources",
    "cluster_merged_sources",
    "cluster_embeddings",
    "reading_progress",
    "translations",
    "content_raw",
    "chapter_read_status",
    "transcript_segments",
};

// A small library on a migrated database:
//   topic T with its live project PT and an older, deleted project PD; topic U with live PU;
//   book B (in T, with every companion row, canvas rows of its own and a place in PT),
//   book C (in T), book D (in U, in PU), book E (no topic).
// Each project has canvas rows in every per-project table; PT holds B as a content node.
class LibraryCommandsOnDatabase : public ::testing::Test {
protected:
    // Rows go in parent first: topics before the projects and books that name them, clusters
    // before their nodes, nodes before the edges between them. A foreign key checked at each
    // statement then finds its target.
    void SetUp() override {
        db.exec("BEGIN");  // one commit for the whole library
        topic("T", "阅读");
        topic("U", "写作");
        project("PT", "T", 0);
        project("PD", "T", 1);
        project("PU", "U", 0);
        // B and C start with source "user" so that the reset to "ai" shows when their topic is
        // deleted. D and E already have "ai" and would hide it.
        book("B", "T", "user");
        book("C", "T", "user");
        book("D", "U", "ai");
        book("E", nullptr, "ai");

        insert("reading_progress",
               {{"book_id", "B"}, {"cfi_position", "epubcfi(/6/2)"}, {"progress_percent", 12.5}});
        insert(
            "translations",
            {{"id", "tr1"}, {"book_id", "B"}, {"source_text", "s"}, {"target_text", "t"}, {"created_at", 1}});
        insert("content_raw", {{"book_id", "B"}, {"raw_text", "text"}});
        insert("chapter_read_status",
               {{"book_id", "B"}, {"chapter_href", "c1.xhtml"}, {"last_active_at", 1}});
        insert("transcript_segments",
               {{"book_id", "B"}, {"idx", 0}, {"start_ms", 0}, {"end_ms", 10}, {"text", "x"}});
        // A row of another book in a table that B also uses: it must outlive B's removal.
        insert("reading_progress", {{"book_id", "D"}, {"progress_percent", 50}});

        // B's own canvas: a live and an already deleted node, a cluster, an edge, a source.
        insert("canvas_clusters", {{"id", "cB"}, {"book_id", "B"}, {"created_at", 1}});
        insert("canvas_nodes",
               {{"id", "nB1"}, {"book_id", "B"}, {"cluster_id", "cB"}, {"label", "a"}, {"created_at", 1}});
        insert("canvas_nodes",
               {{"id", "nB2"}, {"book_id", "B"}, {"label", "b"}, {"is_deleted", 1}, {"created_at", 1}});
        insert("canvas_edges", {{"id", "eB"},
                                {"book_id", "B"},
                                {"source_node_id", "nB1"},
                                {"target_node_id", "nB2"},
                                {"created_at", 1}});
        insert("canvas_node_sources",
               {{"node_id", "nB1"}, {"book_id", "B"}, {"quote", "q"}, {"created_at", 1}});
        // D's node and source are the counterpart to B's canvas: a removal that forgot to filter
        // by book would change them.
        insert("canvas_nodes", {{"id", "nD"}, {"book_id", "D"}, {"label", "d"}, {"created_at", 1}});
        insert("canvas_node_sources", {{"node_id", "nD"}, {"book_id", "D"}, {"created_at", 1}});

        // The time 5 marks the links made here, and project_canvas uses 1. The move test relies on
        // both values to pick out links added by the move itself, so a new fixture link needs one
        // of them too.
        insert("project_books", {{"project_id", "PT"}, {"book_id", "B"}, {"added_at", 5}});
        insert("project_books", {{"project_id", "PT"}, {"book_id", "C"}, {"added_at", 5}});
        insert("project_books", {{"project_id", "PU"}, {"book_id", "D"}, {"added_at", 5}});
        // The one row of this table. Removing B or deleting T leaves it in place, but moving B out
        // of T takes it away.
        insert("project_included_books", {{"project_id", "PT"}, {"book_id", "B"}, {"added_at", 5}});
        // The deleted project PD gets the same rows as the live ones, so that the topic test can
        // tell whether its purge covers deleted projects too.
        for (const char* p : {"PT", "PD", "PU"}) project_canvas(p);
        // A content node names its book in content_book_id and leaves book_id unset. That is why
        // removing B, which marks B's own canvas rows, does not mark this node, while moving B out
        // of T does.
        insert("canvas_nodes", {{"id", "PT-content-B"},
                                {"project_id", "PT"},
                                {"label", "B"},
                                {"node_type", "content"},
                                {"content_book_id", "B"},
                                {"created_at", 1}});
        insert("canvas_nodes", {{"id", "PT-content-C"},
                                {"project_id", "PT"},
                                {"label", "C"},
                                {"node_type", "content"},
                                {"content_book_id", "C"},
                                {"created_at", 1}});
        // Another connection sees these rows only once they are committed, so this has to come
        // before a test runs a command.
        db.exec("COMMIT");
    }

    // Column names and placeholders are built in the same pass as the values, so the n-th mark
    // belongs to the n-th column: a row with id and name gives "(id, name) VALUES (?, ?)". Values
    // are bound, but table and column names are pasted into the SQL and must be plain identifiers.
    // Columns left out take the schema's default, as is_deleted does for most nodes.
    void insert(const std::string& table, const Json& row) {
        std::string columns, marks;
        Json values = Json::array();
        for (const auto& [column, value] : row.items()) {
            columns += (columns.empty() ? "" : ", ") + column;
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(value);
        }
        db.exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")", values);
    }

    void topic(const char* id, const char* name) {
        insert("topics",
               {{"id", id}, {"name", name}, {"created_at", 1}, {"updated_at", 1}, {"source", "user"}});
    }
    // The id serves as the name too. A value of 1 for deleted makes a project that is marked
    // deleted but still has its row.
    void project(const char* id, const char* topic_id, int deleted) {
        insert("projects", {{"id", id},
                            {"name", id},
                            {"source_topic_id", topic_id},
                            {"is_deleted", deleted},
                            {"created_at", 1},
                            {"updated_at", 1}});
    }
    // A null topic_id means a book without a topic. It needs the explicit JSON null, because
    // building a Json string from a null char pointer is undefined.
    void book(const char* id, const char* topic_id, const char* source) {
        insert("books", {{"id", id},
                         {"file_path", std::string("/books/") + id + ".epub"},
                         {"title", id},
                         {"created_at", 1},
                         {"topic_id", topic_id ? Json(topic_id) : Json(nullptr)},
                         {"topic_source", source}});
    }
    // A row in each of the ten per-project tables (and the nodes and clusters they hang on).
    void project_canvas(const std::string& p) {
        // Ids are the project id plus a fixed suffix, such as "PT-c" and "PT-synth". The purge
        // checks rebuild them in SQL from the project id, so a changed suffix must be changed
        // there as well, or those checks would count zero rows whatever the command did.
        insert("canvas_clusters", {{"id", p + "-c"}, {"project_id", p}, {"created_at", 1}});
        insert("canvas_nodes", {{"id", p + "-n"},
                                {"project_id", p},
                                {"cluster_id", p + "-c"},
                                {"label", "n"},
                                {"created_at", 1}});
        insert("canvas_nodes", {{"id", p + "-synth"},
                                {"project_id", p},
                                {"label", "s"},
                                {"node_type", "synthesis"},
                                {"created_at", 1}});
        insert("canvas_edges", {{"id", p + "-e"},
                                {"project_id", p},
                                {"source_node_id", p + "-n"},
                                {"target_node_id", p + "-synth"},
                                {"created_at", 1}});
        // This and the inclusion below name E, a book no test removes, so that the rows can only
        // disappear through their project.
        insert("synthesis_sources", {{"synth_node_id", p + "-synth"}, {"book_id", "E"}});
        insert("canvas_layout", {{"scope_kind", "project"},
                                 {"scope_id", p},
                                 {"target_kind", "node"},
                                 {"target_id", p + "-n"},
                                 {"x", 1},
                                 {"y", 2}});
        insert("project_node_inclusions", {{"project_id", p},
                                           {"book_id", "E"},
                                           {"target_kind", "node"},
                                           {"target_id", p + "-n"},
                                           {"added_at", 1}});
        insert("project_node_overrides",
               {{"project_id", p}, {"original_node_id", p + "-n"}, {"kind", "hide"}, {"created_at", 1}});
        insert("cluster_merged_sources", {{"cluster_id", p + "-c"}, {"message_id", "m"}, {"created_at", 1}});
        insert("cluster_embeddings",
               {{"cluster_id", p + "-c"}, {"embedding", "e"}, {"dim", 1}, {"model", "m"}, {"created_at", 1}});
        // Z has no row in books. The link gives each project, PD included, something to purge in
        // this table, and the checks on real links leave it out with book_id <> 'Z'.
        insert("project_books", {{"project_id", p}, {"book_id", "Z"}, {"added_at", 1}});
    }

    // Uses the registry of the fixture's own database, so the command works on the rows that SetUp
    // wrote and the checks read.
    std::string run(std::string_view command, const std::string& args) {
        return call(db.registry(), command, args);
    }

    // Every row of every table above.
    Json everything() {
        // Sorting by rowid gives both snapshots the same order, so they can be compared with ==;
        // each listed table therefore needs a rowid. A table missing from kTables is not watched
        // by the "nothing changed" checks, so a command that starts to touch another table needs
        // it added there.
        Json all = Json::object();
        for (const char* t : kTables) all[t] = db.rows(std::string("SELECT * FROM ") + t + " ORDER BY rowid");
        return all;
    }

    // gtest builds a new fixture object for each test, and with it a new MigratedDb.
    fakes::MigratedDb db;
};

TEST_F(LibraryCommandsOnDatabase, TheFixtureIsAtTheNewestSchema) {
    EXPECT_GT(db.version(), 0);
    // column() gives one string per row, so comparing with a single-element list also checks that
    // the table has exactly one row.
    EXPECT_EQ(db.column("SELECT version FROM schema_version"), Strings{std::to_string(db.version())});
}

TEST_F(LibraryCommandsOnDatabase, RemovingABookSoftDeletesItsCanvasAndTakesItsRowsAlong) {
    // Taken before the command runs, so that tables without a part in the removal can be compared
    // as a whole afterwards.
    Json before = everything();
    EXPECT_EQ(run("delete_book_with_degrade", R"({"input":{"bookId":"B"}})"), "null");

    EXPECT_EQ(db.column("SELECT id FROM books ORDER BY id"), (Strings{"C", "D", "E"}));
    for (const char* t : {"reading_progress", "translations", "content_raw", "chapter_read_status",
                          "transcript_segments", "canvas_node_sources", "project_books"})
        EXPECT_EQ(db.column(std::string("SELECT count(*) FROM ") + t + " WHERE book_id = 'B'"), Strings{"0"})
            << t;
    // The removal leaves the book's included-books entries alone.
    EXPECT_EQ(db.column("SELECT project_id FROM project_included_books WHERE book_id = 'B'"), Strings{"PT"});
    // The canvas rows stay, marked deleted: nothing refers to the book by a cascading key.
    EXPECT_EQ(db.column("SELECT id || ':' || is_deleted FROM canvas_nodes WHERE book_id = 'B' ORDER BY id"),
              (Strings{"nB1:1", "nB2:1"}));
    // B has one cluster and one edge, both live at the start, so one "1" each shows that they were
    // marked and not dropped.
    EXPECT_EQ(db.column("SELECT is_deleted FROM canvas_clusters WHERE book_id = 'B'"), Strings{"1"});
    EXPECT_EQ(db.column("SELECT is_deleted FROM canvas_edges WHERE book_id = 'B'"), Strings{"1"});

    // Nothing of another book changed; PT's content node for B is the topic's business.
    Json after = everything();
    // project_books, canvas_nodes and the other tables that lose or change rows of B can't be
    // compared whole; the queries below look at what is left of them.
    for (const char* t : {"topics", "projects", "canvas_layout", "synthesis_sources",
                          "cluster_merged_sources", "cluster_embeddings", "project_node_inclusions",
                          "project_node_overrides", "project_included_books"})
        EXPECT_EQ(after[t], before[t]) << t;
    EXPECT_EQ(db.column("SELECT book_id FROM reading_progress"), Strings{"D"});
    // The query has no ORDER BY and needs none, as the three expected values are equal.
    EXPECT_EQ(db.column("SELECT is_deleted FROM canvas_nodes WHERE id IN ('nD', 'PT-content-B', 'PT-n')"),
              (Strings{"0", "0", "0"}));
    EXPECT_EQ(
        db.column("SELECT project_id || '/' || book_id FROM project_books WHERE book_id <> 'Z' ORDER BY 1"),
        (Strings{"PT/C", "PU/D"}));
}

// One snapshot serves the whole test, since none of the three commands may change a row when the
// id is unknown. The book id comes once as an array and once as an object, so both forms reach the
// command body.
TEST_F(LibraryCommandsOnDatabase, RemovingOrDeletingWhatDoesNotExistSucceedsAndChangesNothing) {
    Json before = everything();
    EXPECT_EQ(run("delete_book_with_degrade", R"({"input":["nope"]})"), "null");
    EXPECT_EQ(run("delete_topic_with_degrade", R"({"topicId":"nope"})"), "null");
    EXPECT_EQ(everything(), before);
    // Rows changed are not counted: moving a missing book succeeds too.
    EXPECT_EQ(run("move_book_to_topic", R"({"input":{"bookId":"nope","topicId":null,"source":"user"}})"),
              "null");
    EXPECT_EQ(everything(), before);
}

TEST_F(LibraryCommandsOnDatabase, DeletingATopicPurgesAllItsProjectsAndFreesItsBooks) {
    Json before = everything();
    EXPECT_EQ(run("delete_topic_with_degrade", R"({"topicId":"T"})"), "null");

    EXPECT_EQ(db.column("SELECT id FROM topics"), Strings{"U"});
    // PD was already marked deleted. Its row has to go too: the topic's projects are erased here,
    // not just marked.
    EXPECT_EQ(db.column("SELECT id FROM projects"), Strings{"PU"});
    // ifnull is needed because joining NULL with || gives NULL, which would blank the whole string
    // for a book without a topic. B and C lose T and change from "user" to "ai"; D and E are as
    // before.
    EXPECT_EQ(
        db.column(
            "SELECT id || ':' || ifnull(topic_id, 'none') || ':' || topic_source FROM books ORDER BY id"),
        (Strings{"B:none:ai", "C:none:ai", "D:U:ai", "E:none:ai"}));
    // The live and the deleted project alike: no row of either is left in the ten tables.
    for (const char* p : {"PT", "PD"}) {
        // The one-element array supplies the single "?" in each query below.
        Json v = Json::array({p});
        EXPECT_EQ(db.column("SELECT count(*) FROM canvas_nodes WHERE project_id = ?", v), Strings{"0"}) << p;
        EXPECT_EQ(db.column("SELECT count(*) FROM canvas_clusters WHERE project_id = ?", v), Strings{"0"})
            << p;
        EXPECT_EQ(db.column("SELECT count(*) FROM canvas_edges WHERE project_id = ?", v), Strings{"0"}) << p;
        // Layout rows carry their project in scope_id, so this query filters on that column.
        EXPECT_EQ(db.column("SELECT count(*) FROM canvas_layout WHERE scope_id = ?", v), Strings{"0"}) << p;
        EXPECT_EQ(db.column("SELECT count(*) FROM project_books WHERE project_id = ?", v), Strings{"0"}) << p;
        EXPECT_EQ(db.column("SELECT count(*) FROM project_node_inclusions WHERE project_id = ?", v),
                  Strings{"0"})
            << p;
        EXPECT_EQ(db.column("SELECT count(*) FROM project_node_overrides WHERE project_id = ?", v),
                  Strings{"0"})
            << p;
        // project_canvas puts no project id in these rows, so the check and the two after it build
        // the node or cluster id from it: 'PT' || '-synth' is "PT-synth".
        EXPECT_EQ(db.column("SELECT count(*) FROM synthesis_sources WHERE synth_node_id = ? || '-synth'", v),
                  Strings{"0"})
            << p;
        EXPECT_EQ(db.column("SELECT count(*) FROM cluster_merged_sources WHERE cluster_id = ? || '-c'", v),
                  Strings{"0"})
            << p;
        EXPECT_EQ(db.column("SELECT count(*) FROM cluster_embeddings WHERE cluster_id = ? || '-c'", v),
                  Strings{"0"})
            << p;
    }
    // The list of included books is not a per-project table of the purge.
    EXPECT_EQ(db.column("SELECT project_id FROM project_included_books"), Strings{"PT"});

    // The other topic's project, and the books' own canvas, are untouched.
    Json after = everything();
    // These tables hold rows of books, including B, which was in the deleted topic. Deleting a
    // topic frees its books and must not remove what belongs to them.
    for (const char* t : {"canvas_node_sources", "reading_progress", "translations", "content_raw"})
        EXPECT_EQ(after[t], before[t]) << t;
    // The five are PU-n and PU-synth from the other project, and nB1, nB2 and nD from the books.
    // nB2 counts although it is marked deleted.
    EXPECT_EQ(db.column("SELECT count(*) FROM canvas_nodes WHERE project_id = 'PU' OR book_id IS NOT NULL"),
              Strings{"5"});
    EXPECT_EQ(db.column("SELECT count(*) FROM canvas_layout WHERE scope_id = 'PU'"), Strings{"1"});
    EXPECT_EQ(db.column("SELECT count(*) FROM cluster_embeddings WHERE cluster_id = 'PU-c'"), Strings{"1"});
}

// Covers the case in which the list of projects to purge is empty: the topic must still go and its
// book must still be freed.
TEST_F(LibraryCommandsOnDatabase, DeletingATopicWithoutProjectsOnlyFreesItsBooks) {
    topic("V", "无项目");
    book("F", "V", "user");
    Json before = everything();
    EXPECT_EQ(run("delete_topic_with_degrade", R"({"topicId":"V"})"), "null");
    Json after = everything();
    EXPECT_EQ(db.column("SELECT ifnull(topic_id, 'none') || ':' || topic_source FROM books WHERE id = 'F'"),
              Strings{"none:ai"});
    EXPECT_EQ(db.column("SELECT id FROM topics ORDER BY id"), (Strings{"T", "U"}));
    // These two tables are expected to change and were checked above. They are taken out of both
    // snapshots, since a key left in one alone would make the comparison fail.
    after.erase("books");
    after.erase("topics");
    before.erase("books");
    before.erase("topics");
    EXPECT_EQ(after, before);
}

// The three lists describe the complete state after the move, sorted as the queries sort, so an
// unexpected extra row fails a case just as a missing one does.
struct MoveCase {
    // Becomes part of the test's name, so it must be unique among the cases and made of letters,
    // digits or underscores.
    const char* name;
    const char* book;
    // Just the value of "input", as an object or an array; the test wraps it: ["B","U","user"] is
    // sent as {"input":["B","U","user"]}.
    const char* input;
    const char* book_after;             // id:topic:source of the moved book
    std::vector<std::string> links;     // project_books rows "project/book" (the purge fixtures' left out)
    std::vector<std::string> included;  // project_included_books rows
    std::vector<std::string> content;   // PT's content nodes "id:is_deleted"
};

// The database fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class BookMoves : public LibraryCommandsOnDatabase, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(BookMoves, RewriteTheTopicAndFollowTheLiveProjects) {
    const MoveCase& c = GetParam();
    Json before = everything();
    // The clock is read on both sides of the command. The bounds are inclusive because the whole
    // move can fall within one millisecond.
    std::int64_t start = db::now_ms();
    EXPECT_EQ(run("move_book_to_topic", std::string(R"({"input":)") + c.input + "}"), "null");
    std::int64_t end = db::now_ms();

    EXPECT_EQ(
        db.column(
            "SELECT id || ':' || ifnull(topic_id, 'none') || ':' || topic_source FROM books WHERE id = ?",
            Json::array({c.book})),
        Strings{c.book_after});
    // Shows both halves of a move at once: links dropped from the old topic's project and links
    // added to the new one's.
    EXPECT_EQ(
        db.column("SELECT project_id || '/' || book_id FROM project_books WHERE book_id <> 'Z' ORDER BY 1"),
        c.links);
    EXPECT_EQ(db.column("SELECT project_id || '/' || book_id FROM project_included_books ORDER BY 1"),
              c.included);
    EXPECT_EQ(
        db.column("SELECT id || ':' || is_deleted FROM canvas_nodes WHERE node_type = 'content' ORDER BY id"),
        c.content);
    // A link the move added carries the time of the move; links that stayed keep theirs.
    for (const auto& row : db.rows("SELECT added_at FROM project_books WHERE added_at NOT IN (1, 5)")) {
        // The loop sees only times other than the fixture's 1 and 5. In cases that add no link it
        // has no rows and checks nothing.
        EXPECT_GE(row["added_at"].get<std::int64_t>(), start);
        EXPECT_LE(row["added_at"].get<std::int64_t>(), end);
    }
    // Nothing else moves: the rest of the canvas and every other book.
    Json after = everything();
    for (const char* t :
         {"topics", "projects", "canvas_clusters", "canvas_edges", "canvas_layout", "synthesis_sources"})
        EXPECT_EQ(after[t], before[t]) << t;
}

// The state SetUp leaves, before any move. Cases use these where they expect no change, so a new
// link or content node in SetUp has to be added here too.
const Strings kLinks{"PT/B", "PT/C", "PU/D"};
const Strings kIncluded{"PT/B"};
const Strings kContent{"PT-content-B:0", "PT-content-C:0"};

// Moving B from T to U drops PT/B and its included-books row, marks PT-content-B deleted and adds
// PU/B. Moving E into T adds PT/E but no content node, and nothing for the deleted project PD.
// Leaving out `topicId`, as for E, means the same as null: no topic.
INSTANTIATE_TEST_SUITE_P(Cases, BookMoves,
                         ::testing::Values(
                             // Out of T's project (links and content node), into U's.
                             MoveCase{"ToAnotherTopic",
                                      "B",
                                      R"(["B","U","user"])",
                                      "B:U:user",
                                      {"PT/C", "PU/B", "PU/D"},
                                      {},
                                      {"PT-content-B:1", "PT-content-C:0"}},
                             // Same topic: only the source is rewritten.
                             MoveCase{"ToItsOwnTopic", "C", R"({"bookId":"C","topicId":"T","source":"ai"})",
                                      "C:T:ai", kLinks, kIncluded, kContent},
                             MoveCase{"FromNoTopicToNone", "E", R"({"bookId":"E","source":"user"})",
                                      "E:none:user", kLinks, kIncluded, kContent},
                             // Out of a topic to none: leaves the project, joins nothing.
                             MoveCase{"ToNoTopic",
                                      "B",
                                      R"(["B",null,"user"])",
                                      "B:none:user",
                                      {"PT/C", "PU/D"},
                                      {},
                                      {"PT-content-B:1", "PT-content-C:0"}},
                             // Into T from none: joins PT and leaves nothing.
                             MoveCase{"FromNoTopic",
                                      "E",
                                      R"(["E","T","user"])",
                                      "E:T:user",
                                      {"PT/B", "PT/C", "PT/E", "PU/D"},
                                      kIncluded,
                                      kContent}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                             return std::string(info.param.name);
                         });

// C is given a link to PU in advance, with the recognizable time 42. The single row "PU:42" after
// the move shows three things: the link to PT is gone, no second link was added, and the old time
// was not overwritten.
TEST_F(LibraryCommandsOnDatabase, AMoveKeepsALinkTheNewProjectAlreadyHas) {
    insert("project_books", {{"project_id", "PU"}, {"book_id", "C"}, {"added_at", 42}});
    EXPECT_EQ(run("move_book_to_topic", R"({"input":["C","U","user"]})"), "null");
    EXPECT_EQ(db.column("SELECT project_id || ':' || added_at FROM project_books WHERE book_id = 'C'"),
              Strings{"PU:42"});
    EXPECT_EQ(db.column("SELECT is_deleted FROM canvas_nodes WHERE id = 'PT-content-C'"), Strings{"1"});
}

TEST_F(LibraryCommandsOnDatabase, AMoveToATopicWithOnlyADeletedProjectAddsNoLink) {
    topic("W", "旧项目");
    // PW is W's sole project and is marked deleted. The book still changes its topic, but a
    // deleted project must not gain members.
    project("PW", "W", 1);
    EXPECT_EQ(run("move_book_to_topic", R"({"input":["E","W","user"]})"), "null");
    EXPECT_EQ(db.column("SELECT topic_id FROM books WHERE id = 'E'"), Strings{"W"});
    EXPECT_EQ(db.column("SELECT count(*) FROM project_books WHERE project_id = 'PW'"), Strings{"0"});
}

// The trigger must be named "fail", because the test drops it by that name. error is the trigger's
// own message, which the command has to pass on unchanged.
struct RollbackCase {
    const char* name;
    const char* trigger;  // fails one statement half-way through the command
    const char* command;
    const char* args;
    const char* error;
};

class FailingStatement : public LibraryCommandsOnDatabase,
                         public ::testing::WithParamInterface<RollbackCase> {};

TEST_P(FailingStatement, RollsTheWholeCommandBack) {
    const RollbackCase& c = GetParam();
    // The trigger is in place before the snapshot and stays until the command has failed, so the
    // two snapshots differ only by what the command left behind.
    db.exec(c.trigger);
    Json before = everything();
    EXPECT_EQ(run(c.command, c.args), c.error);
    // RAISE(ABORT) undoes just the statement that failed and keeps the transaction open with its
    // earlier changes. Equal snapshots therefore show that the command rolled back the rest
    // itself.
    EXPECT_EQ(everything(), before);
    // The connection went back to the pool clean: the next command works on it.
    db.exec("DROP TRIGGER fail");
    // Running the same command with the same arguments also shows that the trigger alone caused
    // the failure.
    EXPECT_EQ(run(c.command, c.args), "null");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingStatement,
    ::testing::Values(
        RollbackCase{"BookRowDelete",
                     "CREATE TRIGGER fail BEFORE DELETE ON books BEGIN SELECT RAISE(ABORT, 'boom'); END",
                     "delete_book_with_degrade", R"({"input":{"bookId":"B"}})", "boom"},
        RollbackCase{"TopicRowDelete",
                     "CREATE TRIGGER fail BEFORE DELETE ON topics BEGIN SELECT RAISE(ABORT, 'boom'); END",
                     "delete_topic_with_degrade", R"({"topicId":"T"})", "boom"},
        // Half-way through the second project's purge.
        RollbackCase{
            "SecondProjectsNodes",
            "CREATE TRIGGER fail BEFORE DELETE ON canvas_nodes WHEN old.project_id = 'PD' BEGIN SELECT "
            "RAISE(ABORT, 'nodes of PD'); END",
            "delete_topic_with_degrade", R"({"topicId":"T"})", "nodes of PD"},
        RollbackCase{
            "NewProjectLink",
            "CREATE TRIGGER fail BEFORE INSERT ON project_books BEGIN SELECT RAISE(ABORT, 'no link'); END",
            "move_book_to_topic", R"({"input":["B","U","user"]})", "no link"}),
    [](const ::testing::TestParamInfo<RollbackCase>& info) { return std::string(info.param.name); });

// A missing book matches no row and succeeds, but a missing topic would be written into B's row,
// which the key forbids. The command passes on SQLite's message, and B keeps its topic and links.
TEST_F(LibraryCommandsOnDatabase, AMoveToATopicThatDoesNotExistIsRefusedByTheForeignKey) {
    Json before = everything();
    EXPECT_EQ(run("move_book_to_topic", R"({"input":["B","nope","user"]})"), "FOREIGN KEY constraint failed");
    EXPECT_EQ(everything(), before);
}

// Foreign keys are per connection: a connection that lost the setting (a script turned it
// off) still takes the book's cascading rows along, because the removal sets it first.
TEST_F(LibraryCommandsOnDatabase, RemovalTurnsForeignKeysOnForTheConnectionItBorrows) {
    {
        auto appdb = db::app_db_pool(db.registry());
        ASSERT_TRUE(appdb.ok());
        // Holding the connections makes each pass borrow a different one, so the setting is turned
        // off across the pool. The block has to end before the command runs, or it would find them
        // all taken. Declared after the pool handle, the vector is destroyed first and gives them
        // back while the handle still exists.
        std::vector<db::PooledConnection> all;
        for (std::size_t i = 0; i < db::kNativeConnections; ++i) {
            auto conn = appdb->connection();
            ASSERT_TRUE(conn.ok());
            ASSERT_TRUE((*conn)->exec("PRAGMA foreign_keys = OFF").ok());
            all.push_back(std::move(conn).value());
        }
    }
    EXPECT_EQ(run("delete_book_with_degrade", R"({"input":{"bookId":"B"}})"), "null");
    // These two tables lose their rows through the cascade from books, so rows left here would
    // mean the key was still off when the book was deleted.
    EXPECT_EQ(db.column("SELECT count(*) FROM reading_progress WHERE book_id = 'B'"), Strings{"0"});
    EXPECT_EQ(db.column("SELECT count(*) FROM content_raw WHERE book_id = 'B'"), Strings{"0"});
}

}  // namespace
}  // namespace vantle::library
