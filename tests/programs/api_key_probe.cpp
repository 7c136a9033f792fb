// Runs one API-key operation in its own process, so tests can point it at a keychain that
// is locked or absent without disturbing the test session's keyring.
//   api_key_probe get PROVIDER LIMIT_MS | set PROVIDER KEY LIMIT_MS | lock
// Prints "ok:<value>" or "error:<message>" and the time taken in ms on a second line.
#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/api_keys.hpp"

using namespace vantle;

int main(int argc, char** argv) {
    std::string op = argc > 1 ? argv[1] : "";
    auto start = std::chrono::steady_clock::now();
    std::string answer;
    if (op == "get" && argc == 4) {
        auto r = app::api_keys::get_api_key(argv[2], std::chrono::milliseconds(std::stol(argv[3])));
        answer = r.ok() ? "ok:" + *r : "error:" + r.error().message;
    } else if (op == "set" && argc == 5) {
        auto r = app::api_keys::set_api_key(argv[2], argv[3], std::chrono::milliseconds(std::stol(argv[4])));
        answer = r.ok() ? "ok:" : "error:" + r.error().message;
    } else if (op == "lock") {
        // Locks the default collection, as a screen lock or a timeout would.
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        SecretCollection* collection =
            service ? secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                       SECRET_COLLECTION_NONE, nullptr, &error)
                    : nullptr;
        GList* objects = collection ? g_list_append(nullptr, collection) : nullptr;
        int locked = objects ? secret_service_lock_sync(service, objects, nullptr, nullptr, &error) : 0;
        answer = error ? std::string("error:") + error->message : "ok:" + std::to_string(locked);
        g_list_free_full(objects, g_object_unref);
        if (service) g_object_unref(service);
    } else {
        std::fprintf(stderr,
                     "usage: api_key_probe get PROVIDER LIMIT_MS | set PROVIDER KEY LIMIT_MS | lock\n");
        return 2;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                  .count();
    std::printf("%s\n%lld\n", answer.c_str(), static_cast<long long>(ms));
    return 0;
}
