// The client of the cloud speech service (model "paraformer-v2"): uploads audio to the
// service's temporary storage, submits an asynchronous transcription task, polls it and
// reads its sentences back. One client serves all requests of one command run.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_client.hpp"
#include "support/result.hpp"
#include "transcribe/segment.hpp"

namespace vantle::transcribe {

// The service's API host; the storage and result addresses come from its answers.
inline constexpr std::string_view kSpeechServiceBase = "https://dashscope.aliyuncs.com";
inline constexpr std::string_view kSpeechModel = "paraformer-v2";
inline constexpr std::string_view kSpeechUserAgent = "vantle/0.1";
inline constexpr int kMaxPolls = 400;

struct SpeechService {
    std::string base_url = std::string(kSpeechServiceBase);
    std::chrono::milliseconds poll_interval{3000};
    // Every request gives up on a peer that does not connect, or that sends or takes
    // nothing for stall_time, so a run (and its in-flight key) never hangs for ever. The
    // JSON requests also have a whole-request limit; the upload, which may be large, not.
    std::chrono::milliseconds connect_timeout{30'000};
    std::chrono::seconds stall_time{60};
    std::chrono::milliseconds request_timeout{120'000};
};

// Test builds driven by automation point the service at a local fake through this managed
// state; other builds never register it, so they always talk to kSpeechServiceBase.
struct SpeechServiceOverride {
    std::mutex mutex;
    std::string base_url;  // empty: the real service
};

class SpeechClient {
public:
    explicit SpeechClient(SpeechService service) : service_(std::move(service)) {}

    // A request with the client's user agent and time-outs (no whole-request limit).
    http::Request request(std::string method, std::string url) const;

    // Uploads the file to the temporary storage; answers its address "oss://{dir}/{name}".
    Result<std::string> upload_to_dashscope(std::string_view key, const std::filesystem::path& file) const;
    // Submits the transcription of file_url; answers the task id.
    Result<std::string> submit_task(std::string_view key, std::string_view file_url) const;
    // Queries the task until it ends, calling on_unfinished after each unfinished answer
    // (then pausing); answers the result address. The pauses hold the calling thread (a
    // task-pool thread; that pool grows, so other commands keep running).
    Result<std::string> poll_task(std::string_view key, std::string_view task_id,
                                  const std::function<void()>& on_unfinished) const;
    // The sentences of the result document (possibly none).
    Result<std::vector<Segment>> fetch_transcription(std::string_view result_url) const;

private:
    http::Request json_request(std::string method, std::string url) const;
    SpeechService service_;
};

// The sentences of a result document: trimmed, blank ones dropped, numbered across all
// transcripts.
std::vector<Segment> parse_transcription(const json::Json& document);

}  // namespace vantle::transcribe
