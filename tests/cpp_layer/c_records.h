/* The settings of layer_test.cpp's fixture, written by hand as plain C
 * records: what the layer must produce. */
#ifndef C_RECORDS_H
#define C_RECORDS_H
#include "qd_options.h"

#ifdef __cplusplus
extern "C" {
#endif
extern const QdOptionsGroup c_group;
extern const QdOptionsPageSliders c_sliders[];
extern const QdOptionsPage c_solo;
#ifdef __cplusplus
}
#endif
#endif
