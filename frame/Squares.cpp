/*
 * Fills the table at load: entry 259 holds (259 - 256)^2 = 9.
 */
#include "frame/Squares.h"

namespace Varno::Frame {

int32_t g_squareTable[513];

void FillSquareTable() {
    for (int k = 0; k <= 512; ++k) g_squareTable[k] = (k - 256) * (k - 256);
}

}  // namespace Varno::Frame
