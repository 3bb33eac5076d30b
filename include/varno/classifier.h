/* VarnoZLC exports: classifier. Included by VarnoZLC.h; see its shared rules. */
#ifndef VARNO_CLASSIFIER_H
#define VARNO_CLASSIFIER_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
