// What the export frame makes of exceptions that are not export failures, for the part of an export
// body that runs a family's own code (export failures and quiet ends pass through unchanged):
//
//     return Frame::Export("SearchAll", 0, {VARNO_E_FAIL, nullptr}, [&] {
//         ...argument checks...
//         return Frame::Translated([&] { return RunSearch(...); });
//     });
//
//  - Translated: a library exception reports its own code and text (the image library's text for
//    the code when it has none), lack of memory VARNO_E_OUTOFMEMORY, any other standard exception
//    VARNO_E_FAIL with its text.
//  - MemoryReported: lack of memory reports VARNO_E_OUTOFMEMORY; anything else goes on to the
//    export's fixed report.
//  - Unreported: anything ends the call without a report.
#pragma once

#include <exception>
#include <new>

#include "VarnoZLC.h"
#include "frame/Exceptions.h"
#include "frame/ExportFrame.h"

namespace Varno::Frame {

template <class Work>
auto Translated(Work&& work) {
    try {
        return work();
    } catch (const export_failure&) {
        throw;
    } catch (const quiet_failure&) {
        throw;
    } catch (const zlbBase::exception& e) {
        if (*e.what()) Fail(e.code(), e.what());
        FailCode(e.code());
    } catch (const std::bad_alloc&) {
        FailCode(VARNO_E_OUTOFMEMORY);
    } catch (const std::exception& e) {
        Fail(VARNO_E_FAIL, e.what());
    }
}

template <class Work>
auto MemoryReported(Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        FailCode(VARNO_E_OUTOFMEMORY);
    }
}

template <class Work>
auto Unreported(Work&& work) {
    try {
        return work();
    } catch (const export_failure&) {
        throw;
    } catch (...) {
        Quiet();
    }
}

// A non-null output or input pointer, or an argument failure reported by code.
template <class T>
T& Out(T* p) {
    if (!p) FailCode(VARNO_E_INVALIDARG);
    return *p;
}

}  // namespace Varno::Frame
