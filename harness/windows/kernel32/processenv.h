// The process's environment (processenv.cpp), shared with msvcrt's copy.
#pragma once
#include <map>
#include <string>

namespace pe {

// Names ignore letter case, as on Windows, and sort as its block does.
struct EnvironmentOrder {
    bool operator()(const std::string &a, const std::string &b) const;
};
typedef std::map<std::string, std::string, EnvironmentOrder> Environment; // UTF-8 names and values

// The process's environment block, made at first use: a player's variables
// with the user's folders inside the game's directory (those folders are
// made then, as Windows has them).
Environment &environment();

} // namespace pe
