/*
 * Answers a request for a local file on the main thread, with the file's bytes or with a short
 * text error. serve_asset decodes the path, has the scope store check it, opens the file and turns
 * the Range header into an offset and a length. It then finishes the request with a
 * VantleRangeStream over that span, and the bytes are read through the stream afterwards. The
 * stream owns the descriptor once it is assigned and closes it on close or, failing that, when it
 * is finalized.
 */
#include "shell/asset_protocol.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>

#include "bridges/file_serving.hpp"
#include "runtime/thread_check.hpp"
#include "shell/scheme_response.hpp"

// A read-only stream over one byte range of an open file. WebKit reads it off the main
// thread (GInputStream runs synchronous reads of async requests in a worker).
struct VantleRangeStream {
    // GObject needs the parent instance first, so that a pointer to this struct also works as a
    // GInputStream pointer.
    GInputStream parent;
    int fd;
    guint64 offset;
    // Bytes still to deliver; at 0 a read reports the end of the stream.
    guint64 left;
};
struct VantleRangeStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(VantleRangeStream, vantle_range_stream, G_TYPE_INPUT_STREAM)

static gssize vantle_range_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                                       GError** error) {
    auto* self = reinterpret_cast<VantleRangeStream*>(stream);
    if (self->left == 0) return 0;
    // A read stops at the end of the range: with 100 bytes left and a 4096-byte buffer, it asks
    // for 100.
    gsize want = count < self->left ? count : gsize(self->left);
    for (;;) {
        // pread takes the offset as an argument, so the descriptor's own file position plays no
        // part.
        ssize_t n = ::pread(self->fd, buffer, want, off_t(self->offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(err), g_strerror(err));
            return -1;
        }
        self->offset += guint64(n);
        self->left -= guint64(n);
        if (n == 0) self->left = 0;  // the file shrank meanwhile
        return n;
    }
}

static gboolean vantle_range_stream_close(GInputStream* stream, GCancellable*, GError**) {
    auto* self = reinterpret_cast<VantleRangeStream*>(stream);
    if (self->fd >= 0) ::close(self->fd);
    self->fd = -1;
    return TRUE;
}

static void vantle_range_stream_finalize(GObject* object) {
    auto* self = reinterpret_cast<VantleRangeStream*>(object);
    // Covers a stream that is dropped without a close; after a close fd is -1, so the number is
    // not closed twice.
    if (self->fd >= 0) ::close(self->fd);
    self->fd = -1;
    G_OBJECT_CLASS(vantle_range_stream_parent_class)->finalize(object);
}

static void vantle_range_stream_class_init(VantleRangeStreamClass* klass) {
    G_INPUT_STREAM_CLASS(klass)->read_fn = vantle_range_stream_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = vantle_range_stream_close;
    G_OBJECT_CLASS(klass)->finalize = vantle_range_stream_finalize;
}

static void vantle_range_stream_init(VantleRangeStream* self) {
    // 0 is a valid descriptor, so -1 stands for no file.
    self->fd = -1;
    self->offset = 0;
    self->left = 0;
}

namespace vantle::shell {

namespace {

// Errors carry the allowed origin too, so that the page's script can read the status and text.
void answer_text(WebKitURISchemeRequest* request, guint status, const std::string& text,
                 const std::string& origin, const char* extra_name = nullptr,
                 const std::string& extra_value = {}) {
    std::vector<std::pair<std::string, std::string>> headers{{"Access-Control-Allow-Origin", origin}};
    if (extra_name) headers.emplace_back(extra_name, extra_value);
    finish_response(request, status, text, "text/plain; charset=utf-8", headers);
}

}  // namespace

void serve_asset(WebKitURISchemeRequest* request, const bridges::ScopeStore& scopes,
                 const std::string& app_origin) {
    VANTLE_ASSERT_MAIN_THREAD();
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The path stays encoded here and is decoded once below: "%2541" becomes "%41", not "A".
    g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (!parsed || g_strcmp0(g_uri_get_host(parsed), "localhost") != 0) {
        answer_text(request, 404, "Not Found", app_origin);
        return;
    }
    const char* raw = g_uri_get_path(parsed);
    // One leading slash goes before decoding: "/%2Fhome%2Fa.png" gives "/home/a.png". A malformed
    // escape gives null and the 400 answer.
    g_autofree char* decoded = g_uri_unescape_string(raw[0] == '/' ? raw + 1 : raw, nullptr);
    if (decoded == nullptr) {
        answer_text(request, 400, "Bad Request", app_origin);
        return;
    }
    // The decoded path is what gets checked; from here on only the resolved path that the check
    // returns is used.
    auto resolved = scopes.check(bridges::ScopeKind::Asset, decoded);
    if (!resolved.ok()) {
        answer_text(request, 403, resolved.error().message, app_origin);
        return;
    }
    // Main thread: the open must not wait (a FIFO would wait for a writer for ever).
    auto opened = bridges::open_regular_file(*resolved);
    struct stat st;
    if (!opened.ok() || ::fstat(*opened, &st) != 0) {
        // No stream owns the descriptor yet, so a failed fstat has to close it here.
        if (opened.ok()) ::close(*opened);
        answer_text(request, 404, "Not Found", app_origin);
        return;
    }
    int fd = *opened;
    std::uint64_t size = std::uint64_t(st.st_size);
    SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
    const char* range_header = in ? soup_message_headers_get_one(in, "Range") : nullptr;
    bridges::RangeAnswer ra = bridges::parse_range(
        range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);
    if (ra.kind == bridges::RangeKind::Unsatisfiable) {
        ::close(fd);
        answer_text(request, 416, "Range Not Satisfiable", app_origin, "Content-Range",
                    "bytes */" + std::to_string(size));
        return;
    }
    bool partial = ra.kind == bridges::RangeKind::Partial;
    // A whole file of 1000 bytes is 0 to 999. For an empty file size - 1 would wrap around, so the
    // range is a placeholder and the length is set to 0 separately.
    bridges::ByteRange range = partial ? ra.range : bridges::ByteRange{0, size ? size - 1 : 0};
    std::uint64_t length = size == 0 ? 0 : range.length();

    auto* stream = static_cast<VantleRangeStream*>(g_object_new(vantle_range_stream_get_type(), nullptr));
    stream->fd = fd;
    stream->offset = range.first;
    stream->left = length;
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), gint64(length));
    webkit_uri_scheme_response_set_status(response, partial ? 206 : 200, nullptr);
    std::string type = bridges::content_type_for(*resolved);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", type.c_str());
    soup_message_headers_append(h, "Content-Length", std::to_string(length).c_str());
    soup_message_headers_append(h, "Accept-Ranges", "bytes");
    soup_message_headers_append(h, "Access-Control-Allow-Origin", app_origin.c_str());
    if (auto policy = bridges::document_policy_for(*resolved))
        soup_message_headers_append(h, "Content-Security-Policy", policy->c_str());
    // Bytes 100 to 199 of a 1000-byte file are announced as "bytes 100-199/1000".
    if (partial) {
        std::string cr = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                         std::to_string(size);
        soup_message_headers_append(h, "Content-Range", cr.c_str());
    }
    // The response takes ownership of h, so it is not released here.
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace vantle::shell
