/*
 * Runs a list of SQL statements with JSON parameters as one transaction: the batch commits once
 * every statement has succeeded, and the first failure undoes it. The Reader at the end turns the
 * call's JSON into BatchStatement values that point into that JSON, execute_batch_in_pool walks
 * them in order, and bind_json_value binds each parameter. The JSON must therefore stay alive and
 * unchanged until the executor returns.
 */
#include "db/batch_executor.hpp"

#include <optional>

#include "db/values.hpp"

namespace vantle::db {

using json::Json;

namespace {

constexpr const char* kStructuredRefused = "参数只支持 null / 数字 / 字符串，数组与对象请先序列化成字符串";

bool is_structured(const Json& v) { return v.is_array() || v.is_object(); }

std::string nth(std::size_t n) { return "第 " + std::to_string(n) + " 条语句"; }

}  // namespace

// A false answer from bind_json_scalar, as opposed to an error, means the value was not bound, and
// becomes the refusal text here.
Result<void> bind_json_value(Statement& st, int index, const Json& value) {
    auto bound = bind_json_scalar(st, index, value);
    if (!bound.ok()) return std::move(bound).error();
    if (!*bound) return make_error(kStructuredRefused);
    return {};
}

IpcResult execute_batch_in_pool(AppDb& db, const std::vector<BatchStatement>& statements) {
    // Each early return below drops tx uncommitted, which rolls back the statements already run.
    // An empty list commits an empty transaction.
    auto tx = VANTLE_TRY(db.begin());
    {
        // A run of one text (the usual batch: one statement for many rows) keeps its prepared
        // statement, reset for each row, instead of handing it back to the cache every time.
        std::optional<Statement> st;
        std::string_view prepared;
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const BatchStatement& s = statements[i];
            std::size_t n = i + 1;
            // A refused value is reported as such even when the SQL would not prepare either.
            for (const Json& p : s.params)
                if (is_structured(p)) return make_error(nth(n) + "：" + kStructuredRefused);
            if (st && s.sql == prepared) {
                st->reset();
            } else {
                st = std::nullopt;
                auto next = tx.prepare(s.sql);
                if (!next.ok()) return make_error(nth(n) + "失败：" + next.error().message);
                st.emplace(std::move(next).value());
                prepared = s.sql;
            }
            // SQLite reads an unbound placeholder as NULL, so two placeholders with one value are
            // refused before anything is bound.
            if (std::size_t(st->parameter_count()) != s.params.size())
                return make_error(nth(n) + "失败：the statement has " +
                                  std::to_string(st->parameter_count()) + " placeholders but " +
                                  std::to_string(s.params.size()) + " values were given");
            for (std::size_t k = 0; k < s.params.size(); ++k) {
                auto bound = bind_json_value(*st, int(k + 1), s.params[k]);
                if (!bound.ok()) return make_error(nth(n) + "：" + bound.error().message);
            }
            auto run = st->run();
            if (!run.ok()) return make_error(nth(n) + "失败：" + run.error().message);
            std::uint64_t changed = *run;
            // With 1 row expected and 0 changed, the whole batch is undone, earlier statements
            // included. The statement is dropped first because statements must end before their
            // transaction.
            if (s.expected_rows && *s.expected_rows != changed) {
                st = std::nullopt;
                auto rolled = tx.rollback();
                if (!rolled.ok())
                    return make_error(nth(n) + " CAS 未命中且回滚失败：" + rolled.error().message);
                return make_error(nth(n) + " CAS 未命中：预期影响 " + std::to_string(*s.expected_rows) +
                                  " 行，实际影响 " + std::to_string(changed) + " 行");
            }
        }
    }
    // st ended with the block above, so the batch holds no open statement at the commit.
    VANTLE_TRY_VOID(tx.commit());
    return null_result();
}

}  // namespace vantle::db

namespace vantle::json {

// The texts of the errors are those of the plain readers of a string and of a sequence.
Result<db::BatchStatement> Reader<db::BatchStatement>::read(const Json& v) {
    db::BatchStatement out;
    auto take = [&](const Json* sql, const Json* params, const Json* expected) -> Result<db::BatchStatement> {
        if (!sql->is_string()) return invalid_type(*sql, "a string");
        out.sql = sql->get_ref<const std::string&>();
        if (params) {
            if (!params->is_array()) return invalid_type(*params, "a sequence");
            out.params = params->get_ref<const Json::array_t&>();
        }
        if (expected) out.expected_rows = VANTLE_TRY(json::read<std::optional<std::uint64_t>>(*expected));
        return out;
    };
    // Keeps an absent key (a null pointer) apart from a key that holds JSON null (a pointer to
    // it): take skips the first, while a null params is refused.
    auto member = [&](const char* key) -> const Json* {
        auto it = v.find(key);
        return it == v.end() ? nullptr : &*it;
    };
    if (v.is_object()) {
        const Json* sql = member("sql");
        if (!sql) return missing_field("sql");
        return take(sql, member("params"), member("expected_rows"));
    }
    if (v.is_array()) {
        // An array of two leaves expected a null pointer, so no row check is made.
        if (v.empty() || v.size() > 3) return invalid_length(v.size(), "BatchStatement", 3);
        return take(&v[0], v.size() > 1 ? &v[1] : nullptr, v.size() > 2 ? &v[2] : nullptr);
    }
    return invalid_type(v, "struct BatchStatement");
}

}  // namespace vantle::json
