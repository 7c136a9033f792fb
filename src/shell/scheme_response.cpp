/*
 * Answers WebKit custom-scheme requests from memory. A string or byte vector is moved to the heap
 * and wrapped in a GBytes that frees it, an input stream is laid over those bytes, and the
 * response built on that stream finishes the request.
 */
#include "shell/scheme_response.hpp"

namespace vantle::shell {

namespace {

template <class T>
GBytes* owning(T&& value) {
    // The GBytes points into the moved object, not at a copy, so the object has to stay at one
    // heap address until the last reference runs the free function.
    auto* held = new T(std::move(value));
    return g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer p) { delete static_cast<T*>(p); }, held);
}

}  // namespace

GBytes* bytes_owning(std::string&& text) { return owning(std::move(text)); }
GBytes* bytes_owning(std::vector<std::uint8_t>&& bytes) { return owning(std::move(bytes)); }

void finish_response(WebKitURISchemeRequest* request, guint status, std::string body,
                     const char* content_type,
                     const std::vector<std::pair<std::string, std::string>>& headers) {
    finish_response(request, status, bytes_owning(std::move(body)), content_type, headers);
}

void finish_response(WebKitURISchemeRequest* request, guint status, GBytes* body, const char* content_type,
                     const std::vector<std::pair<std::string, std::string>>& headers) {
    gsize size = g_bytes_get_size(body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    // The stream keeps its own reference to the bytes, so the one passed in ends here, after the
    // size has been read.
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    // set_http_headers replaces every header, so the content type goes in there too.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", content_type);
    for (const auto& [k, v] : headers)
        if (!v.empty()) soup_message_headers_append(h, k.c_str(), v.c_str());
    // The response takes over h, so only the response and the stream are released below.
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace vantle::shell
