// The length-prefixed string record of the file formats: u32 length L, then L bytes.
//   L = 0: empty. UTF-8 form: EF BB BF, the text, 00 (L = bytes + 4). Narrow form: the text in the
//   narrow code page, 00 (L = bytes + 1). Readers accept both. A null stream throws
//   std::invalid_argument("Pointer not set to an object").
#pragma once

#include <string>

#include "base/Stream.h"
#include "frame/DualString.h"

namespace kuIO {

void WriteStringRecord(CkuStream* stream, const std::u16string& text, bool utf8);
// Writes the text of a DualString (no buffers writes an empty record).
void WriteStringRecord(CkuStream* stream, const Varno::DualString& text, bool utf8);
// Reads one record; a record longer than what the stream holds fails with CkuIOException(1).
std::u16string ReadStringRecord(CkuStream* stream);

}  // namespace kuIO
