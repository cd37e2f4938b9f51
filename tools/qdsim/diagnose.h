// Declarations of diagnose.cpp: what a provider's author is told.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "qd_options.h"

namespace pe {
struct Module;
}

namespace qdsim {

// The DLL's file name; "an unknown caller" for null.
std::string dll_name(const pe::Module *m);
// Where `p` lies, seen from `owner`: "" inside its image, else "in NAME's
// image", "on the stack", "on the heap" or "in memory allocated at run time".
std::string place_of(const void *p, const pe::Module *owner);
// Inside a loaded image, on the stack or on the heap: safe to read.
bool known_memory(const void *p);
// Every rule a description breaks, one line each ("page 1 "audio", field 2
// "volume": REASON (VALUE)"), by the module's own validation walked whole.
std::vector<std::string> page_reasons(int32_t version, const QdOptionsPage *page);
std::vector<std::string> group_reasons(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders,
                                       uint32_t max_fields);
// Warnings for each record, array and string of a valid description that
// lies outside the registering DLL's image.
void check_page_records(const QdOptionsPage *page, const pe::Module *owner);
void check_group_records(const QdOptionsGroup *group, QdOptionsSliderTable sliders, const pe::Module *owner);
// One answer of a provider's get, as the module received it.
struct Answer {
    const QdOptionsPage *page; // the provider's own record
    int32_t field;
    const QdOptionsValue *value;
    const QdOptionsSlider *slider; // the field's slider, for a slider field
    const pe::Module *owner;
    std::string label; // "id" or "group/id"
};
// Warnings, once for each field and fault, for what a player would see wrongly.
void check_answer(const Answer &a);

} // namespace qdsim
