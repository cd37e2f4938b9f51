// A field's value as its provider reports it.
#include <string.h>
#include "menu/state.h"

namespace tarvel {

QdOptionsValue get_value(const QdOptionsPage *page, int32_t field) {
    QdOptionsValue value;
    memset(&value, 0, sizeof value);
    page->get(field, &value);
    value.text[31] = 0; // a provider may fill all 32 bytes
    return value;
}

} // namespace tarvel
