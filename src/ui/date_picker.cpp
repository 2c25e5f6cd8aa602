/*
 * Draws a date as a button that opens a calendar popup, keeping the month on show in the current
 * window's state storage under an id scoped to the button, so stepping through months lasts across
 * frames while the picked date stays with the caller. A click on the button resets the shown month
 * to the date's own month. Each frame the popup then reads that month, lets the year and month
 * steppers move it, writes it back clamped, and lays out a Monday-first table of day buttons.
 * Picking a day writes the caller's date, closes the popup and makes that frame's call return
 * true.
 */
#include "ui/date_picker.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>

#include "ui/probe.hpp"
#include "ui/widgets.hpp"

namespace velmora::ui {

namespace {

using namespace std::chrono;

// Months count as year * 12 + month - 1, so 12 is January of year 1; clamping to this range keeps
// year 0 and years past 9999 off the calendar.
constexpr int first_month = 1 * 12;           // January of year 1
constexpr int final_month = 9999 * 12 + 11;   // December 9999: "%Y" stays four digits

constexpr std::array<const char*, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> weekday_names = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

// The month on show, counted in months since year 0.
int month_index(const Date& d) {
    // A date whose year or month is not valid falls back to today's month. Example: March 2024
    // gives 2024 * 12 + 3 - 1 = 24290.
    const Date base = (d.year().ok() && d.month().ok()) ? d : today_local();
    return static_cast<int>(base.year()) * 12 + static_cast<int>(static_cast<unsigned>(base.month())) - 1;
}

// "<" text ">", the text in a fixed-width slot so the buttons stay put while stepping.
bool stepper(const char* id, const std::string& text, int& index, int step) {
    Scope scope(id);
    bool moved = false;
    if (button("<")) {
        index -= step;
        moved = true;
    }
    ImGui::SameLine();
    const float slot_start = ImGui::GetCursorPosX();
    // The slot is as wide as "September", the longest month name, so ">" lands in the same place
    // whatever the label shows.
    const float slot_width = ImGui::CalcTextSize("September").x;
    ImGui::AlignTextToFramePadding();
    label(text);
    ImGui::SameLine(slot_start + slot_width + ImGui::GetStyle().ItemSpacing.x);
    if (button(">")) {
        index += step;
        moved = true;
    }
    return moved;
}

}  // namespace

bool date_picker_button(const char* id, Date& date) {
    Scope scope(id);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID view_id = ImGui::GetID("view");
    bool changed = false;

    const std::string text = format_date(date);
    const bool clicked = ImGui::Button(text.c_str());
    probe::record(probe::Kind::date_button, text);
    if (clicked) {
        storage->SetInt(view_id, month_index(date));
        ImGui::OpenPopup("calendar");
    }
    if (!ImGui::BeginPopup("calendar")) return false;

    // The stored month is clamped on read as well, since GetInt falls back to the date's own month
    // when nothing is stored, and that month may lie outside the range.
    int index = std::clamp(storage->GetInt(view_id, month_index(date)), first_month, final_month);
    // Example: index 24290 gives year 24290 / 12 = 2024 and month 24290 % 12 + 1 = 3.
    const year shown_year{index / 12};
    const month shown_month{static_cast<unsigned>(index % 12 + 1)};

    // The steppers move a copy, so this frame's table still shows the month read above; a stepped
    // month appears in the next frame.
    int next = index;
    stepper("year", std::to_string(static_cast<int>(shown_year)), next, 12);
    stepper("month", month_names[index % 12], next, 1);
    storage->SetInt(view_id, std::clamp(next, first_month, final_month));

    if (ImGui::BeginTable("days", 7, ImGuiTableFlags_SizingFixedSame)) {
        for (const char* name : weekday_names) {
            ImGui::TableNextColumn();
            weak_label(name);
        }
        const year_month_day first = shown_year / shown_month / day{1};
        // c_encoding counts Sunday as 0; adding 6 modulo 7 makes Monday 0 and Sunday 6, so a month
        // starting on a Sunday leaves six empty cells.
        const unsigned offset = (weekday{sys_days{first}}.c_encoding() + 6) % 7;  // Monday first
        const unsigned last = static_cast<unsigned>((shown_year / shown_month / std::chrono::last).day());
        ImGui::TableNextRow();
        for (unsigned i = 0; i < offset; ++i) ImGui::TableNextColumn();
        const float cell = ImGui::GetFrameHeight() * 1.4f;
        for (unsigned d = 1; d <= last; ++d) {
            ImGui::TableNextColumn();
            const Date candidate = shown_year / shown_month / day{d};
            // Only the caller's current date gets the active button colour, pushed and popped
            // around just that one button.
            const bool selected = candidate == date;
            if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (button(std::to_string(d), ImVec2(cell, 0.0f))) {
                date = candidate;
                changed = true;
                ImGui::CloseCurrentPopup();
            }
            if (selected) ImGui::PopStyleColor();
        }
        ImGui::EndTable();
    }
    ImGui::EndPopup();
    return changed;
}

}  // namespace velmora::ui
