/* VarnoZLC exports: search. Included by VarnoZLC.h; see its shared rules. */
#ifndef VARNO_SEARCH_H
#define VARNO_SEARCH_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
