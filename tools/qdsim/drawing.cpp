// What qdsim makes of a frame's draw calls besides the transcript: the width
// warnings, an SVG file for each frame (--svg) and the storyboard page
// (--html), which also keeps every transcript line under its script line.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <set>
#include <vector>
#include <string>
#include <stdint.h>
#include "html.h"
#include "picture.h"
#include "drawing.h"
#include "exit_status.h"
#include "script.h"
#include "transcript.h"

namespace qdsim {

namespace {

picture::Style style;
std::string svg_dir;
std::string html_file;
bool storyboard_on;
std::vector<picture::Step> steps;

picture::Frame frame;
bool drawing;            // between begin_frame and end_frame
int frame_number;        // frames drawn so far in the whole script
int frame_taken;         // the frame last handed out by take_frame_svg
std::string frame_title; // the last frame's, naming its script line

bool write_file(const std::string &path, const std::string &content) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(content.data(), 1, content.size(), f) == content.size();
    return fclose(f) == 0 && ok;
}

std::string base_name(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void set_font_size(double pixels) { style.font_size = pixels; }

bool write_svgs_to(const std::string &dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0777) != 0) {
        fprintf(stderr, "qdsim: cannot create %s: %s\n", dir.c_str(), strerror(errno));
        return false;
    }
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "qdsim: %s is not a directory\n", dir.c_str());
        return false;
    }
    svg_dir = dir;
    return true;
}

bool write_storyboard_to(const std::string &file) {
    // Found out now, before the script runs, rather than at its end.
    if (!write_file(file, "")) {
        fprintf(stderr, "qdsim: cannot write %s: %s\n", file.c_str(), strerror(errno));
        return false;
    }
    html_file = file;
    storyboard_on = true;
    return true;
}

void story_line(const std::string &line) {
    if (storyboard_on)
        steps.push_back({line, {}});
}

void story_event(const std::string &line) {
    if (!storyboard_on || steps.empty())
        return;
    std::vector<picture::Piece> &pieces = steps.back().pieces;
    if (pieces.empty() || pieces.back().picture)
        pieces.push_back({false, ""});
    pieces.back().content += line + "\n";
}

void begin_frame(int32_t fade) {
    frame = picture::Frame();
    frame.fade = fade;
    drawing = true;
    frame_number++;
}

void frame_draw(const picture::Draw &draw) {
    if (drawing)
        frame.draws.push_back(draw);
}

void frame_game_modal() { frame.game_modal = true; }

void end_frame() {
    drawing = false;
    // A text that does not fit is usually drawn every frame: say so once.
    static std::set<std::string> reported;
    for (const std::string &problem : picture::width_problems(frame, style))
        if (reported.insert(problem).second)
            warning("%s", problem.c_str());
    char name[32];
    snprintf(name, sizeof name, "frame-%04d", frame_number);
    frame_title = base_name(script_name()) + " line " + std::to_string(script_line()) + ": " + name;
    if (!svg_dir.empty()) {
        std::string path = svg_dir + "/" + name + ".svg";
        std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + picture::svg(frame, style, "", frame_title);
        if (!write_file(path, svg))
            fail(EXIT_NOT_WRITTEN, "cannot write %s: %s", path.c_str(), strerror(errno));
    }
    if (storyboard_on && !steps.empty())
        steps.back().pieces.push_back({true, picture::svg(frame, style, std::string(name) + "-", frame_title)});
}

void write_picture(const std::string &file) {
    if (frame_number == 0 || drawing)
        fail(EXIT_BAD_SCRIPT, "picture: no frame drawn yet: draw one with `frame` first");
    if (!write_file(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + picture::svg(frame, style, "", frame_title)))
        fail(EXIT_NOT_WRITTEN, "cannot write %s: %s", file.c_str(), strerror(errno));
}

bool take_frame_svg(std::string &svg) {
    if (frame_number == frame_taken || drawing)
        return false;
    frame_taken = frame_number;
    char name[32];
    snprintf(name, sizeof name, "frame-%04d", frame_number);
    svg = picture::svg(frame, style, "", name);
    return true;
}

bool finish_storyboard(const std::string &ending) {
    if (!storyboard_on)
        return true;
    storyboard_on = false; // a failure while writing ends here, not in a second page
    char about[512];
    snprintf(about, sizeof about,
             "Each line of the script with what qdsim printed for it, and every frame as a picture: the game's "
             "%d x %d screen, its modal frame as an approximation, and the module's rectangles and texts as it "
             "passed them, the texts in DejaVu Sans at %g pixels standing in for the game's font.",
             picture::SCREEN_WIDTH, picture::SCREEN_HEIGHT, style.font_size);
    std::string page = picture::storyboard("qdsim storyboard: " + base_name(script_name()), about, steps, ending);
    if (!write_file(html_file, page)) {
        fprintf(stderr, "qdsim: cannot write %s: %s\n", html_file.c_str(), strerror(errno));
        return false;
    }
    return true;
}

} // namespace qdsim
