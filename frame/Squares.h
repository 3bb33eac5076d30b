// The table of squares: 513 entries, entry k = (k - 256)^2, filled once at load.
#pragma once

#include <cstdint>

namespace Varno::Frame {

extern int32_t g_squareTable[513];
void FillSquareTable();

// Square of a grey-value difference d in -256..256.
inline int32_t SquareOf(int d) { return g_squareTable[256 + d]; }
// Pointer to entry 256, so that squares[d] is d^2 for d in -256..256.
inline const int32_t* CenteredSquares() { return g_squareTable + 256; }

}  // namespace Varno::Frame
