#include "shell/scheme_response.hpp"

namespace vantle::shell {

void finish_response(WebKitURISchemeRequest* request, guint status, std::string body,
                     const char* content_type,
                     const std::vector<std::pair<std::string, std::string>>& headers) {
    auto* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    // set_http_headers replaces every header, so the content type goes in there too.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", content_type);
    for (const auto& [k, v] : headers)
        if (!v.empty()) soup_message_headers_append(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace vantle::shell
