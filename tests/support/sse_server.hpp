#pragma once
// An in-process HTTP server for the assistant's tests: each request it gets is
// recorded and answered by the next script in its queue (the last one repeats),
// a script being a status and body pieces sent one by one, with pauses or
// gates (held until the test opens them) before any piece. Beside it, a
// server that accepts and never answers.
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing_support {

struct Piece {
    std::string bytes;
    std::chrono::milliseconds pause{0};  // before the piece is sent
    int gate = -1;                       // when set, the piece waits until that gate opens
    bool drop_connection = false;        // instead of sending the piece, break off
};

struct Script {
    int status = 200;
    std::vector<Piece> pieces;
    bool chunked = true;  // false: the pieces joined, as one plain body
    std::string content_type = "text/event-stream";
    std::vector<std::pair<std::string, std::string>> headers = {};  // further header fields of the answer
    int head_gate = -1;  // when set, the whole answer waits until that gate opens
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers;

    std::optional<std::string> header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
        }
        return std::nullopt;
    }
};

// Server-sent event line for a chunk: `data: {"choices":[{"delta":{...}}]}` and a line feed.
inline std::string delta_line(const std::string& delta_json) {
    return "data: {\"choices\":[{\"delta\":" + delta_json + "}]}\n";
}
inline std::string content_line(const std::string& text) { return delta_line("{\"content\":\"" + text + "\"}"); }
inline std::string reasoning_line(const std::string& text) {
    return delta_line("{\"reasoning_content\":\"" + text + "\"}");
}

class SseServer {
public:
    SseServer() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SseServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }
    SseServer(const SseServer&) = delete;
    SseServer& operator=(const SseServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void add(Script script) {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::move(script));
    }
    void open_gate(int gate) {
        {
            std::lock_guard lock(mutex_);
            open_.insert(gate);
        }
        changed_.notify_all();
    }
    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits (at most a few seconds) until `count` requests have come in.
    bool wait_for_requests(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return requests_.size() >= count; });
    }

private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        Script script;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({req.method, req.path, req.body, {req.headers.begin(), req.headers.end()}});
            if (!scripts_.empty()) {
                script = scripts_.front();
                if (scripts_.size() > 1) scripts_.pop_front();
            }
        }
        changed_.notify_all();
        if (script.head_gate >= 0) {
            Piece wait;
            wait.gate = script.head_gate;
            if (!hold(wait)) return;
        }
        res.status = script.status;
        for (const auto& [name, value] : script.headers) res.set_header(name, value);
        if (!script.chunked) {
            std::string body;
            for (const Piece& p : script.pieces) body += p.bytes;
            res.set_content(body, script.content_type.c_str());
            return;
        }
        res.set_chunked_content_provider(script.content_type.c_str(),
                                         [this, pieces = script.pieces](std::size_t, httplib::DataSink& sink) {
                                             for (const Piece& p : pieces) {
                                                 if (!hold(p)) return false;
                                                 if (p.drop_connection) return false;
                                                 if (!sink.write(p.bytes.data(), p.bytes.size())) return false;
                                             }
                                             sink.done();
                                             return true;
                                         });
    }

    // False when the server is stopping.
    bool hold(const Piece& p) {
        std::unique_lock lock(mutex_);
        if (p.pause.count() > 0) changed_.wait_for(lock, p.pause, [&] { return stopping_; });
        if (p.gate >= 0) changed_.wait(lock, [&] { return stopping_ || open_.count(p.gate) > 0; });
        return !stopping_;
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Script> scripts_;
    std::vector<RecordedRequest> requests_;
    std::set<int> open_;
    bool stopping_ = false;
};

// A server that accepts every connection and never sends a byte; the
// connections stay open until it is destroyed.
class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { accept_all(); });
    }
    ~SilentServer() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : accepted_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::size_t connections() const { return count_.load(); }
    // Waits (at most a few seconds) until `count` connections have come in.
    bool wait_for_connections(std::size_t count) const {
        for (int i = 0; i < 500 && connections() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return connections() >= count;
    }

private:
    void accept_all() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            accepted_.push_back(fd);
            ++count_;
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> count_{0};
    std::vector<int> accepted_;  // the accepting thread's until it ends
};

}  // namespace velmora::testing_support
