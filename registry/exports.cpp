// placeholder until the registry lands
#include "qd_options.h"
extern "C" int QD_CDECL QdOptions_Register(qd_int32, const QdOptionsPage *) { return 0; }
extern "C" int QD_CDECL QdOptions_RegisterGroup(qd_int32, const QdOptionsGroup *) { return 0; }
extern "C" int QD_CDECL QdOptions_RegisterGroupEx(qd_int32, const QdOptionsGroup *, QdOptionsSliderTable) { return 0; }
