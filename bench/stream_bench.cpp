// How fast the chat client takes in a streamed answer and appends it, against a
// bare libcurl read of the same stream that only splits it into lines.
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "llm_integration/content_llm/chat_client.hpp"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

// Events per answer. A [DONE] event follows them, so the bare read must count CHUNKS + 1 data
// lines.
constexpr int CHUNKS = 20000;
// Each reader keeps its best of five runs.
constexpr int RUNS = 5;

// Each chunk is one server-sent event ("data: " JSON, then a blank line) whose delta holds four
// words picked by (k*3 + w) % 10; chunk 1 takes words 3, 4, 5 and 6. When k % 5 == 0 the delta
// also carries reasoning_content, so 4000 of the 20000 chunks do. A final [DONE] event closes the
// stream.
std::vector<std::string> make_chunks() {
    static const char* words[] = {"the ", "lantern ", "swung ", "over ", "a ", "grey ", "harbour, ", "and ",
                                  "\xC3\xA9t\xC3\xA9 ", "rain "};
    std::vector<std::string> chunks;
    chunks.reserve(CHUNKS + 1);
    for (int k = 0; k < CHUNKS; ++k) {
        std::string text;
        for (int w = 0; w < 4; ++w) text += words[(k * 3 + w) % std::size(words)];
        std::string delta = "{\"content\":\"" + text + "\"";
        if (k % 5 == 0) delta += ",\"reasoning_content\":\"weighing the next line \"";
        delta += "}";
        chunks.push_back("data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":" +
                         delta + ",\"finish_reason\":null}]}\n\n");
    }
    chunks.push_back("data: [DONE]\n\n");
    return chunks;
}

// Splits the body into lines across libcurl callbacks, keeping a line that straddles two calls in
// pending.
struct BareRead {
    std::string pending;
    long data_lines = 0;

    // A trailing CR is dropped, so CRLF line ends count the same as LF.
    void line(std::string_view l) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.starts_with("data: ")) ++data_lines;
    }
    // Lines that lie wholly inside one piece are handled without copying. A line begun in an
    // earlier call is finished in pending: a piece "ab\ncd" yields line "ab" and keeps "cd", then
    // "e\n" yields "cde". Returning the whole size tells libcurl every byte was taken, so the
    // transfer goes on.
    static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
        auto& self = *static_cast<BareRead*>(self_ptr);
        std::string_view piece(data, size * count);
        while (!piece.empty()) {
            const auto lf = piece.find('\n');
            if (lf == std::string_view::npos) {
                self.pending.append(piece);
                break;
            }
            if (self.pending.empty()) {
                self.line(piece.substr(0, lf));
            } else {
                self.pending.append(piece.substr(0, lf));
                self.line(self.pending);
                self.pending.clear();
            }
            piece.remove_prefix(lf + 1);
        }
        return size * count;
    }
};

// Setting POSTFIELDS to "{}" makes the request a POST. Only curl_easy_perform is timed; the run
// fails unless it succeeds and every data line was seen.
double bare_seconds(const std::string& url) {
    BareRead read;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "{}");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &BareRead::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &read);
    const auto start = Clock::now();
    const CURLcode code = curl_easy_perform(h);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_easy_cleanup(h);
    if (code != CURLE_OK || read.data_lines != CHUNKS + 1) {
        std::fprintf(stderr, "bare read failed: %s, %ld lines\n", curl_easy_strerror(code), read.data_lines);
        std::exit(1);
    }
    return seconds;
}

// The client gets only the base URI and builds its own request path. Only stream_continuation is
// timed, and the run fails if it returns an error or appends nothing.
double client_seconds(const std::string& base, std::ostream& sink) {
    ProjectSettings settings = default_project_settings();
    settings.global_settings.llm_api_uri = base;
    settings.global_settings.llm_api_key = "bench-key";
    AssistantState assistant = new_assistant_state("Once");
    StreamOptions options;
    options.out = &sink;
    GenerationHandles handles{assistant.output, assistant.reasoning, assistant.state, 0};
    const auto start = Clock::now();
    Status done = stream_continuation("general\n", "Once", "", {}, settings, handles, options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!done || assistant.output.lock()->empty()) {
        std::fprintf(stderr, "client read failed: %s\n", done ? "nothing appended" : done.error().message().c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main() {
    const std::vector<std::string> chunks = make_chunks();
    httplib::Server server;
    // Every POST, whatever its path, gets the same chunks. Streaming ends early when a write
    // fails, such as when the reader has gone.
    server.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
            for (const std::string& c : chunks) {
                if (!sink.write(c.data(), c.size())) return false;
            }
            sink.done();
            return true;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    // The listener runs on its own thread, and the first request waits until the server reports it
    // is running.
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::ofstream devnull("/dev/null");
    // Best times start high so the first run sets them; the minimum is the least disturbed run.
    double best_client = 1e9;
    double best_bare = 1e9;
    // The two readers alternate in each round, so a busy moment slows both.
    for (int run = 0; run < RUNS; ++run) {
        best_bare = std::min(best_bare, bare_seconds(base + "/api/v0/chat/completions"));
        best_client = std::min(best_client, client_seconds(base, devnull));
    }
    server.stop();
    listener.join();

    // Rates in chunks per second: 20000 chunks in 0.05 s is 400000/s. A ratio below 1 means the
    // client is slower than the bare read.
    const double client_rate = CHUNKS / best_client;
    const double bare_rate = CHUNKS / best_bare;
    std::printf("stream intake: client %.0f chunks/s, bare libcurl %.0f chunks/s\n", client_rate, bare_rate);
    std::printf("ratio client / bare: %.2f\n", client_rate / bare_rate);
    return 0;
}
