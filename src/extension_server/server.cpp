#include "extension_server/server.hpp"

#include <cstdio>

namespace vantle::extension_server {

std::optional<ExtensionEndpoint> endpoint() { return std::nullopt; }

void start(runtime::AppHandlePtr /*app*/) {
    std::fprintf(stderr, "[extension] 插件导入通道未启动: 本版本尚未提供\n");
}

}  // namespace vantle::extension_server
