// Whole App frames at the window sizes a writer may have (800 x 600 first):
// every control of the document editor, the tag chips, the pop-out window, the
// item editors' scroll areas and the assistant panel can be seen and clicked.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/content_editor/content_section.hpp"
#include "main/app.hpp"
#include "support/app_fixture.hpp"
#include "ui/form_widgets.hpp"
#include "ui/icons.hpp"

namespace velmora {
namespace {

using testing_support::UiDriver;
using ui::probe::Item;

// The part of the item that shows (its rectangle cut by its clip rectangle)
// has an area and lies inside the display.
::testing::AssertionResult in_reach(const UiDriver& ui, const std::string& address) {
    const Item* item = ui.find(address);
    if (item == nullptr) return ::testing::AssertionFailure() << "no single item \"" << address << "\":\n" << ui.dump();
    const ImVec2 min(std::max(item->min.x, item->clip_min.x), std::max(item->min.y, item->clip_min.y));
    const ImVec2 max(std::min(item->max.x, item->clip_max.x), std::min(item->max.y, item->clip_max.y));
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (min.x >= max.x || min.y >= max.y)
        return ::testing::AssertionFailure() << '"' << address << "\" shows nothing of itself:\n" << ui.dump();
    if (min.x < 0 || min.y < 0 || max.x > display.x || max.y > display.y)
        return ::testing::AssertionFailure() << '"' << address << "\" shows at (" << min.x << ',' << min.y << ")-("
                                             << max.x << ',' << max.y << "), outside the " << display.x << " x "
                                             << display.y << " window";
    return ::testing::AssertionSuccess();
}

float width(const Item& item) { return item.max.x - item.min.x; }

float shown_height(const Item& item) {
    return std::min(item.max.y, item.clip_max.y) - std::max(item.min.y, item.clip_min.y);
}

const std::vector<std::string> tag_names = {"Harbour", "Lighthouse keeper", "Storm"};

class Reach : public testing_support::AppFixture, public ::testing::WithParamInterface<ImVec2> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        std::string ids;
        for (std::size_t i = 0; i < tag_names.size(); ++i) {
            const std::string id = "t" + std::to_string(i);
            write_project_file("tags/" + id + ".json", R"({"id": ")" + id + R"(", "name": ")" + tag_names[i] +
                                                           R"(", "description": "", "color": [200, 40, 40, 255]})");
            ids += (i == 0 ? "\"" : ", \"") + id + "\"";
        }
        std::string lines;
        for (int i = 0; i < 60; ++i) lines += (i == 0 ? "" : "\\n") + std::string("line ") + std::to_string(i);
        write_project_file("documents/d1.json", R"({"title": "Intro", "id": "d1", "tags": [)" + ids + "]}");
        write_project_file("notes/n1.json", R"({"name": "Long", "content": ")" + lines + R"(", "tags": [)" + ids + "]}");
        start_app(0);
        ImGui::GetIO().DisplaySize = GetParam();
        ui().frame(2);
    }
    void open_document() {
        app().content_editor = content_editor_from_section(*load_content_section("d1"));
        ui().frame(3);
    }
    void open_note() {
        ASSERT_TRUE(ui().click("file_browser/notes/Long"));
        ui().frame(2);
    }
    std::vector<std::string>& document_tags() { return app().content_editor.section.tags; }
    // Turns the wheel over the assistant panel's scroll bars, down or up, then
    // sideways, until the item lies inside what the panel shows or the panel
    // is at its end.
    void reveal_in_assistant(const std::string& address, const std::string& window = "central") {
        const std::string area_address = window + "/ai_assistant/assistant_scroll";
        for (int step = 0; step < 400; ++step) {
            const Item* area = ui().find(area_address);
            const Item* item = ui().find(address);
            ASSERT_TRUE(area && item) << address << "\n" << ui().dump();
            // What the area shows: its rectangle less the scroll bars it draws.
            const float bar = ImGui::GetStyle().ScrollbarSize;
            const ImVec2 shown_max(area->max.x - (area->scroll_max.y > 0.0f ? bar : 0.0f),
                                   area->max.y - (area->scroll_max.x > 0.0f ? bar : 0.0f));
            float wheel = 0.0f, wheel_h = 0.0f;
            if (item->max.y > shown_max.y && area->scroll.y < area->scroll_max.y) {
                wheel = -0.5f;
            } else if (item->min.y < area->min.y && area->scroll.y > 0.0f) {
                wheel = 0.5f;
            } else if (item->min.x < item->clip_min.x && item->max.x < shown_max.x && area->scroll.x > 0.0f) {
                wheel_h = 0.1f;
            } else if (item->max.x > shown_max.x && item->min.x > item->clip_min.x &&
                       area->scroll.x < area->scroll_max.x) {
                wheel_h = -0.1f;
            }
            if (wheel == 0.0f && wheel_h == 0.0f) return;
            // Over one of its scroll bars, where no pane inside takes the wheel.
            ImGui::GetIO().MousePos = area->scroll_max.y > 0.0f
                                          ? ImVec2(area->max.x - bar / 2.0f, (area->min.y + area->max.y) / 2.0f)
                                          : ImVec2((area->min.x + area->max.x) / 2.0f, area->max.y - bar / 2.0f);
            ui().frame();
            ImGui::GetIO().MouseWheel = wheel;
            ImGui::GetIO().MouseWheelH = wheel_h;
            ui().frame(2);
        }
    }
};

std::string size_name(const ::testing::TestParamInfo<ImVec2>& info) {
    return std::to_string(static_cast<int>(info.param.x)) + "x" + std::to_string(static_cast<int>(info.param.y));
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, Reach,
                         ::testing::Values(ImVec2(800.0f, 600.0f), ImVec2(640.0f, 480.0f), ImVec2(1600.0f, 1000.0f)),
                         size_name);

TEST_P(Reach, EveryDocumentControlAndTagChipShows) {
    open_document();
    std::vector<std::string> controls = {"central/Save",           "central/Create Copy", "central/Delete",
                                         "central/Revert changes", "central/Preview",     "central/Pop out editor",
                                         "central/top_grid/new_tag", "central/top_grid/Add"};
    for (const std::string& name : tag_names) controls.push_back("central/top_grid/" + name + "/" ICON_CHIP_REMOVE);
    for (const std::string& control : controls) EXPECT_TRUE(in_reach(ui(), control));

    // The last chip's remove button works where it was wrapped to.
    ASSERT_TRUE(ui().click("central/top_grid/Storm/" ICON_CHIP_REMOVE));
    EXPECT_EQ(document_tags(), (std::vector<std::string>{"t0", "t1"}));
    ASSERT_TRUE(ui().click("central/Preview"));
    EXPECT_TRUE(app().content_editor.preview);
    EXPECT_NE(ui().find("central/preview_panel"), nullptr);
}

// Typing at the end of a long Name or Description, and End after Home, keep
// the caret and what was just typed inside the part of the box that shows,
// though the box is laid out wider than the central area lets it show.
TEST_P(Reach, TheDocumentsNameAndDescriptionKeepTheirCaretInView) {
    open_document();
    const std::string typed = "A writer types a description -- 0123456789 THE-END";
    for (const std::string box : {"central/top_grid/Description", "central/top_grid/Name"}) {
        SCOPED_TRACE(box);
        ASSERT_TRUE(ui().click(box));
        ui().press_key(testing_support::keys::end);
        if (const Item* item = ui().find(box);
            item != nullptr && std::min(item->max.x, item->clip_max.x) - std::max(item->min.x, item->clip_min.x) <
                                   ImGui::CalcTextSize("THE-END").x)
            GTEST_SKIP() << "hardly any of the box shows at this size";
        // The caret, and the three characters before it, inside what shows.
        const auto caret_shows = [&](const char* when) {
            const Item* item = ui().find(box);
            ASSERT_NE(item, nullptr);
            const float shown_min = std::max(item->min.x, item->clip_min.x);
            const float shown_max = std::min(item->max.x, item->clip_max.x);
            const float three = ImGui::CalcTextSize("END").x;
            EXPECT_GT(item->caret_max.x, item->caret_min.x) << when << ": the box has no caret";
            EXPECT_GE(item->caret_min.x - three, shown_min) << when;
            EXPECT_LE(item->caret_max.x, shown_max) << when << ": the box shows up to " << shown_max;
        };
        for (std::size_t at = 0; at < typed.size(); at += 10) {
            ui().type(typed.substr(at, 10));
            caret_shows("typing");
        }
        ui().press_key(testing_support::keys::home);
        ui().press_key(testing_support::keys::end);
        caret_shows("End after Home");
    }
    EXPECT_TRUE(app().content_editor.section.title.ends_with(typed));
    EXPECT_EQ(app().content_editor.section.description, typed);
}

TEST_P(Reach, ThePopOutWindowOpensInsideTheMainWindow) {
    open_document();
    ASSERT_TRUE(ui().click("central/Pop out editor"));
    ui().frame(2);
    const ImGuiWindow* window = ImGui::FindWindowByName("Editor");
    ASSERT_NE(window, nullptr);
    const ImVec2 display = GetParam();
    EXPECT_GE(window->Pos.x, 0.0f);
    EXPECT_GE(window->Pos.y, 0.0f);
    EXPECT_LE(window->Pos.x + window->Size.x, display.x) << "the resize corner is in the window";
    EXPECT_LE(window->Pos.y + window->Size.y, display.y);
    if (display.x >= 1060.0f && display.y >= 860.0f) {
        EXPECT_EQ(window->Size.x, 1000.0f) << "a large main window gives it its full size";
        EXPECT_EQ(window->Size.y, 800.0f);
    }
    EXPECT_TRUE(in_reach(ui(), "Editor/Save"));
    ASSERT_TRUE(ui().close_window("Editor"));
    EXPECT_FALSE(app().content_editor.open);
}

// Long names in every kind of explorer row: each toggle and "+" stays whole
// inside the panel, a name that does not fit is cut with "…" and shows whole
// under the pointer.
TEST_P(Reach, EveryExplorerRowKeepsItsToggleAndPlusInsideThePanel) {
    const std::string title = "The Keeper's Last Night on the Rock";
    const std::string long_name = "A name far too long for the explorer at its first width";
    write_project_file("documents/long.json", R"({"title": ")" + title + R"(", "id": "long"})");
    write_project_file("documents/long-child.json",
                       R"({"title": ")" + long_name + R"(", "id": "long-child", "parent": "long"})");
    write_project_file("templates/tl.json",
                       R"({"name": ")" + long_name + R"(", "id": "tl", "description": null, "fields": []})");
    for (const char* id : {"o1", "o2"}) {
        write_project_file(std::string("objects/") + id + ".json",
                           R"({"id": ")" + std::string(id) + R"(", "template_id": ")" + (id[1] == '1' ? "tl" : "gone") +
                               R"(", "name": ")" + long_name + R"(", "fields": {}, "tags": []})");
    }
    write_project_file("assets/" + long_name + "/" + long_name + ".png", "x");
    write_project_file("assets/" + long_name + ".png", "x");
    ui().frame(2);
    const Item* row = ui().find("file_browser/projects/long/" + title);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->value.ends_with("\u2026")) << row->value;
    ASSERT_TRUE(ui().click("file_browser/projects/long/+"));
    EXPECT_EQ(app().content_editor.section.parent, std::optional<std::string>("long"));
    EXPECT_EQ(app().content_editor.section.title, title + " (Child)");

    ASSERT_TRUE(ui().click("file_browser/projects/long/toggle"));
    ASSERT_TRUE(ui().click("file_browser/assets/" + long_name + "/toggle"));
    // Closed, the Tags and Notes sections leave the rest of the rows in view even at 640 x 480.
    ASSERT_TRUE(ui().click("file_browser/notes/toggle"));
    ASSERT_TRUE(ui().click("file_browser/tags/toggle"));

    const Item* panel = nullptr;
    for (const Item& item : ui().items())
        if (item.kind == ui::probe::Kind::panel && item.label == "file_browser") panel = &item;
    ASSERT_NE(panel, nullptr);
    int rows = 0;
    std::vector<std::pair<ImVec2, std::string>> cut;  // where each cut name shows, and the whole name
    for (const Item& item : ui().items()) {
        using ui::probe::Kind;
        if (item.window != "file_browser" || item.min.y >= item.clip_max.y) continue;
        if (item.kind != Kind::toggle && item.kind != Kind::button && item.kind != Kind::selectable &&
            item.kind != Kind::label)
            continue;
        SCOPED_TRACE(item.label);
        ++rows;
        EXPECT_GE(item.min.x, panel->min.x);
        EXPECT_LE(item.max.x, std::min(panel->max.x, item.clip_max.x)) << "wholly inside the panel";
        if (item.value.empty()) continue;
        EXPECT_TRUE(item.value.ends_with("\u2026")) << item.value;
        cut.emplace_back(ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2), item.label);
    }
    EXPECT_GE(rows, 20) << ui().dump();
    // The document, its child, the template, its object, the object without a
    // template, the asset folder, the file in it and the file beside it.
    EXPECT_EQ(cut.size(), 8u) << ui().dump();
    for (const auto& [at, whole] : cut) {
        ImGui::GetIO().MousePos = at;
        ui().frame(2);
        EXPECT_TRUE(ui().tooltip_shows(whole)) << whole << " under the pointer";
    }
    ui().move_mouse_away();

}

// A chain of documents twelve deep, every row open: at the explorer's first
// width each row keeps its toggle, the start of its title and its "+" wholly
// inside the panel, and the deepest "+" makes a child there.
TEST_P(Reach, ARowTwelveLevelsDownKeepsItsToggleTitleAndPlus) {
    constexpr int depth = 12;
    for (int level = 1; level <= depth; ++level) {
        const std::string id = "L" + std::to_string(level);
        const std::string parent = level == 1 ? "" : R"(, "parent": "L)" + std::to_string(level - 1) + "\"";
        write_project_file("documents/" + id + ".json",
                           R"({"title": ")" + id + R"( of the tree", "id": ")" + id + "\"" + parent + "}");
    }
    ui().frame(2);
    // An address would also name every row below: items are picked by their
    // exact scopes, each document of the chain down to the row.
    auto part_of = [&](int level, const std::string& label) -> const Item* {
        std::vector<std::string> scope = {"projects"};
        for (int up = 1; up <= level; ++up) scope.push_back("L" + std::to_string(up));
        for (const Item& item : ui().items())
            if (item.window == "file_browser" && item.scope == scope && item.label == label) return &item;
        ADD_FAILURE() << "no " << label << " at level " << level << "\n" << ui().dump();
        return nullptr;
    };
    auto click = [&](int level, const std::string& label) {
        for (const Item* item = part_of(level, label); item && item->max.y > item->clip_max.y;
             item = part_of(level, label))
            ASSERT_TRUE(ui().wheel("file_browser/explorer_scroll", 0.0f, -1.0f));
        const Item* item = part_of(level, label);
        ASSERT_NE(item, nullptr);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2((item->min.x + item->max.x) / 2.0f, (item->min.y + item->max.y) / 2.0f);
        ui().frame();
        io.MouseDown[0] = true;
        ui().frame();
        io.MouseDown[0] = false;
        ui().frame(2);
    };
    for (int level = 1; level < depth; ++level) click(level, "toggle");
    const Item* panel = nullptr;
    for (const Item& item : ui().items())
        if (item.kind == ui::probe::Kind::panel && item.label == "file_browser") panel = &item;
    ASSERT_NE(panel, nullptr);
    for (int level = 1; level <= depth; ++level) {
        const std::string title = "L" + std::to_string(level) + " of the tree";
        SCOPED_TRACE(title);
        for (const std::string& part : {std::string("toggle"), title, std::string("+")}) {
            const Item* item = part_of(level, part);
            ASSERT_NE(item, nullptr);
            EXPECT_GE(item->min.x, panel->min.x) << part;
            EXPECT_LE(item->max.x, std::min(panel->max.x, item->clip_max.x)) << part << " wholly inside the panel";
            if (part == title && !item->value.empty()) {
                const std::string shown = item->value.substr(0, item->value.rfind("\u2026"));
                EXPECT_GE(shown.size(), 3u) << "shows " << item->value;
                EXPECT_TRUE(title.starts_with(shown)) << "shows " << item->value;
            }
        }
    }
    click(depth, "+");
    EXPECT_EQ(app().content_editor.section.parent, std::optional<std::string>("L12"));
}

// Shrinking the main window fits the pop-out into it again: below the top
// panel, with its close button and its resize corner inside.
TEST_P(Reach, ThePopOutIsFittedIntoTheMainWindowWhenThatShrinks) {
    open_document();
    ASSERT_TRUE(ui().click("central/Pop out editor"));
    ui().frame(2);
    const ImVec2 display = GetParam();
    for (const ImVec2 smaller : {ImVec2(display.x * 0.8f, display.y * 0.8f), ImVec2(800.0f, 600.0f),
                                 ImVec2(640.0f, 480.0f), ImVec2(400.0f, 300.0f)}) {
        SCOPED_TRACE(std::to_string(smaller.x) + " x " + std::to_string(smaller.y));
        ImGui::GetIO().DisplaySize = smaller;
        ui().frame(2);
        const ImGuiWindow* window = ImGui::FindWindowByName("Editor");
        ASSERT_NE(window, nullptr);
        EXPECT_GE(window->Pos.x, 0.0f);
        EXPECT_GE(window->Pos.y, 0.0f);
        EXPECT_LE(window->Pos.x + window->Size.x, smaller.x) << "the resize corner is in the window";
        EXPECT_LE(window->Pos.y + window->Size.y, smaller.y);
        const Item* top = ui().find("top");
        ASSERT_NE(top, nullptr);
        EXPECT_GE(window->Pos.y, top->max.y) << "the top panel and its Settings button stay free";
        EXPECT_TRUE(in_reach(ui(), "Editor/Save"));
    }
    // Growing again leaves it as it is: nothing needs fitting.
    const ImVec2 before = ImGui::FindWindowByName("Editor")->Size;
    ImGui::GetIO().DisplaySize = display;
    ui().frame(2);
    EXPECT_EQ(ImGui::FindWindowByName("Editor")->Size.x, before.x);
    ASSERT_TRUE(ui().close_window("Editor"));
    EXPECT_FALSE(app().content_editor.open);
}

TEST_P(Reach, ALongNoteScrollsToItsLastLineAndItsChipsShow) {
    open_note();
    for (const std::string& name : tag_names) EXPECT_TRUE(in_reach(ui(), "templates/" + name + "/" ICON_CHIP_REMOVE));
    const Item* area = ui().find("templates/note_editor");
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->scroll_max.y, 0.0f) << "sixty lines are taller than the panel";
    for (int i = 0; i < 20; ++i) ui().wheel("templates/note_content/text", 0.0f, -5.0f);
    area = ui().find("templates/note_editor");
    EXPECT_EQ(area->scroll.y, area->scroll_max.y);
    const Item* content = ui().find("templates/note_content/text");
    ASSERT_NE(content, nullptr);
    EXPECT_LE(content->max.y, content->clip_max.y) << "the last line shows";
}

// At 640 x 480 the central area is 90 points wide: the assistant has room in
// the pop-out window only.
class ReachAssistant : public Reach {};

INSTANTIATE_TEST_SUITE_P(WindowSizes, ReachAssistant,
                         ::testing::Values(ImVec2(800.0f, 600.0f), ImVec2(1600.0f, 1000.0f)), size_name);

TEST_P(ReachAssistant, ShowsBothPanesAndEveryButtonWhileGenerating) {
    open_document();
    app().content_editor.assistant = new_assistant_state("Once.");
    app().content_editor.assistant->state.lock()->state = GenerationState::Generating;
    *app().content_editor.assistant->output.lock() = "Generated text";
    ui().frame(3);
    // A panel too low for everything scrolls down to each of them.
    for (const char* control : {"Cancel", "Stop", "Insert", "Clear"}) {
        const std::string address = std::string("llm_output_and_reasoning/") + control;
        reveal_in_assistant(address);
        EXPECT_TRUE(in_reach(ui(), address));
    }
    const float five_lines = ImGui::GetTextLineHeight() * 5.0f;
    for (const char* pane : {"llm_output", "reasoning_output/reasoning_output"}) {
        SCOPED_TRACE(pane);
        const std::string address = std::string("llm_output_and_reasoning/") + pane;
        reveal_in_assistant(address);
        EXPECT_TRUE(in_reach(ui(), address));
        const Item* shown = ui().find(address);
        ASSERT_NE(shown, nullptr);
        EXPECT_GE(shown_height(*shown), five_lines) << ui().dump();
    }
    ASSERT_TRUE(ui().click("llm_output_and_reasoning/Clear"));
    EXPECT_EQ(*app().content_editor.assistant->output.lock(), "");
}

// The item shows whole, top to bottom, inside the display, and sideways as far
// as it fits: whole when it is no wider than the part of its panel that shows,
// else across all of that part.
::testing::AssertionResult in_view(const UiDriver& ui, const std::string& address) {
    const Item* item = ui.find(address);
    if (item == nullptr) return ::testing::AssertionFailure() << "no single item \"" << address << "\":\n" << ui.dump();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 clip_min(std::max(item->clip_min.x, 0.0f), std::max(item->clip_min.y, 0.0f));
    const ImVec2 clip_max(std::min(item->clip_max.x, display.x), std::min(item->clip_max.y, display.y));
    const float slack = 0.5f;
    const float shown_x = std::min(item->max.x, clip_max.x) - std::max(item->min.x, clip_min.x);
    const bool whole_height = item->min.y + slack >= clip_min.y && item->max.y - slack <= clip_max.y;
    if (!whole_height || shown_x + slack < std::min(width(*item), clip_max.x - clip_min.x))
        return ::testing::AssertionFailure() << '"' << address << "\" at (" << item->min.x << ',' << item->min.y
                                             << ")-(" << item->max.x << ',' << item->max.y << ") is cut by ("
                                             << clip_min.x << ',' << clip_min.y << ")-(" << clip_max.x << ','
                                             << clip_max.y << ')';
    return ::testing::AssertionSuccess();
}

// Presses the inner (left) edge of a right-hand panel and drags it `dx` across.
void drag_left_edge(UiDriver& ui, const Item& panel, float dx) {
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 at(panel.min.x + 2.0f, (panel.min.y + panel.max.y) / 2.0f);
    io.MousePos = at;
    ui.frame();
    io.MouseDown[0] = true;
    ui.frame();
    for (int i = 1; i <= 5; ++i) {
        io.MousePos = ImVec2(at.x + dx * static_cast<float>(i) / 5.0f, at.y);
        ui.frame();
    }
    io.MouseDown[0] = false;
    ui.frame(2);
    ui.move_mouse_away();
    ui.frame();
}

// The assistant opened from the text's menu beside the document, in the
// central area and in the pop-out, with and without the preview: the text
// keeps a third of the editor area however the edges are dragged, each panel
// keeps a usable width, and every control of the assistant can be brought
// into view by the assistant's own scroll bars.
TEST_P(ReachAssistant, TheTextKeepsAThirdAndEveryAssistantControlComesIntoView) {
    struct Case {
        const char* name;
        bool pop_out;
        bool preview;
    };
    for (const Case c : {Case{"central", false, false}, Case{"central with preview", false, true},
                         Case{"pop-out", true, false}, Case{"pop-out with preview", true, true}}) {
        SCOPED_TRACE(c.name);
        start_app(0);
        ImGui::GetIO().DisplaySize = GetParam();
        ui().frame(2);
        open_document();
        app().content_editor.pop_out = c.pop_out;
        app().content_editor.preview = c.preview;
        app().settings.global_settings.ai_enabled = true;
        ui().frame(2);
        ASSERT_TRUE(ui().right_click("MainEditor_editor"));
        ASSERT_TRUE(ui().click("AI Actions"));
        ASSERT_TRUE(ui().click("AI Assistant"));
        ui().frame(2);
        const std::string window = c.pop_out ? "Editor" : "central";

        // What each of the editor area's columns takes, the area being all of them.
        struct Widths {
            float area, text, assistant, preview;
        };
        auto widths = [&] {
            const Item* text = ui().find(window + "/editor_scroll");
            const Item* assistant = ui().find(window + "/ai_assistant");
            const Item* preview = ui().find(window + "/preview_panel");
            EXPECT_TRUE(text && assistant && (preview != nullptr) == c.preview) << ui().dump();
            if (!text || !assistant) return Widths{};
            return Widths{assistant->max.x - text->min.x, width(*text), width(*assistant),
                          preview ? width(*preview) : 0.0f};
        };
        auto check_shares = [&](const Widths& w) {
            EXPECT_GE(w.text, w.area / 3.0f - 1.0f) << "the text keeps a third of " << w.area;
            EXPECT_GE(w.assistant, w.area / 4.0f - 1.0f) << "of " << w.area;
            if (c.preview) {
                EXPECT_GE(w.preview, w.area / 4.0f - 1.0f) << "of " << w.area;
            }
        };
        const Widths opened = widths();
        EXPECT_LE(opened.assistant, opened.area / 2.0f + 0.5f) << "opens at half the area at most";
        check_shares(opened);

        const std::string panel = window + "/ai_assistant/";
        // The row of controls wraps within what shows: down is the only way to them.
        for (const char* control : {"Generate " ICON_GENERATE, "Insert", "Clear"}) {
            reveal_in_assistant(panel + control, window);
            EXPECT_TRUE(in_view(ui(), panel + control));
            EXPECT_EQ(ui().find(panel + "assistant_scroll")->scroll.x, 0.0f) << control;
        }
        for (const char* control : {"max_tokens", "temperature", "reasoning_effort", "model"}) {
            reveal_in_assistant(panel + control, window);
            EXPECT_TRUE(in_view(ui(), panel + control));
        }
        // Wide enough to show a value: "Medium" and the combo's arrow.
        const float setting_width = ui::text_width("Medium") + ImGui::GetFrameHeight() * 2.0f;
        for (const char* setting : {"max_tokens", "temperature", "reasoning_effort", "model"})
            EXPECT_GE(width(*ui().find(panel + setting)), setting_width) << setting;
        // As wide as the panel's content: they come into view from their left edge.
        const float five_lines = ImGui::GetTextLineHeight() * 5.0f;
        for (const char* box : {"Settings", "continue_instruction", "continue_context",
                                "llm_output_and_reasoning/llm_output", "reasoning_output/reasoning_output"}) {
            const std::string address = panel + box;
            reveal_in_assistant(address, window);
            ASSERT_TRUE(in_reach(ui(), address));
            const Item* shown = ui().find(address);
            EXPECT_LE(shown->max.y, shown->clip_max.y + 0.5f) << box << " shows down to its bottom";
            if (std::string_view(box).ends_with("output")) {
                EXPECT_GE(shown_height(*shown), five_lines) << box;
            }
        }
        app().content_editor.assistant->state.lock()->state = GenerationState::Generating;
        ui().frame();
        for (const char* control : {"Cancel", "Stop"}) {
            reveal_in_assistant(panel + control, window);
            EXPECT_TRUE(in_view(ui(), panel + control));
        }
        app().content_editor.assistant->state.lock()->state = GenerationState::Idle;
        ui().frame();

        // Dragged as far as it goes each way, the assistant stays resizable and
        // never takes the text's third or the preview's share.
        drag_left_edge(ui(), *ui().find(window + "/ai_assistant"), -2.0f * opened.area);
        const Widths widest = widths();
        EXPECT_GT(widest.assistant, opened.assistant + 1.0f) << "the edge can be dragged";
        check_shares(widest);
        if (c.preview) {
            drag_left_edge(ui(), *ui().find(window + "/preview_panel"), -2.0f * opened.area);
            check_shares(widths());
        }
        drag_left_edge(ui(), *ui().find(window + "/ai_assistant"), 2.0f * opened.area);
        check_shares(widths());
    }
}

TEST_P(Reach, AFoldedPopOutStillSavesAndAnswersTheAssistant) {
    open_document();
    app().content_editor.pop_out = true;
    app().content_editor.assistant = new_assistant_state("");
    ui().frame(2);
    ASSERT_TRUE(ui().fold_window("Editor"));
    ASSERT_TRUE(ImGui::FindWindowByName("Editor")->Collapsed);
    EXPECT_EQ(ui().find("Editor/Save"), nullptr) << "nothing of the body is drawn";

    app().content_editor.section.content = "Typed before folding.";
    app().content_editor.section.saved = false;
    ui().ctrl_s();
    EXPECT_TRUE(app().content_editor.section.saved);
    EXPECT_NE(read_project_file("documents/d1.json").find("Typed before folding."), std::string::npos);

    *app().content_editor.assistant->output.lock() = " More.";
    app().content_editor.assistant->state.lock()->state = GenerationState::InsertRequested;
    ui().frame();
    EXPECT_EQ(app().content_editor.section.content, "Typed before folding. More.");
    EXPECT_FALSE(app().content_editor.section.saved);
}

}  // namespace
}  // namespace velmora
