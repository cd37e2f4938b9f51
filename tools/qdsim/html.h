// A storyboard: one self-contained HTML page with each script line, the
// transcript it caused and a picture of every frame it drew.
#pragma once
#include <string>
#include <vector>

namespace picture {

// Transcript lines (each ending in a newline), or a picture (an <svg>
// element), in the order they came.
struct Piece {
    bool picture;
    std::string content;
};

// A script line as read ('#' first for a comment) and what it caused.
struct Step {
    std::string line;
    std::vector<Piece> pieces;
};

// The page, titled `title`; `about` says what the pictures stand in for and
// `ending` (when not empty) why the script stopped.
std::string storyboard(const std::string &title, const std::string &about, const std::vector<Step> &steps,
                       const std::string &ending);

} // namespace picture
