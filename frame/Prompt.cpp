/*
 * Keeps one process-wide prompt handler and its context under a mutex; AskUser copies both under
 * the lock and calls the handler outside it, so a handler may itself call VarnoSetPromptHandler
 * without deadlock.
 */
#include "frame/Prompt.h"

#include <atomic>
#include <mutex>

#include "VarnoZLC.h"

namespace Varno::Frame {
namespace {

std::mutex g_promptMutex;
VarnoPromptHandler g_handler = nullptr;
void* g_context = nullptr;

}  // namespace

bool AskUser(const std::u16string& caption, const std::u16string& text, bool yesNo) {
    VarnoPromptHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_promptMutex);
        handler = g_handler;
        context = g_context;
    }
    if (!handler) return !yesNo;  // no one to ask: OK is dismissed, a question is answered No
    return handler(context, caption.c_str(), text.c_str(), yesNo ? 1 : 0) != 0;
}

}  // namespace Varno::Frame

extern "C" void VarnoSetPromptHandler(VarnoPromptHandler handler, void* context) {
    std::lock_guard<std::mutex> lock(Varno::Frame::g_promptMutex);
    Varno::Frame::g_handler = handler;
    // Clearing the handler also drops its context.
    Varno::Frame::g_context = handler ? context : nullptr;
}
