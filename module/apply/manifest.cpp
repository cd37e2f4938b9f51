// The manifest the loader reads from the module's exports.
#include "apply/apply.h"

// One text for both name words: the loader may compare the pointers.
static const char module_name[] = "tarvel_options";

extern "C" {
QdManifest qd_manifest_data = {
    2,
    module_name,
    module_name,
    QD_VERSION,
    80, // loader_number_a
    "cc eb fd 90 90 90 90",
    4096, // loader_number_b
    {0, 0, 0, 0, 0, 0, 0, 0},
    "Quenmor / tarvel settings menu",
};
}
