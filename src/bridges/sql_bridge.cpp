#include <memory>

#include "bridges/bridges.hpp"
#include "db/page_ops.hpp"
#include "runtime/task_pool.hpp"

namespace vantle::bridges {

namespace {

using PageOp = IpcResult (*)(db::Registry&, const BridgeCall&);

IpcResult load(db::Registry& registry, const BridgeCall& call) {
    if (!call.app) return make_error("load: no application to resolve the configuration folder");
    auto folder = call.app->config_dir();
    if (!folder.ok()) return std::move(folder).error();
    return db::page_load(registry, std::get<json::Json>(call.payload), *folder);
}

IpcResult execute(db::Registry& registry, const BridgeCall& call) {
    return db::page_execute(registry, std::get<json::Json>(call.payload));
}

IpcResult select(db::Registry& registry, const BridgeCall& call) {
    return db::page_select(registry, std::get<json::Json>(call.payload));
}

IpcResult select_text(db::Registry& registry, const BridgeCall& call) {
    return db::page_select_text(registry, std::get<json::Json>(call.payload));
}

IpcResult close(db::Registry& registry, const BridgeCall& call) {
    return db::page_close(registry, std::get<json::Json>(call.payload));
}

}  // namespace

Bridge sql_bridge(std::shared_ptr<db::Registry> registry) {
    Bridge b;
    b.name = "sql";
    // The page's calls run one after another, in the order they arrived, on a thread of
    // their own: the shell hands them over on the main thread, which only queues them.
    auto lane = std::make_shared<runtime::SyncLane>("vantle-sql");
    auto op = [&](const char* name, PageOp body) {
        b.ops.push_back({name, OpThread::Main, [registry, lane, body](BridgeCall call, Reply reply) {
                             // The lane outlives what it runs, so a plain pointer will do.
                             lane->post([registry, on = lane.get(), body, call = std::move(call),
                                         reply = std::move(reply)] {
                                 VANTLE_ASSERT_ON_THREAD(on->checker(), "the SQL lane");
                                 if (!std::holds_alternative<json::Json>(call.payload)) {
                                     reply(make_error("the SQL bridge takes JSON arguments"));
                                     return;
                                 }
                                 reply(body(*registry, call));
                             });
                         }});
    };
    op("load", load);
    op("execute", execute);
    op("select", select);
    op("select_text", select_text);
    op("close", close);
    return b;
}

}  // namespace vantle::bridges
