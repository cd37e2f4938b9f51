// Declarations of providers.cpp: provider DLLs and the traced callbacks.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "qd_options.h"

namespace qdsim {

void install_registration_shims();
// False, under --check, when Windows would not load it (see runtime_dlls.cpp).
bool load_provider(const std::string &path);
// Calls the export and prints its result; false, after a warning when the
// DLL exports it under a C++ or stdcall name, when there is no such export.
bool call_export(const std::string &dll, const std::string &name);
// An accepted registration, as the root list orders it.
struct Registered {
    std::string id, name;
    std::vector<uint32_t> field_counts; // of each page
    bool group;
    std::string dll; // who registered it
    // Each page as the module sees it, its get and set traced (null when
    // qdsim had no room to trace it), and the slider of each of its fields.
    std::vector<const QdOptionsPage *> pages;
    std::vector<const QdOptionsSlider *const *> sliders;
};
// Every registration the module accepted, in the order they came.
const std::vector<Registered> &registrations();
int refusal_count();
// GetModuleHandleA and GetProcAddress calls of provider code that answered
// null, each as the author should read it.
const std::vector<std::string> &lookups_that_failed();

} // namespace qdsim
