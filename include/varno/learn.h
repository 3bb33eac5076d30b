/* VarnoZLC exports: learn. Included by VarnoZLC.h; see its shared rules. */
#ifndef VARNO_LEARN_H
#define VARNO_LEARN_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
