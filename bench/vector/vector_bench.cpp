// search_similar_chunks over 10,000 stored 1024-dimension vectors of one book, against the
// same brute-force cosine scan in NumPy over the same vectors in the same file (read,
// score, sort, cut), and against NumPy scoring and sorting a matrix already in memory.
// Both sides run warm and report their median round; the summary compares warm with warm,
// NumPy holding the vectors in memory.
// Usage: vector_bench MIGRATION_SCRIPTS.json NUMPY_SCAN.py [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../../tests/fakes/temp_dir.hpp"
#include "app/dispatcher.hpp"
#include "db/db_frame.hpp"
#include "db/page_ops.hpp"
#include "db/registry.hpp"
#include "support/process.hpp"

using namespace vantle;
using json::Json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 10'000;
constexpr int kDim = 1024;
constexpr int kTopK = 10;
constexpr int kPerBatch = 500;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vector_bench: %s\n", what.c_str());
    std::exit(1);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void page(db::Registry& registry, const std::string& sql) {
    auto r = db::page_execute(registry, Json{{"db", db::APP_DB_URL}, {"query", sql}});
    if (!r.ok()) fail(r.error().message + " in " + sql.substr(0, 200));
}

IpcResult command(const std::shared_ptr<db::Registry>& registry, std::string_view name, Json args) {
    return app::run_command(*app::find_command(name), std::move(args),
                            app::CommandContext{nullptr, registry});
}

std::vector<float> random_vector(std::mt19937& rng) {
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<float> v(kDim);
    for (auto& x : v) x = value(rng);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: vector_bench MIGRATION_SCRIPTS.json NUMPY_SCAN.py [rounds]");
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 20;
    fakes::TempDir dir;
    auto registry = std::make_shared<db::Registry>();
    if (auto loaded = registry->load(db::APP_DB_URL, dir.path()); !loaded.ok()) fail(loaded.error().message);

    // The real schema, as the page's migrations make it.
    auto exported = json::parse(read_file(argv[1]));
    if (!exported.ok()) fail(exported.error().message);
    for (const auto& script : (*exported)["scripts"]) page(*registry, script.get<std::string>());
    page(*registry,
         "INSERT INTO books (id, file_path, title, created_at) VALUES ('book', '/b.epub', 'B', 0);"
         "INSERT INTO chapter_chunks (id, book_id, chapter_href, char_count, summary_order, created_at, "
         "updated_at) "
         "VALUES ('ch', 'book', 'c.xhtml', 0, 0, 0, 0);"
         "WITH RECURSIVE r(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM r WHERE i < " +
             std::to_string(kRows - 1) +
             ") INSERT INTO paragraph_chunks (id, book_id, chapter_chunk_id, text, char_count, seq) "
             "SELECT printf('chunk-%05d', i), 'book', 'ch', 'text', 4, i FROM r;");

    std::mt19937 rng(2024);
    for (int start = 0; start < kRows; start += kPerBatch) {
        Json items = Json::array();
        for (int i = start; i < start + kPerBatch; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "chunk-%05d", i);
            items.push_back(Json{id, "book", random_vector(rng), kDim, "BAAI/bge-m3", 0});
        }
        if (auto r =
                command(registry, "write_chunk_embeddings_batch", Json{{"embeddings", std::move(items)}});
            !r.ok())
            fail(r.error().message);
    }
    const std::vector<float> query = random_vector(rng);
    const auto query_file = dir / "query.f32";
    {
        std::ofstream out(query_file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(query.data()), std::streamsize(query.size() * sizeof(float)));
    }

    const Json args{{"bookId", "book"}, {"queryEmbedding", query}, {"topK", kTopK}};
    std::vector<double> times;
    std::string answer;
    auto search = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto start = Clock::now();
            auto r = command(registry, "search_similar_chunks", args);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (!r.ok()) fail(r.error().message);
            answer = std::get<RawJson>(*r).text;
        }
    };
    search(2);  // warms the caches
    times.clear();
    // Half our rounds before the peer and half after, so drift on a shared machine falls on
    // both. The pool's connections stay open; the peer reads the same file beside them.
    search(rounds / 2);
    auto peer = process::run({"/usr/bin/python3", argv[2], (dir / "ostrelume.db").string(), "book",
                              query_file.string(), std::to_string(kTopK), std::to_string(rounds)});
    search(rounds - rounds / 2);
    std::sort(times.begin(), times.end());
    const double ours_ms = times[times.size() / 2];
    if (!peer.ok()) fail(peer.error().message);
    if (!peer->success()) fail("numpy scan failed: " + peer->err);
    auto numpy = json::parse(peer->out);
    if (!numpy.ok()) fail("numpy scan answered " + peer->out);

    // The two scans must agree on the hits (the order of near-ties may differ, since NumPy
    // sums in another order).
    auto ours = json::parse(answer);
    std::vector<std::string> our_top, their_top;
    for (const auto& hit : (*ours)["results"]) our_top.push_back(hit["chunkId"].get<std::string>());
    for (const auto& id : (*numpy)["top"]) their_top.push_back(id.get<std::string>());
    std::sort(our_top.begin(), our_top.end());
    std::sort(their_top.begin(), their_top.end());
    if (our_top != their_top) fail("the top " + std::to_string(kTopK) + " differ from NumPy's");

    const double scan = (*numpy)["scan_ms"].get<double>();
    const double compute = (*numpy)["compute_ms"].get<double>();
    std::printf("search_similar_chunks %d x %d, top %d: median %.2f ms (target under 60 ms)\n", kRows, kDim,
                kTopK, ours_ms);
    std::printf("  numpy scan of the same file (read + score + sort): median %.2f ms; ours / numpy = %.2f\n",
                scan, ours_ms / scan);
    std::printf("  numpy score + sort of a matrix in memory:          median %.2f ms; ours / numpy = %.2f\n",
                compute, ours_ms / compute);
    std::printf("summary\tvector search\tnumpy, vectors in memory\t%.2f\t<= 3\n", ours_ms / compute);
    return 0;
}
