// The loopback media server: the web view's media stack plays only http(s) sources,
// so audio and video files of the asset scope are served on 127.0.0.1 under a random
// per-run path token, with the same resolved-path scope check and byte ranges.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/result.hpp"

namespace vantle::bridges {

class MediaServer {
public:
    // Answers the resolved path of a file the scope admits, or the refusal.
    using Check = std::function<Result<std::filesystem::path>(const std::filesystem::path&)>;

    // Listens on an ephemeral port of 127.0.0.1; serves until dropped (the app's, until the
    // process ends).
    static Result<std::shared_ptr<MediaServer>> start(Check check);
    // Stops taking connections and waits for the accepting thread; open connections end on
    // their own.
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    std::string origin() const;  // "http://127.0.0.1:PORT"
    std::string base() const;    // origin + "/" + token + "/": a file's address is base + its encoded path

    struct State;

private:
    MediaServer(std::shared_ptr<State> state, std::thread accepting)
        : state_(std::move(state)), accepting_(std::move(accepting)) {}
    std::shared_ptr<State> state_;
    std::thread accepting_;
};

}  // namespace vantle::bridges
