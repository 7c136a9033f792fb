// The IPC entry: the page library's calls arrive on the app page's channel (through the
// web-process extension), or as POSTs on the ipc: scheme; the extension's file reads and its
// request for the channel as user messages. The shell names the caller (window, origin)
// itself and applies the access list before anything runs.
#include "shell/shell_app.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <string_view>

#include "bridges/bridges.hpp"
#include "runtime/task_pool.hpp"
#include "runtime/thread_check.hpp"
#include "shell/scheme_response.hpp"
#include "support/guard.hpp"
#include "support/memory_file.hpp"
#include "support/secret.hpp"

namespace vantle::shell {

// An answer made ready for the page on the thread that answered the call, so the main
// thread only hands it over: its body in memory, or for a large answer going through the
// page's channel, in a sealed memory file.
struct PreparedAnswer {
    guint status = 200;
    const char* content_type = "application/json";
    bool bytes = false;      // raw bytes, not text
    GBytes* body = nullptr;  // owned
    int file_fd = -1;        // owned; holds the body instead

    PreparedAnswer() = default;
    PreparedAnswer(const PreparedAnswer&) = delete;
    PreparedAnswer& operator=(const PreparedAnswer&) = delete;
    ~PreparedAnswer() {
        if (body) g_bytes_unref(body);
        if (file_fd >= 0) ::close(file_fd);
    }
};

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

// The memory file with the tail written after what it holds, sealed. A text ends with a NUL
// byte past it there (shell/page_channel.hpp).
Result<int> sealed(support::MemoryFile file, std::string_view tail, bool text) {
    auto appended = file.append(tail);
    if (appended.ok() && text) appended = file.append(std::string_view("\0", 1));
    if (!appended.ok()) return std::move(appended).error();
    return file.seal();
}

// `file_past`: an answer longer than this goes in a sealed memory file (the page's channel
// passes one); 0 for none.
std::unique_ptr<PreparedAnswer> prepare_answer(IpcResult result, std::size_t file_past) {
    bool in_file = file_past > 0;
    auto answer = std::make_unique<PreparedAnswer>();
    auto fail = [&](std::string message) {
        answer->status = 400;
        answer->content_type = kTextType;
        answer->body = bytes_owning(std::move(message));
        return std::move(answer);
    };
    if (!result.ok()) return fail(std::move(result).error().message);
    auto& value = result.value();
    if (auto* raw = std::get_if<RawJson>(&value); raw && raw->file.is_open()) {
        // A long text that spilled into its memory file as it was written.
        if (in_file) {
            auto fd = sealed(std::move(raw->file), raw->text, true);
            if (!fd.ok()) return fail(std::move(fd).error().message);
            answer->file_fd = *fd;
            return answer;
        }
        auto whole = std::move(*raw).whole();
        if (!whole.ok()) return fail(std::move(whole).error().message);
        answer->body = bytes_owning(std::move(whole).value());
        return answer;
    }
    if (auto* j = std::get_if<Json>(&value)) {
        answer->body = bytes_owning(json::dump(*j));
    } else if (auto* raw = std::get_if<RawJson>(&value)) {
        answer->body = bytes_owning(std::move(raw->text));
    } else {
        answer->content_type = "application/octet-stream";
        answer->bytes = true;
        answer->body = bytes_owning(std::move(std::get<Bytes>(value)));
    }
    gsize size = 0;
    const void* data = g_bytes_get_data(answer->body, &size);
    if (in_file && size > file_past) {
        // Should the memory file fail, the answer still goes the ordinary way.
        auto file = support::MemoryFile::create();
        auto fd = file.ok() ? sealed(std::move(file).value(), {static_cast<const char*>(data), size},
                                     !answer->bytes)
                            : Result<int>(std::move(file).error());
        if (fd.ok()) {
            answer->file_fd = *fd;
            g_bytes_unref(answer->body);
            answer->body = nullptr;
        }
    }
    return answer;
}

bool is_plugin(std::string_view name) { return name.rfind("plugin:", 0) == 0; }

// The call's arguments from its body: raw bytes for a bytes payload, else JSON text.
Result<CallPayload> payload_of(std::string_view name, std::string body, bool bytes) {
    if (bytes) return CallPayload(Bytes(body.begin(), body.end()));
    if (body.empty()) return CallPayload(Json::object());
    // The system's own commands read records, some of which refuse a key given twice, so
    // their payloads keep every pair.
    auto value = json::parse(body, {.keep_duplicate_keys = !is_plugin(name)});
    if (!value.ok()) return make_error("invalid IPC payload: " + value.error().message);
    return CallPayload(std::move(value).value());
}

}  // namespace

bool ShellApp::is_app_page(WebKitWebView* view) const {
    const char* uri = webkit_web_view_get_uri(view);
    std::string app_prefix = context_.app_origin() + "/";
    return uri != nullptr && std::string_view(uri).rfind(app_prefix, 0) == 0;
}

std::uint64_t ShellApp::delivered_to(const std::string& label, const std::string& doc) const {
    auto it = windows_.find(label);
    if (it == windows_.end()) return 0;
    auto d = it->second->docs.find(doc);
    return d == it->second->docs.end() ? 0 : d->second.delivered;
}

void ShellApp::on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self) {
    if (!support::guarded("ipc", [&] { static_cast<ShellApp*>(self)->handle_ipc(request); }))
        finish_response(request, 500, "IPC call failed", kTextType);
}

void ShellApp::handle_ipc(WebKitURISchemeRequest* request) {
    VANTLE_ASSERT_MAIN_THREAD();
    // Calls come as CORS "simple" POSTs to ipc://localhost/<name>?doc=<id>&key=<key>[&bytes=1],
    // so no preflight is needed. Frames of the app's own origin share the top document's
    // Origin header and web view, so neither says who calls: the key does, which only the
    // top document of "main" holds. Every call without it is refused before its body is
    // read. The Origin header still decides local or remote.
    auto refuse = [&](const char* why) {
        finish_response(request, 403, std::string("IPC call refused: ") + why, kTextType);
    };
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    g_autoptr(GUri) parsed =
        g_uri_parse(uri, GUriFlags(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY), nullptr);
    Window* w = window_of(webkit_uri_scheme_request_get_web_view(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin_header = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (parsed == nullptr || w == nullptr || g_strcmp0(method, "POST") != 0 || origin_header == nullptr)
        return refuse("unknown caller");
    // Windows on remote pages have no command bridge at all.
    if (w->remote_content != nullptr) return refuse("this window has no command bridge");
    const char* raw_path = g_uri_get_path(parsed);
    std::string name = uri_unescape(raw_path[0] == '/' ? raw_path + 1 : raw_path);
    std::string doc;
    std::string key;
    bool bytes_payload = false;
    if (const char* query = g_uri_get_query(parsed)) {
        g_autoptr(GHashTable) params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
        if (params) {
            if (auto* d = static_cast<const char*>(g_hash_table_lookup(params, "doc"))) doc = d;
            if (auto* k = static_cast<const char*>(g_hash_table_lookup(params, "key"))) key = k;
            bytes_payload = g_hash_table_contains(params, "bytes");
        }
    }
    if (w->label != context_.main_window.label || !support::secrets_equal(key, ipc_key_))
        return refuse("not the application's top document");
    bridges::CallerOrigin origin;
    origin.local = context_.app_origin() == origin_header;
    if (!origin.local) origin.url = origin_header;
    std::string allow_origin = origin.local ? context_.app_origin() : "";

    // Read the body: JSON text, or raw bytes for a bytes payload.
    std::string body;
    if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
        char buf[65536];
        for (;;) {
            gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
            if (n <= 0) break;
            body.append(buf, std::size_t(n));
        }
        g_object_unref(in);
    }
    auto payload = payload_of(name, std::move(body), bytes_payload);
    if (!payload.ok()) {
        finish_response(request, 400, std::move(payload).error().message, kTextType,
                        {{"Access-Control-Allow-Origin", allow_origin}});
        return;
    }

    g_object_ref(request);
    auto self = shared_from_this();
    std::string label = w->label;
    run_call(name, label, doc, origin, std::move(payload).value(), 0,
             [self, request, label, doc, allow_origin](PreparedAnswer& answer) {
                 self->finish_ipc(request, label, doc, allow_origin, answer);
                 g_object_unref(request);
             });
}

void ShellApp::run_call(const std::string& name, const std::string& label, const std::string& doc,
                        const bridges::CallerOrigin& origin, CallPayload payload, std::size_t file_past,
                        std::function<void(PreparedAnswer&)> finish) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    Reply reply = [self, file_past, finish = std::move(finish)](IpcResult result) {
        std::shared_ptr<PreparedAnswer> answer = prepare_answer(std::move(result), file_past);
        self->main_.post([finish, answer] { finish(*answer); });
    };

    if (is_plugin(name)) {
        bridges::AccessDecision decision = context_.access.check(label, origin, name);
        if (!decision.allowed) {
            reply(make_error(name + " not allowed on window " + label));
            return;
        }
        auto op = ops_.find(name);
        if (op == ops_.end()) {
            reply(make_error("Command " + name + " not found"));
            return;
        }
        bridges::BridgeCall call{label, origin, decision.scope, std::move(payload), self, &context_.access,
                                 doc};
        const bridges::BridgeOp* bop = op->second;
        // Whatever an operation throws, on whichever thread, answers its call as an error.
        auto run = [bop, name, call = std::move(call), reply]() mutable {
            support::answer_guarded(name, reply, [&](const Reply& once) { bop->run(std::move(call), once); });
        };
        switch (bop->thread) {
            case bridges::OpThread::Main:
                run();
                break;
            case bridges::OpThread::Worker:
                runtime::tasks().spawn(std::move(run));
                break;
            case bridges::OpThread::Blocking:
                runtime::blocking().spawn(std::move(run));
                break;
        }
        return;
    }

    // The system's own commands: only the application's own pages in the window "main".
    if (!origin.local || label != "main") {
        reply(make_error("Command " + name + " not allowed from this page"));
        return;
    }
    support::answer_guarded(name, reply, [&](const Reply& once) {
        if (!commands_ || !commands_(name, std::move(payload), self, once))
            once(make_error("Command " + name + " not found"));
    });
}

void ShellApp::finish_ipc(WebKitURISchemeRequest* request, const std::string& label, const std::string& doc,
                          const std::string& allow_origin, PreparedAnswer& answer) {
    VANTLE_ASSERT_MAIN_THREAD();
    // The events sent to this document so far: the page holds the answer back until it has
    // handled them, so an answer never overtakes an event sent before it.
    std::vector<std::pair<std::string, std::string>> headers = {
        {"X-Vantle-Seq", std::to_string(delivered_to(label, doc))}};
    // Only the app's own pages may read answers.
    if (!allow_origin.empty()) {
        headers.push_back({"Access-Control-Allow-Origin", allow_origin});
        headers.push_back({"Access-Control-Expose-Headers", "X-Vantle-Seq"});
    }
    GBytes* body = answer.body;
    answer.body = nullptr;
    finish_response(request, answer.status, body, answer.content_type, headers);
}

// A call of the main window's app page through its channel: the same call as one through the
// ipc: scheme with the key, which the page gave when it opened the channel, from the app's
// own origin.
void ShellApp::on_channel_call(const std::string& label, const std::weak_ptr<PageChannel>& line,
                               ChannelCall call) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    std::uint32_t id = call.id;
    std::string doc = call.doc;
    auto answer_with = [self, line, label, doc, id](PreparedAnswer& answer) {
        auto channel = line.lock();
        if (!channel) return;
        ChannelAnswer out;
        out.id = id;
        out.status = std::uint16_t(answer.status);
        out.bytes = answer.bytes;
        out.seq = self->delivered_to(label, doc);
        if (answer.body) {
            gsize size = 0;
            const void* data = g_bytes_get_data(answer.body, &size);
            out.body.assign(static_cast<const char*>(data), size);
        }
        out.fd = answer.file_fd;
        answer.file_fd = -1;
        channel->send(std::move(out));
    };
    auto refuse = [&](guint status, std::string text) {
        PreparedAnswer answer;
        answer.status = status;
        answer.content_type = kTextType;
        answer.body = bytes_owning(std::move(text));
        answer_with(answer);
    };
    auto it = windows_.find(label);
    auto channel = line.lock();
    // The page's channel goes with its window, and serves only the app's own pages in it.
    if (!channel || it == windows_.end() || it->second->channel != channel || !is_app_page(it->second->view))
        return refuse(403, "IPC call refused: not the application's top document");
    auto payload = payload_of(call.command, std::move(call.body), call.bytes);
    if (!payload.ok()) return refuse(400, std::move(payload).error().message);
    bridges::CallerOrigin origin{true, ""};
    run_call(call.command, label, doc, origin, std::move(payload).value(), channel->inline_limit(),
             answer_with);
}

// The web-process extension asks for a file of the page's fs scope (it gets an open
// descriptor, under the same grant and scope check as "plugin:fs|read_file"), or for the
// page's channel (the main window's app page, with the run's key).
gboolean ShellApp::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* self = static_cast<ShellApp*>(self_ptr);
    const char* name = webkit_user_message_get_name(message);
    bool read_file = g_strcmp0(name, "vantle:read-file") == 0;
    bool connect = g_strcmp0(name, "vantle:connect") == 0;
    if (!read_file && !connect) return FALSE;
    auto refuse = [&](const std::string& text) {
        webkit_user_message_send_reply(
            message, webkit_user_message_new("vantle:error", g_variant_new_string(text.c_str())));
        return TRUE;
    };
    auto send_fd = [&](int fd) {
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
        webkit_user_message_send_reply(message,
                                       webkit_user_message_new_with_fd_list("vantle:file", nullptr, fds));
        g_object_unref(fds);
        return TRUE;
    };
    Window* w = self->window_of(view);
    bool app_page = w != nullptr && self->is_app_page(view);
    GVariant* params = webkit_user_message_get_parameters(message);
    bool string_param = params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING);
    std::string text = string_param ? g_variant_get_string(params, nullptr) : "";
    if (connect) {
        if (!app_page || w->label != self->context_.main_window.label || w->remote_content != nullptr ||
            !support::secrets_equal(text, self->ipc_key_))
            return refuse("IPC call refused: not the application's top document");
        std::weak_ptr<ShellApp> app = self->shared_from_this();
        auto line = std::make_shared<std::weak_ptr<PageChannel>>();
        auto channel = PageChannel::open([app, label = w->label, line](ChannelCall call) {
            if (auto shell = app.lock()) shell->on_channel_call(label, *line, std::move(call));
        });
        if (!channel.ok()) return refuse(channel.error().message);
        *line = *channel;
        // A new channel (the page's web process started over, say) replaces the old one.
        w->channel = *channel;
        return send_fd(w->channel->take_page_end());
    }
    bridges::CallerOrigin local{true, ""};
    if (!app_page || !self->context_.access.check(w->label, local, "plugin:fs|read_file").allowed)
        return refuse("plugin:fs|read_file not allowed on this page");
    if (!string_param) return refuse("expected a path");
    auto fd = bridges::open_for_reading(*self->scopes_, text);
    if (!fd.ok()) return refuse(fd.error().message);
    return send_fd(fd.value());
}

}  // namespace vantle::shell
