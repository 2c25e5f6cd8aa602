/*
 * Checks ui::image and the three other places a picture file is drawn: the asset preview, the
 * picture field and a Markdown picture. The Image fixture writes files under the project's assets
 * folder, counts texture uploads with FakeUploads and runs frames with a UiDriver. Decoding runs
 * on a worker: a frame asks for a picture and a later frame draws it once it is decoded, which is
 * why most checks run two or more frames. HeldDecodes wraps the picture loader to keep the worker
 * inside a decode, OpenCount hooks file opens, and Budget sets the byte budget that decides which
 * decoded pictures stay cached.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editors/asset_editor/asset.hpp"
#include "editors/asset_editor/asset_view.hpp"
#include "editors/object_editor/object_view.hpp"
#include "support/hostile_files.hpp"
#include "support/pictures.hpp"
#include "support/project_fixture.hpp"
#include "support/ui_driver.hpp"
#include "ui/image.hpp"
#include "ui/image_loaders.hpp"
#include "ui/markdown.hpp"

namespace velmora::testing_support {
namespace {

namespace fs = std::filesystem;
using ui::probe::Item;
using ui::probe::Kind;

// The kept crash inputs are read from its crashes/pictures folder.
const fs::path FUZZ_DIR = VELMORA_FUZZ_DIR;

class Image : public ProjectFixture {
protected:
    static fs::path picture_path(const std::string& name) { return project_path("assets") / name; }
    static fs::path write_picture(const std::string& name, const std::string& bytes) {
        write_file(picture_path(name), bytes);
        return picture_path(name);
    }
    // Something in the place of a picture: the picture, or the text that stands for it.
    bool image_item() const {
        return std::ranges::any_of(ui.items(), [](const Item& i) { return i.kind == Kind::image; });
    }
    // True only for a real picture, since the refusal text also counts as an image item.
    bool picture_drawn() const { return image_item() && !ui.shows("cannot show this file"); }

    FakeUploads uploads;
    UiDriver ui;
};

// Counts the program's opens of one path while it lives.
struct OpenCount {
    int count = 0;
    explicit OpenCount(const fs::path& path) {
        // Both paths are made absolute, so relative and absolute opens of the same file both
        // count; the target is resolved only once, at construction.
        set_open_hook([this, target = fs::absolute(path)](const char* opened) {
            if (fs::absolute(opened) == target) ++count;
        });
    }
    // Clears the hook, so nothing counts into this object once it has gone.
    ~OpenCount() { set_open_hook(nullptr); }
    // Copying is removed because the hook captures this.
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;
};

// A picture's pixel size, the width limit it is drawn under, and the size it must come out at.
struct FitCase {
    int width, height;
    float max_width;
    ImVec2 drawn;
};

TEST_F(Image, DrawsAtMostTheMaximumWidthWithItsProportions) {
    // In the last case the scale is 256 / 900, so 900 x 300 is drawn as 256 x about 85.3.
    const FitCase cases[] = {
        {1024, 256, 512.0f, {512.0f, 128.0f}},  // scaled down
        {300, 500, 512.0f, {300.0f, 500.0f}},   // never enlarged
        {512, 100, 512.0f, {512.0f, 100.0f}},   // exactly the limit
        {900, 300, 256.0f, {256.0f, 256.0f * 300.0f / 900.0f}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at most " << c.max_width);
        // Each case overwrites the same file with a picture of its own size.
        const fs::path path = write_picture("pic.png", png_bytes(c.width, c.height));
        ImVec2 drawn;
        ui.set_draw([&] { in_window("Host", [&] { drawn = ui::image("pic", path, c.max_width); }); });
        ui.frame(2);  // asked for, then drawn once decoded
        EXPECT_FLOAT_EQ(drawn.x, c.drawn.x);
        EXPECT_FLOAT_EQ(drawn.y, c.drawn.y);
        // The item is found by its key, "pic", inside Host.
        const auto* item = ui.find("Host/pic");
        ASSERT_NE(item, nullptr) << ui.dump();
        EXPECT_EQ(item->kind, Kind::image);
        EXPECT_FLOAT_EQ(item->max.x - item->min.x, c.drawn.x);
        EXPECT_FLOAT_EQ(item->max.y - item->min.y, c.drawn.y);
    }
}

// Files that are read but refused: what the program shows for any file it cannot decode.
struct RefusedCase {
    // what labels the case in traces; make writes that kind of file at the path it is given.
    const char* what;
    std::function<void(const fs::path&)> make;
};

void write_bytes(const fs::path& path, const std::string& bytes) { write_file(path, bytes); }

std::vector<RefusedCase> refused_cases() {
    const std::string png = png_bytes(40, 20);
    // The returned maker captures the bytes by copy, so it still works after refused_cases
    // returns.
    auto bytes = [](std::string b) { return [b](const fs::path& p) { write_bytes(p, b); }; };
    auto kept = [](const char* name) {
        return [name](const fs::path& p) { write_bytes(p, read_file(FUZZ_DIR / "crashes/pictures" / name)); };
    };
    // A PNG header claiming 16384 x 8192: a few dozen bytes, 512 MiB of pixels.
    std::string huge = png_bytes(1, 1);
    const std::string claim("\x00\x00\x40\x00\x00\x00\x20\x00", 8);
    // PNG puts the IHDR width and height at byte 16, after the 8-byte signature, the chunk length
    // and the chunk type.
    huge.replace(16, 8, claim);
    return {
        {"no bytes", bytes("")},
        {"text", bytes("not a picture at all")},
        {"half a PNG", bytes(png.substr(0, png.size() / 2))},
        {"a Radiance HDR file", kept("radiance-never-returns.png")},
        {"a 16-bit PPM", kept("ppm16-reads-past-buffer.png")},
        {"a header claiming too many pixels", bytes(huge)},
        {"a sparse file above 64 MiB", [](const fs::path& p) {
             write_bytes(p, png_bytes(4, 4));
             // Extends the file to 67108865 bytes without writing data, so its start is still a
             // valid 4 x 4 PNG and only the size can refuse it.
             ASSERT_EQ(::truncate(p.c_str(), 64 * 1024 * 1024 + 1), 0);
         }},
    };
}

TEST_F(Image, FilesThatAreRefusedShowAShortText) {
    for (const RefusedCase& c : refused_cases()) {
        SCOPED_TRACE(c.what);
        const fs::path path = picture_path("refused.png");
        c.make(path);
        HangGuard guard(std::string("drawing ") + c.what);
        ui.set_draw([&] { in_window("Host", [&] { ui::image("refused", path, 512.0f); }); });
        ui.frame(2);
        EXPECT_TRUE(ui.shows("cannot show this file")) << ui.dump();
    }
    // No refused file may reach the uploader.
    EXPECT_EQ(uploads.count, 0);
}

TEST_F(Image, FilesThatCannotBeReadDrawNothing) {
    const fs::path path = picture_path("odd.png");
    ImVec2 drawn;
    ui.set_draw([&] { in_window("Host", [&] { drawn = ui::image("odd", path, 512.0f); }); });
    for (Hostile kind : ALL_HOSTILE) {
        SCOPED_TRACE(hostile_name(kind));
        HostileEntry entry(kind, path, png_bytes(4, 4));
        HangGuard guard(std::string("drawing ") + hostile_name(kind));
        // Setting -1 first means a zero afterwards proves that this frame returned zero, not an
        // earlier one.
        drawn = ImVec2(-1.0f, -1.0f);
        ui.frame(2);
        EXPECT_EQ(drawn.x, 0.0f);
        EXPECT_FALSE(image_item()) << ui.dump();
    }
    // A file that has been removed must also draw nothing.
    fs::remove(path);
    ui.frame();
    EXPECT_FALSE(image_item());
    EXPECT_EQ(uploads.count, 0);
}

TEST_F(Image, ReadsAFileAgainOnlyWhenItsIdentityChanges) {
    // Each change leaves all but one of inode, size and modification time as they were.
    struct Case {
        const char* change;
        std::function<void(const fs::path&)> make;
        bool read_again;
        std::pair<int, int> shown;
    };
    const Case cases[] = {
        {"none", [](const fs::path&) {}, false, {10, 10}},
        {"only the time (same bytes)", [](const fs::path& p) {
             fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
         }, true, {10, 10}},
        {"only the size", [](const fs::path& p) {
             const auto time = fs::last_write_time(p);
             write_file(p, png_bytes(30, 20));
             // Puts the old time back, so only the size differs: a 30 x 20 PNG is not the same
             // length as a 10 x 10 one.
             fs::last_write_time(p, time);
         }, true, {30, 20}},
        {"only the inode (same size and time)", [](const fs::path& p) {
             const std::string same_size = png_bytes(10, 10);
             const fs::path temp = p.parent_path() / "replacement";
             write_file(temp, same_size);
             fs::last_write_time(temp, fs::last_write_time(p));
             // Renaming a new file over the old one changes only the inode; the bytes, size and
             // time all match, yet the file must still be read again.
             fs::rename(temp, p);
         }, true, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        reset_project();
        const fs::path path = write_picture("a.png", png_bytes(10, 10));
        const fs::path other = write_picture("b.png", png_bytes(10, 10));
        OpenCount opens(path);
        const int uploads_before = uploads.count;
        // Only a.png's opens are counted; b.png's separate key makes the upload count two before
        // any change.
        const std::string key = std::string("a:") + c.change;  // a fresh cache entry per case
        ui.set_draw([&] {
            in_window("Host", [&] {
                ui::image(key, path, 512.0f);
                ui::image(key + "/b", other, 512.0f);
            });
        });
        ui.frame(3);
        // Three frames open the file only once, so repeated drawing does not read it again.
        EXPECT_EQ(opens.count, 1);
        EXPECT_EQ(uploads.count - uploads_before, 2);  // one for each key, once
        c.make(path);
        ui.frame(3);
        EXPECT_EQ(opens.count, c.read_again ? 2 : 1);
        EXPECT_EQ(uploads.count - uploads_before, c.read_again ? 3 : 2);
        // After a fresh read the last upload has the new picture's size; otherwise it is still 10
        // x 10.
        EXPECT_EQ(uploads.sizes.back(), c.read_again ? c.shown : std::make_pair(10, 10));
    }
}

TEST_F(Image, AnUploaderThatFailsShowsTheText) {
    // An uploader that returns the empty ImTextureID counts as a failed upload.
    ui::set_texture_uploader([](const unsigned char*, int, int) { return ImTextureID{}; });
    const fs::path path = write_picture("gl-less.png", png_bytes(10, 10));
    ui.set_draw([&] { in_window("Host", [&] { ui::image("gl-less", path, 512.0f); }); });
    ui.frame(2);
    EXPECT_TRUE(ui.shows("cannot show this file"));
}

// The three places a picture file is drawn.
struct Place {
    const char* name;
    std::function<void()> draw;  // draws assets/odd.png
    bool alt_text;               // shows the Markdown alt text where no picture can be drawn
};

// The lambdas keep references to the caller's cache, editor and field, so those must outlive every
// use of the returned list.
std::vector<Place> places(std::shared_ptr<void>& markdown_cache, AssetEditor& asset_editor, std::string& field) {
    return {
        {"asset preview", [&] { show_asset_editor(asset_editor); }, false},
        {"picture field", [&] {
             // saved is a new local on every frame, so whatever the widget writes to it is
             // discarded.
             bool saved = true;
             image_field_widget(field, saved);
         }, false},
        {"Markdown picture", [&] { ui::markdown_view(markdown_cache, "![the odd map](project/assets/odd.png)"); }, true},
    };
}

TEST_F(Image, RefusedAndUnreadableFilesShowTheSameEverywhereAtOnce) {
    std::shared_ptr<void> markdown_cache;
    AssetEditor asset_editor = new_asset_editor("odd.png");
    std::string field = "odd.png";
    const fs::path path = picture_path("odd.png");
    for (const Place& place : places(markdown_cache, asset_editor, field)) {
        // Each place keeps one draw function while every case rewrites the same file under it.
        ui.set_draw([&] { in_window("Host", place.draw); });
        for (const RefusedCase& c : refused_cases()) {
            SCOPED_TRACE(std::string(place.name) + ", " + c.what);
            c.make(path);
            HangGuard guard(std::string(place.name) + " of " + c.what);
            ui.frame(2);
            EXPECT_FALSE(picture_drawn()) << ui.dump();
            // The Markdown place shows its alt text where the other places show the refusal text.
            EXPECT_EQ(ui.shows("cannot show this file"), !place.alt_text) << ui.dump();
            EXPECT_EQ(ui.shows("the odd map"), place.alt_text);
        }
        for (Hostile kind : ALL_HOSTILE) {
            SCOPED_TRACE(std::string(place.name) + ", " + hostile_name(kind));
            HostileEntry entry(kind, path, png_bytes(4, 4));
            HangGuard guard(std::string(place.name) + " of " + hostile_name(kind));
            ui.frame(2);
            EXPECT_FALSE(image_item()) << ui.dump();
            EXPECT_EQ(ui.shows("the odd map"), place.alt_text);
        }
        // A valid 8 x 8 written after all the bad files must then be drawn at every place.
        write_file(path, png_bytes(8, 8));
        ui.frame(2);
        EXPECT_TRUE(picture_drawn()) << place.name << "\n" << ui.dump();
    }
}

// Holds every decode the worker starts until released: a picture that takes
// as long as the test wants. The state outlives the guard, as the worker may
// still be leaving the loader when the guard goes.
class HeldDecodes {
public:
    HeldDecodes() {
        // The lambda holds the state by shared pointer, so a worker still inside it keeps the
        // state alive after the guard has gone.
        ui::set_picture_loader([state = state_](const fs::path& path, std::size_t max_bytes) {
            {
                std::unique_lock lock(state->mutex);
                ++state->started;
                state->changed.notify_all();
                // started is raised and announced before blocking, so wait_until_started wakes
                // while the worker stays held until release.
                state->changed.wait(lock, [&] { return state->released; });
            }
            // Once released, the worker does the real load with the same arguments.
            return load_picture_file(path, max_bytes);
        });
    }
    ~HeldDecodes() {
        // Releases the worker before removing the loader, so a worker held inside it can finish.
        release();
        ui::set_picture_loader(nullptr);
    }
    HeldDecodes(const HeldDecodes&) = delete;
    HeldDecodes& operator=(const HeldDecodes&) = delete;

    void wait_until_started(int count) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->started >= count; });
    }
    void release() {
        {
            const std::lock_guard lock(state_->mutex);
            // released is set under the mutex, so a worker that checks it cannot miss the notify
            // that follows.
            state_->released = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST_F(Image, APictureIsDrawnOnceItsDecodeHasWokenTheLoop) {
    std::atomic<int> wakes = 0;
    ui::set_picture_wake([&] { ++wakes; });
    std::vector<std::thread::id> uploaders;  // GL is the GUI thread's alone
    ui::set_texture_uploader([&](const unsigned char*, int, int) {
        uploaders.push_back(std::this_thread::get_id());
        // Any non-null id counts as a successful upload.
        return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1));
    });
    const fs::path path = write_picture("late.png", png_bytes(30, 20));
    ImVec2 drawn;
    ui.set_draw([&] { in_window("Host", [&] { drawn = ui::image("late", path, 512.0f); }); });
    // Frames no longer wait for decodes, so the first frame can only ask for the picture.
    ui.set_wait_for_pictures(false);
    ui.frame();
    EXPECT_FALSE(image_item()) << ui.dump();  // asked for, not decoded in the frame
    EXPECT_EQ(drawn.x, 0.0f);
    // Waits for the worker to finish, after which exactly one wake has been sent.
    ui::wait_for_pictures();
    EXPECT_EQ(wakes, 1);
    ui.frame();
    EXPECT_TRUE(picture_drawn()) << ui.dump();
    EXPECT_EQ(drawn.x, 30.0f);
    EXPECT_EQ(drawn.y, 20.0f);
    ui.frame(3);
    EXPECT_EQ(wakes, 1);  // decoded once
    // Every upload ran on this thread, the one that runs the frames.
    EXPECT_EQ(uploaders, std::vector<std::thread::id>{std::this_thread::get_id()});
    ui::set_picture_wake(nullptr);
}

TEST_F(Image, APictureThatNeverFinishesDecodingLeavesTheFrameFreeEverywhere) {
    std::shared_ptr<void> markdown_cache;
    AssetEditor asset_editor = new_asset_editor("odd.png");
    std::string field = "odd.png";
    write_picture("odd.png", png_bytes(8, 8));
    for (const Place& place : places(markdown_cache, asset_editor, field)) {
        SCOPED_TRACE(place.name);
        // Clearing the uploader drops every cache entry, so each place starts with nothing decoded
        // and fresh counts only its own upload.
        ui::set_texture_uploader(nullptr);  // nothing decoded yet
        FakeUploads fresh;
        {
            HeldDecodes held;
            ui.set_wait_for_pictures(false);
            ui.set_draw([&] { in_window("Host", place.draw); });
            HangGuard guard(std::string(place.name) + " while its picture decodes");
            // Frames run while the first decode is held; the worker is expected inside it within
            // them.
            ui.frame(3);
            held.wait_until_started(1);
            ui.frame(2);  // the worker is inside the decode: the frames go on
            EXPECT_FALSE(image_item()) << ui.dump();
            EXPECT_FALSE(ui.shows("cannot show this file"));
            EXPECT_EQ(ui.shows("the odd map"), place.alt_text) << ui.dump();
        }
        ui.set_wait_for_pictures(true);
        // held has gone by now, so its destructor has released the worker, and these frames wait
        // for the decode.
        ui.frame(2);
        EXPECT_TRUE(picture_drawn()) << ui.dump();
        EXPECT_EQ(fresh.count, 1);
    }
}

TEST_F(Image, OnlyTheNewestFileIsDecodedAndAnEntryThatWentIsNotTouched) {
    const fs::path path = write_picture("a.png", png_bytes(10, 10));
    ui.set_draw([&] { in_window("Host", [&] { ui::image("a", path, 512.0f); }); });
    {
        HeldDecodes held;
        ui.set_wait_for_pictures(false);
        ui.frame();
        held.wait_until_started(1);
        // A different size makes this a different file while the first decode is still held.
        write_file(path, png_bytes(30, 20));  // another size: another file
        ui.frame(2);
        EXPECT_FALSE(image_item());
    }
    ui.set_wait_for_pictures(true);
    ui.frame(3);
    // Only the newer 30 x 20 picture is uploaded; the held decode of the old file is never
    // uploaded.
    EXPECT_EQ(uploads.sizes, (std::vector<std::pair<int, int>>{{30, 20}}));

    // The cache entry goes while its decode runs: what the worker finishes is dropped.
    const fs::path other = write_picture("b.png", png_bytes(12, 12));
    ui.set_draw([&] { in_window("Host", [&] { ui::image("b", other, 512.0f); }); });
    {
        HeldDecodes held;
        ui.set_wait_for_pictures(false);
        ui.frame();
        held.wait_until_started(1);
        // b's entry goes while its decode is held, and the empty draw stops anything from asking
        // for it again.
        ui::set_texture_uploader(nullptr);  // drops every entry
        ui.set_draw({});
    }
    // Lets the worker finish b's decode, whose result then has no entry to go into.
    ui::wait_for_pictures();
    int late_uploads = 0;
    ui::set_texture_uploader([&](const unsigned char*, int, int) {
        ++late_uploads;
        return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1));
    });
    ui.set_wait_for_pictures(true);
    ui.frame(2);
    // The finished decode of the dropped entry never reaches the new uploader.
    EXPECT_EQ(late_uploads, 0);
    ui.set_draw([&] { in_window("Host", [&] { ui::image("b", other, 512.0f); }); });
    ui.frame(2);
    EXPECT_EQ(late_uploads, 1);  // asked again, decoded again
}

// Sets the picture budget while it lives.
struct Budget {
    // The destructor puts back the default PICTURE_BUDGET_BYTES.
    explicit Budget(std::size_t bytes) { ui::set_picture_budget(bytes); }
    ~Budget() { ui::set_picture_budget(ui::PICTURE_BUDGET_BYTES); }
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;
};

TEST_F(Image, TheBudgetKeepsTheMostRecentlyDrawnPictures) {
    // 10 x 10 pixels at 4 bytes each is 400 bytes, so a budget of 1200 holds three such pictures.
    constexpr std::size_t one = 10 * 10 * 4;
    const Budget budget(3 * one);
    const std::vector<std::string> names = {"a", "b", "c", "d", "big"};
    // big is 20 x 20, which is 1600 bytes and more than the whole budget.
    for (const std::string& name : names) write_picture(name + ".png", name == "big" ? png_bytes(20, 20) : png_bytes(10, 10));
    std::vector<std::string> shown;
    ui.set_draw([&] {
        in_window("Host", [&] {
            for (const std::string& name : shown) ui::image(name, picture_path(name + ".png"), 512.0f);
        });
    });
    auto show = [&](std::vector<std::string> these, int frames = 2) {
        shown = std::move(these);
        ui.frame(frames);
    };
    auto drawn = [&](const std::string& name) { return ui.find("Host/" + name) != nullptr; };
    // a, b and c each upload once; showing a again reuses it, which leaves b drawn longest ago.
    for (const char* name : {"a", "b", "c", "a"}) show({name});
    EXPECT_EQ(uploads.count, 3);
    show({"d"});  // b was drawn longest ago
    EXPECT_EQ(uploads.count, 4);
    // A single frame drawing all three proves that none of them needed a new decode.
    show({"a", "c", "d"}, 1);
    EXPECT_TRUE(drawn("a") && drawn("c") && drawn("d")) << ui.dump();
    EXPECT_EQ(uploads.count, 4);  // all three still kept
    // b was pushed out, so one frame only asks for it.
    show({"b"}, 1);
    EXPECT_FALSE(drawn("b"));  // decoded again, once a, c and d are off screen
    ui.frame(2);
    EXPECT_TRUE(drawn("b"));
    EXPECT_EQ(uploads.count, 5);

    // A picture larger than the whole budget is refused, and nothing leaves for it.
    show({"big"});
    // big is refused and nothing is uploaded for it.
    EXPECT_TRUE(ui.shows("cannot show this file")) << ui.dump();
    EXPECT_EQ(uploads.count, 5);
    // b, c and d all draw in one frame, so nothing was pushed out to make room for big.
    show({"b", "c", "d"}, 1);
    EXPECT_TRUE(drawn("b") && drawn("c") && drawn("d")) << ui.dump();
    EXPECT_EQ(uploads.count, 5);
}

TEST_F(Image, PicturesOnScreenAreNotPushedOutForAnotherThatDoesNotFit) {
    constexpr std::size_t one = 10 * 10 * 4;
    // This budget of 800 bytes holds two 10 x 10 pictures.
    const Budget budget(2 * one);
    for (const char* name : {"a", "b", "c"}) write_picture(std::string(name) + ".png", png_bytes(10, 10));
    std::vector<std::string> shown = {"a", "b"};
    ui.set_draw([&] {
        in_window("Host", [&] {
            for (const std::string& name : shown) ui::image(name, picture_path(name + ".png"), 512.0f);
        });
    });
    ui.frame(2);
    EXPECT_EQ(uploads.count, 2);
    shown = {"a", "b", "c"};
    // c would need a or b to leave, but both are drawn in every frame, so c keeps waiting.
    ui.frame(4);
    EXPECT_EQ(uploads.count, 2);  // c waits: a and b stay on screen
    EXPECT_EQ(ui.find("Host/c"), nullptr);
    shown = {"c"};
    // With a and b off screen, one of them can leave, and c is decoded and drawn.
    ui.frame(4);
    EXPECT_NE(ui.find("Host/c"), nullptr) << ui.dump();
    EXPECT_EQ(uploads.count, 3);
}

}  // namespace
}  // namespace velmora::testing_support
