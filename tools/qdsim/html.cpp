// The storyboard page.  It is written as well-formed XML (XHTML with inline
// SVG), so that XML tools read it as surely as browsers do, and it loads
// nothing: its style is inline and its pictures are in the page.
#include "html.h"
#include "picture.h"

namespace picture {

namespace {

const char STYLE[] = "body{margin:0 24px 48px;background:#F4F2ED;color:#1F2328;font:15px/1.45 sans-serif}"
                     "h1{font-size:20px;margin:20px 0 4px}"
                     ".about{color:#4A5560;max-width:60em}"
                     ".comment{margin:22px 0 4px;max-width:60em;font-weight:bold;color:#2F4A66}"
                     "pre{margin:0;font:12px/1.4 monospace;white-space:pre-wrap}"
                     ".command{margin-top:8px;font-weight:bold}"
                     ".warning{color:#B00020;font-weight:bold}"
                     ".error{color:#B00020;font-weight:bold}"
                     "svg{display:block;margin:6px 0 14px}";

// Transcript lines, with the width warnings marked.
std::string transcript(const std::string &lines) {
    std::string out;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 8, "warning:") == 0)
            out += line.substr(0, first) + "<span class=\"warning\">" + xml_text(line.substr(first)) + "</span>\n";
        else
            out += xml_text(line) + "\n";
        start = end + 1;
    }
    return "<pre>" + out + "</pre>\n";
}

} // namespace

std::string storyboard(const std::string &title, const std::string &about, const std::vector<Step> &steps,
                       const std::string &ending) {
    std::string out = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
                      "<meta charset=\"utf-8\"/>\n<title>" +
                      xml_text(title) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n<h1>" +
                      xml_text(title) + "</h1>\n<p class=\"about\">" + xml_text(about) + "</p>\n";
    bool in_comment = false;
    for (const Step &step : steps) {
        bool comment = !step.line.empty() && step.line[0] == '#';
        if (comment) {
            // A run of comment lines reads as one paragraph of the story.
            size_t text = step.line.find_first_not_of("# ");
            out += in_comment ? " " : "<p class=\"comment\">";
            out += text == std::string::npos ? "" : xml_text(step.line.substr(text));
            in_comment = true;
            continue;
        }
        if (in_comment)
            out += "</p>\n";
        in_comment = false;
        out += "<div class=\"step\">\n<pre class=\"command\">&gt; " + xml_text(step.line) + "</pre>\n";
        for (const Piece &piece : step.pieces)
            out += piece.picture ? piece.content : transcript(piece.content);
        out += "</div>\n";
    }
    if (in_comment)
        out += "</p>\n";
    if (!ending.empty())
        out += "<p class=\"error\">" + xml_text(ending) + "</p>\n";
    return out + "</body>\n</html>\n";
}

} // namespace picture
