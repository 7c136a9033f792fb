#include "app/keychain.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "runtime/task_pool.hpp"
#include "runtime/thread_check.hpp"
#include "support/guard.hpp"
#include "support/utf8.hpp"

namespace vantle::app::keychain {

namespace {

// Attribute names only: the schema name is not part of any search, so items stored by
// other programs under the same service and account are found too.
const SecretSchema kSchema = {
    "app.vantle.ApiKey",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

constexpr const char* kTimedOut = "钥匙串没有响应：可能已锁定，请解锁后重试";

// Runs one libsecret call on the blocking pool and waits at most `limit` for it. Past the
// limit the call is cancelled (which also dismisses a pending unlock prompt); a call that
// still does not return (libsecret can lose the answer of a keyring daemon that failed
// mid-prompt) is left behind on its pool thread, and owns everything it uses.
template <class R, class F>
Result<R> bounded(std::chrono::milliseconds limit, F call) {
    VANTLE_ASSERT_NOT_MAIN_THREAD();
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<Result<R>> result;
        GCancellable* cancellable = g_cancellable_new();
        ~State() { g_object_unref(cancellable); }
    };
    auto state = std::make_shared<State>();
    runtime::blocking().spawn([state, call = std::move(call)]() mutable {
        Result<R> r = make_error("the keychain call failed");
        support::guarded("keychain", [&] { r = call(state->cancellable); });
        std::lock_guard lock(state->mu);
        state->result.emplace(std::move(r));
        state->cv.notify_all();
    });
    std::unique_lock lock(state->mu);
    if (state->cv.wait_for(lock, limit, [&] { return state->result.has_value(); }))
        return std::move(*state->result);
    g_cancellable_cancel(state->cancellable);
    // A call that finished just then keeps its own answer (a cancelled one reads as a time-out).
    if (state->cv.wait_for(lock, std::chrono::seconds(2), [&] { return state->result.has_value(); }))
        return std::move(*state->result);
    return make_error(kTimedOut);
}

// The message of a failed call; a cancelled one has run out of time.
Error failure(GError* error, GCancellable* cancellable) {
    if (g_cancellable_is_cancelled(cancellable)) {
        if (error) g_error_free(error);
        return make_error(kTimedOut);
    }
    if (!error) return make_error("钥匙串操作失败");
    g_dbus_error_strip_remote_error(error);
    Error e = make_error(error->message);
    g_error_free(error);
    return e;
}

Result<void> check(Entry entry) {
    if (entry.account.empty()) return make_error("钥匙串条目的账户名不能为空");
    if (entry.service.empty()) return make_error("钥匙串条目的服务名不能为空");
    return ok();
}

// An entry the calling thread may outlive.
struct OwnedEntry {
    explicit OwnedEntry(Entry entry) : service(entry.service), account(entry.account) {}
    std::string service, account;
};

struct Attributes {
    explicit Attributes(const OwnedEntry& entry)
        : table(secret_attributes_build(&kSchema, "service", entry.service.c_str(), "account",
                                        entry.account.c_str(), nullptr)) {}
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table;
};

struct ItemList {
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    GList* items = nullptr;
};

struct Value {
    ~Value() {
        if (value) secret_value_unref(value);
    }
    SecretValue* value = nullptr;
};

struct Service {
    ~Service() {
        if (service) g_object_unref(service);
    }
    SecretService* service = nullptr;
};

// The unlocked items of the entry (every one when all is set, else the first), after
// offering to unlock locked ones.
Result<void> search(const OwnedEntry& entry, bool all, bool load_secrets, GCancellable* cancellable,
                    ItemList& out) {
    Service service;
    GError* error = nullptr;
    service.service = secret_service_get_sync(
        load_secrets ? SECRET_SERVICE_OPEN_SESSION : SECRET_SERVICE_NONE, cancellable, &error);
    if (!service.service) return failure(error, cancellable);
    Attributes attributes(entry);
    int flags = SECRET_SEARCH_UNLOCK;
    if (all) flags |= SECRET_SEARCH_ALL;
    if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
    out.items = secret_service_search_sync(service.service, &kSchema, attributes.table,
                                           static_cast<SecretSearchFlags>(flags), cancellable, &error);
    if (error || g_cancellable_is_cancelled(cancellable)) return failure(error, cancellable);
    for (GList* l = out.items; l != nullptr; l = l->next) {
        // The unlock prompt was dismissed: the entry exists but cannot be read or changed.
        if (secret_item_get_locked(SECRET_ITEM(l->data))) return make_error("钥匙串已锁定");
    }
    return ok();
}

}  // namespace

Result<std::optional<std::string>> read_password(Entry entry, std::chrono::milliseconds limit) {
    VANTLE_TRY_VOID(check(entry));
    using Answer = std::optional<std::string>;
    return bounded<Answer>(limit, [entry = OwnedEntry(entry)](GCancellable* cancellable) -> Result<Answer> {
        ItemList found;
        VANTLE_TRY_VOID(search(entry, false, true, cancellable, found));
        if (found.items == nullptr) return Answer{};
        Value secret;
        secret.value = secret_item_get_secret(SECRET_ITEM(found.items->data));
        if (!secret.value) return make_error("无法读取钥匙串条目");
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret.value, &length);
        std::string text(bytes ? bytes : "", bytes ? length : 0);
        if (!utf8::is_valid(text)) return make_error("钥匙串中保存的值不是有效的 UTF-8 文本");
        return Answer{std::move(text)};
    });
}

Result<void> write_password(Entry entry, std::string_view password, std::chrono::milliseconds limit) {
    VANTLE_TRY_VOID(check(entry));
    return bounded<void>(
        limit,
        [entry = OwnedEntry(entry),
         password = std::string(password)](GCancellable* cancellable) -> Result<void> {
            Value secret;
            secret.value =
                secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
            ItemList found;
            VANTLE_TRY_VOID(search(entry, true, false, cancellable, found));
            GError* error = nullptr;
            if (found.items == nullptr) {
                std::string label = "Vantle API Key: " + entry.account;
                Attributes attributes(entry);
                if (!secret_password_storev_binary_sync(&kSchema, attributes.table, SECRET_COLLECTION_DEFAULT,
                                                        label.c_str(), secret.value, cancellable, &error))
                    return failure(error, cancellable);
                return ok();
            }
            // Replace every matching item: a duplicate left with the old value could be the one a
            // later read finds.
            for (GList* l = found.items; l != nullptr; l = l->next) {
                if (!secret_item_set_secret_sync(SECRET_ITEM(l->data), secret.value, cancellable, &error))
                    return failure(error, cancellable);
            }
            return ok();
        });
}

Result<bool> delete_password(Entry entry, std::chrono::milliseconds limit) {
    VANTLE_TRY_VOID(check(entry));
    return bounded<bool>(limit, [entry = OwnedEntry(entry)](GCancellable* cancellable) -> Result<bool> {
        Attributes attributes(entry);
        GError* error = nullptr;
        gboolean deleted = secret_password_clearv_sync(&kSchema, attributes.table, cancellable, &error);
        if (error || g_cancellable_is_cancelled(cancellable)) return failure(error, cancellable);
        return deleted != FALSE;
    });
}

}  // namespace vantle::app::keychain
