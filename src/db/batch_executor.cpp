#include "db/batch_executor.hpp"

#include "db/values.hpp"

namespace vantle::db {

using json::Json;

namespace {

constexpr const char* kStructuredRefused = "参数只支持 null / 数字 / 字符串，数组与对象请先序列化成字符串";

bool is_structured(const Json& v) { return v.is_array() || v.is_object(); }

std::string nth(std::size_t n) { return "第 " + std::to_string(n) + " 条语句"; }

}  // namespace

Result<void> bind_json_value(Statement& st, int index, const Json& value) {
    auto bound = bind_json_scalar(st, index, value);
    if (!bound.ok()) return std::move(bound).error();
    if (!*bound) return make_error(kStructuredRefused);
    return {};
}

IpcResult execute_batch_in_pool(AppDb& db, const std::vector<BatchStatement>& statements) {
    auto tx = VANTLE_TRY(db.begin());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const BatchStatement& s = statements[i];
        std::size_t n = i + 1;
        // A refused value is reported as such even when the SQL would not prepare either.
        for (const Json& p : s.params)
            if (is_structured(p)) return make_error(nth(n) + "：" + kStructuredRefused);
        std::uint64_t changed = 0;
        {
            auto st = tx.prepare(s.sql);
            if (!st.ok()) return make_error(nth(n) + "失败：" + st.error().message);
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
            changed = *run;
        }
        if (s.expected_rows && *s.expected_rows != changed) {
            auto rolled = tx.rollback();
            if (!rolled.ok()) return make_error(nth(n) + " CAS 未命中且回滚失败：" + rolled.error().message);
            return make_error(nth(n) + " CAS 未命中：预期影响 " + std::to_string(*s.expected_rows) +
                              " 行，实际影响 " + std::to_string(changed) + " 行");
        }
    }
    VANTLE_TRY_VOID(tx.commit());
    return null_result();
}

}  // namespace vantle::db

namespace vantle::json {

Result<db::BatchStatement> Reader<db::BatchStatement>::read(const Json& v) {
    db::BatchStatement out;
    auto take = [&](const Json* sql, const Json* params, const Json* expected) -> Result<db::BatchStatement> {
        out.sql = VANTLE_TRY(json::read<std::string>(*sql));
        if (params) out.params = VANTLE_TRY(json::read<std::vector<Json>>(*params));
        if (expected) out.expected_rows = VANTLE_TRY(json::read<std::optional<std::uint64_t>>(*expected));
        return std::move(out);
    };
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
        if (v.empty() || v.size() > 3) return invalid_length(v.size(), "BatchStatement", 3);
        return take(&v[0], v.size() > 1 ? &v[1] : nullptr, v.size() > 2 ? &v[2] : nullptr);
    }
    return invalid_type(v, "struct BatchStatement");
}

}  // namespace vantle::json
