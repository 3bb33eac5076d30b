// User prompts: the one platform layer for message boxes. The application installs a handler with
// VarnoSetPromptHandler; without one, an OK box is dismissed and a Yes/No question is answered No.
#pragma once

#include <string>

namespace Varno::Frame {

// Shows the text; returns true for OK/Yes.
bool AskUser(const std::u16string& caption, const std::u16string& text, bool yesNo);

}  // namespace Varno::Frame
