/*
 * Turns a byte string into a script of text-editing operations on an Editor. After every step it
 * re-syncs the editor with the current text and checks that the text is valid UTF-8, that the
 * layout holds it, that caret, anchor and line starts fall on cluster boundaries, and that the
 * kept lines match a fresh layout's. It returns an empty string when every step passes, otherwise
 * a message naming the step and operation.
 */
#include "editing.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "store/files.hpp"
#include "ui/graphemes.hpp"
#include "ui/text_model.hpp"

namespace velmora::fuzz {

namespace {

using namespace velmora::ui::text;

// Reads the script; past its end every read gives 0.
struct Script {
    // piece() reads a length byte, then up to that many bytes, clipped at the end of the script: a
    // length of 10 with 3 bytes left gives 3.
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool done() const { return at >= bytes.size(); }
    std::uint8_t byte() { return at < bytes.size() ? bytes[at++] : 0; }
    std::string_view piece() {
        const std::size_t wanted = byte();
        // The inner min keeps the subtraction from wrapping once reads have run past the end.
        const std::size_t n = std::min(wanted, bytes.size() - std::min(at, bytes.size()));
        const std::string_view s(reinterpret_cast<const char*>(bytes.data()) + at, n);
        at += n;
        return s;
    }
};

// Widths of every kind, a narrow box, zero-width characters among them.
const std::vector<float>& widths() {
    // Widths are ((c*7) % 5) * 0.5: code 1 gets 1.0, code 5 gets 0, so zero-width characters recur
    // every five codes.
    static const std::vector<float> table = [] {
        std::vector<float> t(0x3000);
        for (std::size_t c = 0; c < t.size(); ++c) t[c] = static_cast<float>((c * 7) % 5) * 0.5f;
        return t;
    }();
    return table;
}

// Lines as "begin-end" with a "w" for wrapped, so two layouts compare as strings.
std::string lines_of(const Layout& layout) {
    std::string out;
    for (int i = 0; i < layout.line_count(); ++i) {
        const Line l = layout.line(i);
        out += std::to_string(l.begin) + "-" + std::to_string(l.end) + (l.wrapped ? "w " : " ");
    }
    return out;
}

std::string check(const Editor& editor, const std::string& text, const Advances& advances, float width, bool one_line) {
    if (!is_valid_utf8(text)) return "the text is not UTF-8";
    if (editor.layout().text() != text) return "the layout holds another text";
    const std::vector<std::size_t> boundaries = all_cluster_boundaries(text);
    const auto on_boundary = [&](std::size_t at) { return std::binary_search(boundaries.begin(), boundaries.end(), at); };
    if (editor.caret() > text.size() || !on_boundary(editor.caret()))
        return "the caret at " + std::to_string(editor.caret()) + " is no cluster boundary";
    if (editor.anchor() > text.size() || !on_boundary(editor.anchor()))
        return "the anchor at " + std::to_string(editor.anchor()) + " is no cluster boundary";
    for (int i = 0; i < editor.layout().line_count(); ++i)
        if (!on_boundary(editor.layout().line(i).begin)) return "line " + std::to_string(i) + " starts inside a cluster";
    // A layout built from scratch; differing lines show that incremental syncing kept stale
    // wrapping.
    Layout fresh;
    fresh.sync(text, advances, width, one_line);
    if (lines_of(fresh) != lines_of(editor.layout()))
        return "the lines kept (" + lines_of(editor.layout()) + ") are not those of a fresh layout (" + lines_of(fresh) + ")";
    return {};
}

}  // namespace

std::string check_editing(std::span<const std::uint8_t> bytes) {
    Script script{bytes};
    const std::uint8_t setup = script.byte();
    // Bit 0 of the setup byte picks one-line mode. With bit 1 set as well, the width is
    // effectively unlimited; otherwise it is 2 + setup >> 2, so 0x14 gives 7.
    const bool one_line = (setup & 1) != 0;
    float width = one_line && (setup & 2) != 0 ? 1e9f : 2.0f + static_cast<float>(setup >> 2);
    const Advances advances{widths().data(), widths().size(), 1.5f, 1.0f};
    // Texts from outside are valid UTF-8, as the store reads them.
    std::string text = valid_utf8(script.piece());
    Editor editor;
    editor.sync(text, advances, width, one_line);
    for (int step = 0; !script.done(); ++step) {
        const std::uint8_t op = script.byte();
        const std::uint8_t arg = script.byte();
        // Cases 0 and 1 both move the caret, making movement twice as likely. The count passed to
        // move runs from 1 to 4.
        switch (op % 13) {
            case 0:
            case 1: editor.move(static_cast<Motion>(arg % 12), (arg & 0x80) != 0, 1 + (arg >> 4) % 4); break;
            case 2: editor.type(text, script.piece()); break;
            case 3: editor.paste(text, script.piece()); break;
            case 4: editor.erase(text, (arg & 1) != 0, (arg & 2) != 0); break;
            case 5: editor.erase_selection(text); break;
            case 6: editor.undo(text); break;
            case 7: editor.redo(text); break;
            case 8: editor.select_all(); break;
            // The line index can be one past the last line, and x runs from 0 to 63.75 in quarter
            // steps.
            case 9: editor.place(arg % (editor.layout().line_count() + 1), static_cast<float>(script.byte()) * 0.25f, (arg & 0x80) != 0); break;
            case 10: editor.select_word(arg % (editor.layout().line_count() + 1), static_cast<float>(script.byte()) * 0.25f); break;
            case 11: {
                // A change from outside: a span of whole characters replaced.
                const std::size_t from = char_start(text, arg * text.size() / 255);
                const std::size_t to = std::max(from, char_start(text, script.byte() * text.size() / 255));
                text.replace(from, to - from, valid_utf8(script.piece()));
                break;
            }
            // Uses the same width rule as the setup byte.
            case 12: width = one_line && (arg & 1) != 0 ? 1e9f : 2.0f + static_cast<float>(arg >> 2); break;
        }
        // The editor is synced after every step, including outside changes it did not make, before
        // the check.
        editor.sync(text, advances, width, one_line);
        if (std::string fault = check(editor, text, advances, width, one_line); !fault.empty())
            return "step " + std::to_string(step) + " (operation " + std::to_string(op % 13) + "): " + fault;
    }
    return {};
}

}  // namespace velmora::fuzz
