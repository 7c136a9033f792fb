// The cloud speech service for tests, on 127.0.0.1: upload policy, temporary storage, task
// submission, task status and result document, with the storage and result addresses
// pointing back at itself. A test sets how each step answers and reads what was sent.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/loopback_server.hpp"
#include "support/json.hpp"

namespace vantle::fakes {

// One part of a multipart/form-data body.
struct SeenPart {
    std::string name;
    std::optional<std::string> file_name;
    std::string content_type;
    std::string data;
};

// The value of a header of a request head (names compared without regard to case).
inline std::optional<std::string> header_of(const SeenRequest& r, std::string name) {
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    name = lower(name);
    std::size_t at = r.head.find("\r\n");
    while (at != std::string::npos) {
        std::size_t end = r.head.find("\r\n", at + 2);
        std::string line = r.head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        auto colon = line.find(':');
        if (colon != std::string::npos && lower(line.substr(0, colon)) == name) {
            std::size_t v = line.find_first_not_of(' ', colon + 1);
            return v == std::string::npos ? "" : line.substr(v);
        }
        at = end;
    }
    return std::nullopt;
}

// The header names of a request head, in the order they were sent.
inline std::vector<std::string> header_names(const SeenRequest& r) {
    std::vector<std::string> out;
    std::size_t at = r.head.find("\r\n");
    while (at != std::string::npos) {
        std::size_t end = r.head.find("\r\n", at + 2);
        std::string line = r.head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        out.push_back(line.substr(0, line.find(':')));
        at = end;
    }
    return out;
}

inline std::vector<SeenPart> multipart_parts(const SeenRequest& r) {
    std::vector<SeenPart> parts;
    auto type = header_of(r, "Content-Type").value_or("");
    auto b = type.find("boundary=");
    if (b == std::string::npos) return parts;
    const std::string delimiter = "--" + type.substr(b + 9);
    std::size_t at = r.body.find(delimiter);
    while (at != std::string::npos) {
        std::size_t start = at + delimiter.size();
        if (r.body.compare(start, 2, "--") == 0) break;
        start += 2;  // CRLF
        std::size_t head_end = r.body.find("\r\n\r\n", start);
        std::size_t next = r.body.find("\r\n" + delimiter, head_end);
        if (head_end == std::string::npos || next == std::string::npos) break;
        SeenRequest part_head{"\r\n" + r.body.substr(start, head_end - start), ""};
        SeenPart p;
        auto disposition = header_of(part_head, "Content-Disposition").value_or("");
        auto field = [&](const std::string& key) -> std::optional<std::string> {
            auto k = disposition.find(key + "=\"");
            if (k == std::string::npos) return std::nullopt;
            k += key.size() + 2;
            return disposition.substr(k, disposition.find('"', k) - k);
        };
        p.name = field("name").value_or("");
        p.file_name = field("filename");
        p.content_type = header_of(part_head, "Content-Type").value_or("");
        p.data = r.body.substr(head_end + 4, next - head_end - 4);
        parts.push_back(std::move(p));
        at = next + 2;
    }
    return parts;
}

// How each step answers. "{self}" in a body becomes the service's own address.
struct SpeechAnswers {
    std::string key = "k";  // the Bearer token the API routes accept; others get 401
    int policy_status = 200;
    std::string policy_body =
        R"({"data":{"policy":"p","signature":"s","upload_dir":"d/x","upload_host":"{self}/oss",)"
        R"("oss_access_key_id":"id","x_oss_object_acl":"private","x_oss_forbid_overwrite":"true"}})";
    int storage_status = 200;
    std::string storage_headers;  // whole header lines, each ending in CRLF
    std::string storage_body;
    int submit_status = 200;
    std::string submit_body = R"({"output":{"task_id":"t1","task_status":"PENDING"}})";
    int running = 1;  // RUNNING answers before the final one
    std::string final_status =
        R"({"output":{"task_status":"SUCCEEDED","results":[{"transcription_url":"{self}/r/t1.json"}]}})";
    std::string result_body =
        R"({"transcripts":[{"sentences":[{"text":" 你好 ","begin_time":0,"end_time":1200,"speaker_id":0},)"
        R"({"text":" ","begin_time":1200,"end_time":1300},{"text":"world","begin_time":1300,"end_time":2500}]}]})";
    bool hold = false;  // status queries answer RUNNING until release()
    bool hang = false;  // every request waits for release() and is then dropped unanswered
};

class FakeSpeechService {
public:
    using Answers = SpeechAnswers;

    explicit FakeSpeechService(Answers answers = {}) : answers_(std::move(answers)) {}
    ~FakeSpeechService() { release(); }

    std::string base() const { return server_.url(""); }
    std::vector<SeenRequest> seen() const { return server_.seen(); }
    // The requests whose request line starts with the text ("POST /oss").
    std::vector<SeenRequest> seen(const std::string& line_start) const {
        std::vector<SeenRequest> out;
        for (auto& r : server_.seen())
            if (r.line().rfind(line_start, 0) == 0) out.push_back(r);
        return out;
    }
    // Ends holding and hanging.
    void release() {
        std::lock_guard lock(mu_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::string self(std::string body) const {
        const std::string mark = "{self}";
        for (auto at = body.find(mark); at != std::string::npos; at = body.find(mark))
            body.replace(at, mark.size(), base());
        return body;
    }

    bool authorised(const SeenRequest& r) const {
        return header_of(r, "Authorization") == "Bearer " + answers_.key;
    }

    void answer(const SeenRequest& r, int fd) {
        if (answers_.hang) {
            std::unique_lock lock(mu_);
            cv_.wait(lock, [&] { return released_; });
            return;
        }
        const std::string line = r.line();
        const std::string json = "Content-Type: application/json\r\n";
        auto api = [&](int status, const std::string& body) {
            if (!authorised(r))
                return LoopbackServer::send(fd, http_answer(401, json, R"({"message":"Invalid API-key"})"));
            LoopbackServer::send(fd, http_answer(status, json, self(body)));
        };
        if (line == "GET /api/v1/uploads?action=getPolicy&model=paraformer-v2 HTTP/1.1") {
            api(answers_.policy_status, answers_.policy_body);
        } else if (line == "POST /oss HTTP/1.1") {
            LoopbackServer::send(
                fd, http_answer(answers_.storage_status, answers_.storage_headers, answers_.storage_body));
        } else if (line == "POST /api/v1/services/audio/asr/transcription HTTP/1.1") {
            api(answers_.submit_status, answers_.submit_body);
        } else if (line.rfind("GET /api/v1/tasks/", 0) == 0) {
            bool running;
            {
                std::lock_guard lock(mu_);
                running = (answers_.hold && !released_) || polls_ < answers_.running;
                ++polls_;
            }
            api(200,
                running ? R"({"output":{"task_id":"t1","task_status":"RUNNING"}})" : answers_.final_status);
        } else if (line == "GET /r/t1.json HTTP/1.1") {
            LoopbackServer::send(fd, http_answer(200, json, answers_.result_body));
        } else {
            LoopbackServer::send(fd, http_answer(404, "", "not found"));
        }
    }

    Answers answers_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool released_ = false;
    int polls_ = 0;
    // Last: its threads are joined before the state above goes.
    LoopbackServer server_{[this](const SeenRequest& r, int fd) { answer(r, fd); }};
};

}  // namespace vantle::fakes
