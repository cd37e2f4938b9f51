// KERNEL32.dll's export table, put together from the files of its areas.
#include "windows/standin.h"

namespace pe {

std::vector<Export> kernel32_exports() {
    std::vector<Export> list;
    for (auto part : {teb_exports, module_exports, memory_exports, process_exports, lstr_exports, text_exports,
                      handle_exports, file_exports, profile_exports, sync_exports, heap_exports, clock_exports,
                      exception_exports, wow64_exports, environment_exports, resource_exports})
        for (const Export &e : part())
            list.push_back(e);
    return list;
}

} // namespace pe
