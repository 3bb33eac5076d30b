/* VarnoZLC exports: correlation. Included by VarnoZLC.h; see its shared rules. */
#ifndef VARNO_CORRELATION_H
#define VARNO_CORRELATION_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
