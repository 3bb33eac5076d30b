/* VarnoZLC exports: filter. Included by VarnoZLC.h; see its shared rules. */
#ifndef VARNO_FILTER_H
#define VARNO_FILTER_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
