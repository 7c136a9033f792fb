#include "app/command_call.hpp"

#include "db/db_frame.hpp"

namespace vantle::app {

IpcResult not_available(std::string_view command) {
    return make_error("命令 " + std::string(command) + " 暂不可用：此功能尚未完成");
}

Result<db::AppDb> app_db_pool(const CommandCall& call) { return db::app_db_pool(call.context().sql); }

}  // namespace vantle::app
