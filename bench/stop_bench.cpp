// How soon a generation's worker ends after "Stop" while the server holds
// back its head, its next line, or sends one byte a second, against a stop
// while lines pour in (seen by the write callback, the floor).
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/assistant_support.hpp"
#include "support/sse_server.hpp"

using namespace velmora;
using namespace velmora::testing_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Each holding is stopped 20 times. In the sorted delays, index RUNS / 2 (10) is the upper middle
// and back() is the slowest.
constexpr int RUNS = 20;

// What the server does after the first line: keep sending, never send a head, hold back the next
// line, or trickle it one byte a second.
enum class Holding { pouring, head, next_line, one_byte_a_second };

// Every script starts with status 200 and one content line "A", so the client has output before
// the stop. Pouring adds 400 pieces of 100 lines each, with a 1 ms pause before every other piece.
// one_byte_a_second sends each byte of a line as its own piece, one second apart. For head the
// script is added but unused, since settings point at the silent server.
Script answer(Holding holding) {
    Script script{200, {{content_line("A")}}};
    switch (holding) {
    case Holding::pouring: {
        std::string many;
        for (int k = 0; k < 100; ++k) many += content_line("B");
        for (int k = 0; k < 400; ++k) script.pieces.push_back({many, k % 2 == 0 ? 1ms : 0ms});
        break;
    }
    case Holding::head: break;
    case Holding::next_line: script.pieces.push_back({content_line("late"), 0ms, 1}); break;
    case Holding::one_byte_a_second:
        for (char byte : content_line("late")) script.pieces.push_back({std::string(1, byte), 1s});
        break;
    }
    return script;
}

// Milliseconds from each stop to the worker's end, sorted.
std::vector<double> stop_delays(Holding holding, std::ostream& sink) {
    std::vector<double> delays;
    for (int run = 0; run < RUNS; ++run) {
        // A server of its own each time: a held answer keeps one of its threads.
        httplib::Server silent;
        const int silent_port = silent.bind_to_any_port("127.0.0.1");
        SseServer server;
        server.add(answer(holding));
        // Only the head case points the client at the silent port; the others point at the
        // scripted SseServer.
        const bool headless = holding == Holding::head;
        const ProjectSettings settings =
            settings_for(headless ? "http://127.0.0.1:" + std::to_string(silent_port) : server.base());
        AssistantState a = new_assistant_state("Doc");
        WorkerWatch watch;
        StreamOptions options = watch.options(30s);
        options.out = &sink;
        {
            // Generation starts while the state lock is held.
            auto slot = a.state.lock();
            start_generation(a, *slot, settings, options);
        }
        // Polls every millisecond, up to 500 times. The head case can only wait for the Generating
        // state, because no output ever arrives; the others wait for the first appended output.
        auto started = [&] {
            for (int k = 0; k < 500; ++k) {
                if (headless ? a.state.lock()->state == GenerationState::Generating : !a.output.lock()->empty()) {
                    return true;
                }
                std::this_thread::sleep_for(1ms);
            }
            return false;
        };
        if (!started()) {
            std::fprintf(stderr, "the generation did not start\n");
            std::exit(1);
        }
        // Stops at different points of the worker's waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * run));
        // The delay includes taking the lock and requesting the stop.
        const auto start = Clock::now();
        {
            auto slot = a.state.lock();
            // The state is checked and the stop requested under one lock, so the answer cannot end
            // between the two.
            if (slot->state != GenerationState::Generating) {
                std::fprintf(stderr, "the answer ended before the stop\n");
                std::exit(1);
            }
            request_stop(*slot);
        }
        // A worker still running after 5 s ends the whole bench instead of recording a delay.
        if (!watch.wait(5s)) {
            std::fprintf(stderr, "the worker did not end\n");
            std::exit(1);
        }
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Sorted so callers read the median at RUNS / 2 and the maximum at back().
    std::sort(delays.begin(), delays.end());
    return delays;
}

}  // namespace

int main() {
    // Streamed text goes to /dev/null so writing it costs next to nothing.
    std::ofstream sink("/dev/null");
    const std::vector<double> floor = stop_delays(Holding::pouring, sink);
    std::printf("stop while lines pour in: median %.1f ms, max %.1f ms\n", floor[RUNS / 2], floor.back());
    const std::pair<Holding, const char*> held[] = {{Holding::head, "head withheld"},
                                                    {Holding::next_line, "next line withheld"},
                                                    {Holding::one_byte_a_second, "one byte a second"}};
    for (const auto& [holding, name] : held) {
        const std::vector<double> delays = stop_delays(holding, sink);
        std::printf("stop while %s: median %.1f ms, max %.1f ms (goal 100 ms), ratio max / floor max %.1f\n", name,
                    delays[RUNS / 2], delays.back(), delays.back() / std::max(floor.back(), 0.1));
    }
    return 0;
}
