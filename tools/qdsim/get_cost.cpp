// What a get costs that an author cannot see: get runs in every frame that
// shows its field, so a file, ini, registry or wait call inside it is paid
// many times a second.  The imports of those functions are bound to
// counting trampolines (counted_calls.S); a frame's gets are charged with
// the calls made while they ran.
#include <string.h>
#include <map>
#include <set>
#include <string>
#include <stdint.h>
#include "loader/loader.h"
#include "get_cost.h"
#include "transcript.h"

extern "C" uint32_t qdsim_counts[20];
extern "C" void *qdsim_targets[20];
// clang-format off
#define SLOT(n) extern "C" void qdsim_counted_##n()
SLOT(0); SLOT(1); SLOT(2); SLOT(3); SLOT(4); SLOT(5); SLOT(6); SLOT(7); SLOT(8); SLOT(9);
SLOT(10); SLOT(11); SLOT(12); SLOT(13); SLOT(14); SLOT(15); SLOT(16); SLOT(17); SLOT(18); SLOT(19);
#undef SLOT
// clang-format on

namespace qdsim {

namespace {

void (*const slots[20])() = {qdsim_counted_0,  qdsim_counted_1,  qdsim_counted_2,  qdsim_counted_3,  qdsim_counted_4,
                             qdsim_counted_5,  qdsim_counted_6,  qdsim_counted_7,  qdsim_counted_8,  qdsim_counted_9,
                             qdsim_counted_10, qdsim_counted_11, qdsim_counted_12, qdsim_counted_13, qdsim_counted_14,
                             qdsim_counted_15, qdsim_counted_16, qdsim_counted_17, qdsim_counted_18, qdsim_counted_19};

// The functions counted: files, ini files, the registry and waits.
const char *const watched[] = {
    "CreateFileA",
    "CreateFileW",
    "ReadFile",
    "WriteFile",
    "GetFileAttributesA",
    "FindFirstFileA",
    "GetPrivateProfileStringA",
    "GetPrivateProfileIntA",
    "WritePrivateProfileStringA",
    "RegOpenKeyExA",
    "RegQueryValueExA",
    "WaitForSingleObject",
    "WaitForMultipleObjects",
    "Sleep",
    "fopen",
    "_wfopen",
    "fread",
    "fgets",
    "fwrite",
    "fscanf",
};
static_assert(sizeof watched / sizeof *watched <= 20, "a slot for each");

uint32_t before[20];
std::map<std::string, std::map<int, uint32_t>> frame_calls; // of each get, by slot
bool in_frame;
std::set<std::string> told;

} // namespace

void *count_import(const char *name, void *address) {
    for (size_t i = 0; address && i < sizeof watched / sizeof *watched; i++)
        if (strcmp(name, watched[i]) == 0) {
            qdsim_targets[i] = address;
            return (void *)slots[i];
        }
    return address;
}

void get_starts() { memcpy(before, qdsim_counts, sizeof before); }

void get_ended(const std::string &who) {
    if (!in_frame)
        return;
    for (int i = 0; i < 20; i++)
        if (qdsim_counts[i] != before[i])
            frame_calls[who][i] += qdsim_counts[i] - before[i];
}

void frame_costs_begin() {
    frame_calls.clear();
    in_frame = true;
}

void frame_costs_end() {
    in_frame = false;
    for (const auto &get : frame_calls)
        for (const auto &calls : get.second)
            if (told.insert(get.first + watched[calls.first]).second)
                warning("%s called %s %u %s in one frame: the menu calls get in every frame that shows the field; "
                        "read the value once (at start-up, and in set) and answer it from memory",
                        get.first.c_str(), watched[calls.first], calls.second, calls.second == 1 ? "time" : "times");
    frame_calls.clear();
}

} // namespace qdsim
