// Windows paths onto the game's directory on the host (paths.cpp).
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "windows/notices.h"

namespace pe {

// FILE: a file the caller may change; LOOK: one it only reads or looks at,
// which a layer beneath (set_game_layer) answers where it is, uncopied;
// PATTERN: wildcards allowed in the last component.
enum class PathUse { FILE, LOOK, PATTERN };
// The host path of a Windows path (UTF-8).  False with the last error set,
// and a PATH_REFUSED notice for a path outside the game's directory.
// `why_outside` replaces the notice's detail for a path outside.
bool map_path(const Caller &caller, const std::string &windows_path, std::string *host, PathUse use = PathUse::FILE,
              const char *why_outside = nullptr);
// The entries of a folder map_path gave (".", ".." among them), each with
// the host path it is read from: with a layer beneath (set_game_layer),
// the entries of the layer the run has not brought up are listed there, so
// that listing copies nothing.
struct FolderEntry {
    std::string name, host;
};
std::vector<FolderEntry> folder_entries(const std::string &host_dir);
// Whether the path names a folder that holds the game's directory ("C:\",
// "C:\Games" for "C:\Games\Game"): such folders are there, and asking
// whether they are is no access outside the game's directory (std::filesystem
// asks it of every folder above one it makes).
bool above_game_directory(const std::string &windows_path);
// Creates the game's directory itself when a write needs it.
void make_game_directory();
// The executable's directory, without a trailing backslash: the current directory.
std::string current_directory();
// GetFullPathName's answer: the path made absolute and normalised.
std::string full_path(const std::string &windows_path);
// The last error for an errno of a host call.
uint32_t error_of_errno(int e);

} // namespace pe
