// placeholder until the apply driver lands
#include "apply/loader_abi.h"
extern "C" {
QdManifest qd_manifest_data;
extern const uint32_t qd_def_count = 0;
extern const QdPatchDef *const qd_def_table = nullptr;
int QD_LOADER_CDECL Qd_Apply(const QdApplyContext *) { return 0; }
}
