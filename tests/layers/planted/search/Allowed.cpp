// Allowed: the searches use the classifier below them.
#include "classifier/VarnoClassifier.h"
#include "VarnoZLC.h"
