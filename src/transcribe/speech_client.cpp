/*
 * Talks to the speech service over HTTP and reduces its JSON answers to plain values. The calls
 * feed one another: the address from upload_to_dashscope, or a public one, goes to submit_task,
 * its task id to poll_task, and the result address from there to fetch_transcription. The lookup
 * helpers give null or nullopt for a missing or wrongly typed member, so an unexpected answer
 * leads to an error text or a default value. The client keeps only its service settings, which no
 * method changes; the key is passed in with each call that needs it.
 */
#include "transcribe/speech_client.hpp"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

#include "support/url.hpp"
#include "support/utf8.hpp"

namespace vantle::transcribe {

namespace {

Error auth_error(int status) {
    return make_error("[AUTH] 百炼 API Key 无效或未授权（HTTP " + std::to_string(status) +
                      "）。请在「API 设置」核对填的是百炼/DashScope 的 Key 且已开通服务。");
}

bool unauthorised(int status) { return status == 401 || status == 403; }

http::Header bearer(std::string_view key) { return {"Authorization", "Bearer " + std::string(key)}; }

// A string member of an object, if it is one.
const std::string* string_at(const json::Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(name));
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// Null as well when the value searched is not an object, so callers can look up a name without
// testing the shape first. The pointer leads into the given JSON, as does the one from string_at,
// and must not outlive it.
const json::Json* member(const json::Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(name));
    return it == object.end() ? nullptr : &*it;
}

// An integer that fits a signed 64-bit value; fractions and larger numbers do not.
std::optional<std::int64_t> int64_at(const json::Json& object, std::string_view name) {
    const json::Json* v = member(object, name);
    if (v == nullptr) return std::nullopt;
    // Tested first because is_number_integer is true for unsigned numbers too. Without the range
    // check, 9223372036854775808 would turn into a negative value.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

// The charset parameter of a Content-Type value, lower-cased; empty when there is none.
std::string charset_of(std::string_view content_type) {
    std::string lowered = utf8::ascii_lower(content_type);
    auto at = lowered.find("charset=");
    if (at == std::string::npos) return "";
    // Skips the 8 characters of "charset=". For text/xml; charset="GBK"; a=b this leaves "gbk";
    // a=b, the cut at the semicolon leaves "gbk" in quotes, and the loops strip the quotes to give
    // gbk. Without a semicolon, find gives npos and the whole rest is kept.
    std::string value = lowered.substr(at + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '"')) value.pop_back();
    while (!value.empty() && (value.front() == ' ' || value.front() == '"')) value.erase(0, 1);
    return value;
}

// The body as text in the charset its Content-Type names (UTF-8 by default).
std::string body_text(const http::Response& response) {
    std::string charset = charset_of(http::find_header(response.headers, "Content-Type").value_or(""));
    // UTF-8 needs no conversion, but the bytes still go through the lossy decoder because the
    // declared charset may not match them.
    if (charset.empty() || charset == "utf-8" || charset == "utf8") return utf8::decode_lossy(response.body);
    gsize written = 0;
    gchar* converted = g_convert(response.body.data(), gssize(response.body.size()), "UTF-8", charset.c_str(),
                                 nullptr, &written, nullptr);
    // g_convert gives null for a charset it does not know or for bytes that are invalid in it. The
    // text is then empty, so an error message built from it carries only the status.
    if (converted == nullptr) return "";
    // The length comes from written, not from a terminating zero, so zero bytes inside the text do
    // not cut it short. The buffer belongs to this function and must be released with g_free.
    std::string out(converted, written);
    g_free(converted);
    return utf8::decode_lossy(out);
}

// An answer read whole as JSON, with its status for the steps that check it.
struct JsonAnswer {
    int status = 0;
    json::Json body;
};

// Sends the request; a transport failure and an answer that is not JSON end with the
// step's own texts, each followed by the library's reason.
Result<JsonAnswer> fetch_json(http::Request request, std::string_view unsent, std::string_view not_json) {
    auto answer = http::fetch(std::move(request));
    if (!answer.ok()) return make_error(std::string(unsent) + answer.error().message);
    auto body = json::parse(answer->body);
    if (!body.ok()) return make_error(std::string(not_json) + body.error().message);
    // The status is handed on unjudged: a 404 with a JSON body is a success here, and the caller
    // decides what it means.
    return JsonAnswer{answer->status, std::move(*body)};
}

}  // namespace

http::Request SpeechClient::request(std::string method, std::string url) const {
    http::Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.user_agent = std::string(kSpeechUserAgent);
    r.max_redirects = 10;
    r.connect_timeout = service_.connect_timeout;
    // With a floor of 1, only a transfer that practically stands still counts as stalled; a slow
    // one that keeps moving goes on.
    r.low_speed_bytes = 1;
    r.low_speed_time = service_.stall_time;
    return r;
}

http::Request SpeechClient::json_request(std::string method, std::string url) const {
    auto r = request(std::move(method), std::move(url));
    r.total_timeout = service_.request_timeout;
    return r;
}

Result<std::string> SpeechClient::upload_to_dashscope(std::string_view key,
                                                      const std::filesystem::path& file) const {
    const std::string name = file.filename().native();
    // A path that ends in a slash has no file name. The name becomes part of the object key and of
    // the form, hence the demand for valid UTF-8.
    if (name.empty() || !utf8::is_valid(name)) return make_error("上传文件名非法");

    auto policy_request = json_request(
        "GET", service_.base_url + "/api/v1/uploads?" +
                   url::form_encode({{"action", "getPolicy"}, {"model", std::string(kSpeechModel)}}));
    policy_request.headers.push_back(bearer(key));
    auto answer =
        VANTLE_TRY(fetch_json(std::move(policy_request), "取上传凭证失败: ", "上传凭证返回非法 JSON: "));
    if (unauthorised(answer.status)) return auth_error(answer.status);

    const json::Json* data = member(answer.body, "data");
    const std::string* message = string_at(answer.body, "message");
    // The order matters: values is filled in this order and read by position below, for example
    // values[2] for upload_dir and values[3] for upload_host. Add new names at the end, or
    // renumber the uses.
    static constexpr std::string_view kFields[] = {"policy",
                                                   "signature",
                                                   "upload_dir",
                                                   "upload_host",
                                                   "oss_access_key_id",
                                                   "x_oss_object_acl",
                                                   "x_oss_forbid_overwrite"};
    std::vector<std::string> values;
    for (auto field : kFields) {
        // An error answer without data also ends here: policy is then named as the missing field,
        // and the service's own message is appended to say why.
        const std::string* v = data ? string_at(*data, field) : nullptr;
        if (v == nullptr)
            return make_error("上传凭证缺少字段 " + std::string(field) + "：" +
                              (message ? *message : std::string()));
        values.push_back(*v);
    }
    const std::string object_key = values[2] + "/" + name;

    // The part is streamed from the file; opening it first keeps its own error text.
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) std::fclose(f);
    else return make_error("读上传文件失败: " + std::generic_category().message(errno));

    // This goes to the host named in the policy answer and carries no bearer key; the policy and
    // signature fields in the form authorise it. It is built with request because json_request
    // would put a time limit on the whole upload.
    auto upload = request("POST", values[3]);
    auto text_part = [](std::string name, std::string value) {
        http::FormPart p;
        p.name = std::move(name);
        p.data = std::move(value);
        return p;
    };
    http::FormPart file_part;
    file_part.name = "file";
    file_part.file = file;
    file_part.file_name = name;
    file_part.content_type = "application/octet-stream";
    // The file part must stay last, as OSS ignores form fields that follow it. By default OSS
    // answers a form upload with 204; success_action_status asks for 200, and the check below
    // takes any 2xx.
    upload.form = {
        text_part("OSSAccessKeyId", values[4]),
        text_part("policy", values[0]),
        text_part("Signature", values[1]),
        text_part("x-oss-object-acl", values[5]),
        text_part("x-oss-forbid-overwrite", values[6]),
        text_part("key", object_key),
        text_part("success_action_status", "200"),
        std::move(file_part),
    };
    auto stored = http::fetch(std::move(upload));
    if (!stored.ok()) return make_error("上传音频到临时存储失败: " + stored.error().message);
    if (stored->status < 200 || stored->status > 299)
        return make_error("上传音频失败：HTTP " + std::to_string(stored->status) + " " +
                          std::string(utf8::trim(body_text(*stored))));
    // submit_task recognises this prefix, so a change here must be made there as well.
    return "oss://" + object_key;
}

Result<std::string> SpeechClient::submit_task(std::string_view key, std::string_view file_url) const {
    // Keys in alphabetical order, as the service's own clients write them.
    nlohmann::json payload = {
        {"input", {{"file_urls", {std::string(file_url)}}}},
        {"model", std::string(kSpeechModel)},
        {"parameters",
         {{"channel_id", {0}},
          {"diarization_enabled", true},
          {"language_hints", {"zh", "en"}},
          {"timestamp_alignment_enabled", true}}},
    };
    auto submit = json_request("POST", service_.base_url + "/api/v1/services/audio/asr/transcription");
    submit.headers.push_back(bearer(key));
    submit.headers.push_back({"X-DashScope-Async", "enable"});
    // Matches the addresses that upload_to_dashscope returns. The header tells the service to
    // resolve them in its temporary storage; a public address goes without it.
    if (file_url.substr(0, 6) == "oss://")
        submit.headers.push_back({"X-DashScope-OssResourceResolve", "enable"});
    submit.headers.push_back({"Content-Type", "application/json"});
    // Invalid UTF-8 in the address is written as replacement characters; the default handler would
    // throw an exception instead.
    submit.body = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    auto answer =
        VANTLE_TRY(fetch_json(std::move(submit), "提交转写任务失败: ", "提交转写任务返回非法 JSON: "));
    if (unauthorised(answer.status)) return auth_error(answer.status);
    const json::Json* output = member(answer.body, "output");
    // Apart from 401 and 403 the status plays no part: a string task_id means the task was
    // accepted, and its absence is the failure.
    if (const std::string* id = output ? string_at(*output, "task_id") : nullptr) return *id;
    const std::string* message = string_at(answer.body, "message");
    return make_error("提交转写任务失败：" + (message ? *message : std::string("无 task_id")));
}

Result<std::string> SpeechClient::poll_task(std::string_view key, std::string_view task_id,
                                            const std::function<void()>& on_unfinished) const {
    // The id comes from the service: encoded as one segment, it cannot reach another path.
    const std::string address = service_.base_url + "/api/v1/tasks/" + url::encode_component(task_id);
    for (int made = 0;; ++made) {
        // Tested before the query, so at most kMaxPolls queries go out, each unfinished one
        // followed by a pause. With the defaults that is 400 pauses of 3000 ms, or 20 minutes,
        // plus the time the requests take.
        if (made == kMaxPolls) return make_error("转写超时：任务长时间未完成，请稍后重试");
        auto query = json_request("GET", address);
        query.headers.push_back(bearer(key));
        // The status of the answer is not examined.
        auto answer =
            VANTLE_TRY(fetch_json(std::move(query), "查询转写任务失败: ", "查询转写任务返回非法 JSON: "));

        const json::Json* output = member(answer.body, "output");
        const std::string* status = output ? string_at(*output, "task_status") : nullptr;
        if (status && *status == "SUCCEEDED") {
            // submit_task sends exactly one file address per task, so only the first result is
            // read.
            const json::Json* results = member(*output, "results");
            const std::string* url = nullptr;
            if (results && results->is_array() && !results->empty())
                url = string_at((*results)[0], "transcription_url");
            if (url == nullptr) return make_error("转写结果缺少 transcription_url（该单集可能无法识别）");
            return *url;
        }
        if (status && *status == "FAILED") {
            const std::string* message = string_at(*output, "message");
            return make_error("转写任务失败: " + (message ? *message : std::string("FAILED")));
        }
        // Any other status, or none at all, counts as unfinished and leads to another query. An
        // empty callback is allowed, and the test is needed because calling an empty std::function
        // throws. A failed request or a non-JSON answer does not get here: it ends the polling at
        // once.
        if (on_unfinished) on_unfinished();
        std::this_thread::sleep_for(service_.poll_interval);
    }
}

Result<std::vector<Segment>> SpeechClient::fetch_transcription(std::string_view result_url) const {
    // The key is not sent along; the result address is fetched just as the service gave it.
    auto answer = VANTLE_TRY(fetch_json(json_request("GET", std::string(result_url)),
                                        "下载转写结果失败: ", "转写结果非法 JSON: "));
    return parse_transcription(answer.body);
}

std::vector<Segment> parse_transcription(const json::Json& document) {
    std::vector<Segment> out;
    const json::Json* transcripts = member(document, "transcripts");
    // A wrong shape is passed over without an error: no transcripts array gives an empty list, and
    // a transcript without a sentences array is skipped while the others still count.
    if (transcripts == nullptr || !transcripts->is_array()) return out;
    for (const auto& transcript : *transcripts) {
        const json::Json* sentences = member(transcript, "sentences");
        if (sentences == nullptr || !sentences->is_array()) continue;
        for (const auto& sentence : *sentences) {
            const std::string* text = string_at(sentence, "text");
            std::string kept = text ? std::string(utf8::trim(*text)) : std::string();
            if (kept.empty()) continue;
            Segment s;
            // Taken from the number already kept, so the numbering has no gaps: the texts "a", " "
            // and "b" give a the index 0 and b the index 1, even when they lie in different
            // transcripts.
            s.idx = std::int64_t(out.size());
            // A missing or fractional time becomes 0, whereas a missing speaker stays absent,
            // since 0 can be a real speaker number.
            s.begin_ms = int64_at(sentence, "begin_time").value_or(0);
            s.end_ms = int64_at(sentence, "end_time").value_or(0);
            s.text = std::move(kept);
            s.speaker_id = int64_at(sentence, "speaker_id");
            out.push_back(std::move(s));
        }
    }
    return out;
}

}  // namespace vantle::transcribe
