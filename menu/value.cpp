// A field's value as its provider reports it, and the slider editor's
// working value loaded from it.
#include <stdlib.h>
#include <string.h>
#include "menu/state.h"

QdOptionsValue get_value(const QdOptionsPage *page, int32_t field) {
    QdOptionsValue value;
    memset(&value, 0, sizeof value);
    page->get(field, &value);
    value.text[31] = 0; // a provider may fill all 32 bytes
    return value;
}

void load_slider(const QdOptionsSlider *s, const QdOptionsValue &value) {
    double v = value.text[0] ? strtod(value.text, nullptr) : 1.0;
    if (!(v >= s->minimum)) // NaN too
        v = s->minimum;
    double highest = s->bands[s->band_count - 1].maximum;
    if (v > highest)
        v = highest;
    slider.slider_value = v;
    slider.slider_changed = 0;
    slider.dragging = 0;
}
