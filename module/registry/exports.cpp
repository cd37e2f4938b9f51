// The registration exports that providers call.
#include "registry/registry.h"

namespace tarvel {

int register_page(int32_t version, const QdOptionsPage *page, RejectInfo *why) {
    if (!valid_own_page(version, page, why))
        return 0;
    return add_entry(OptionsEntry{page->id, page->name, page->description, page, nullptr, nullptr}, why);
}

int register_group(int32_t version, const QdOptionsGroup *group, QdOptionsSliderTable sliders, uint32_t max_fields,
                   RejectInfo *why) {
    if (!valid_group(version, group, sliders, max_fields, why))
        return 0;
    return add_entry(OptionsEntry{group->id, group->name, group->description, nullptr, group, sliders}, why);
}

} // namespace tarvel

extern "C" int QD_CDECL QdOptions_Register(qd_int32 version, const QdOptionsPage *page) {
    return tarvel::register_page(version, page);
}

extern "C" int QD_CDECL QdOptions_RegisterGroup(qd_int32 version, const QdOptionsGroup *group) {
    return tarvel::register_group(version, group, nullptr, tarvel::MAX_PAGE_FIELDS);
}

extern "C" int QD_CDECL QdOptions_RegisterGroupEx(qd_int32 version, const QdOptionsGroup *group,
                                                  QdOptionsSliderTable sliders) {
    return tarvel::register_group(version, group, sliders, tarvel::MAX_PAGE_FIELDS_EX);
}
