// How a transcript line writes a text, for the transcript and for every
// message that names a text the way the transcript shows it (the width
// warnings of the pictures).
#pragma once
#include <string>

namespace qdsim {

// The text as transcripts show it: \" and \\ for a quote and a backslash,
// \xNN for any byte but printable ASCII and for the bytes of `also` (a
// separator the surrounding line uses).
std::string escaped(const std::string &text, const char *also = "");
// The same in double quotes.
std::string quoted(const std::string &text);

} // namespace qdsim
