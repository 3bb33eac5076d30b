// Shared pieces of the classifier's property, copy and persistence exports: the messages they
// report, the handle-and-body frame they all run in, and the container around a classifier body.
#pragma once

#include <cstdint>

#include "VarnoZLC.h"
#include "base/Stream.h"
#include "frame/ExceptionPolicies.h"
#include "frame/ExportFrame.h"
#include "frame/Messages.h"
#include "frame/Object.h"
#include "classifier/VarnoClassifier.h"

namespace Varno::Classifier {

using Varno::Search::CVarnoClassifier;
using ClassifierPtr = zlbBase::object_ptr<CVarnoClassifier>;

namespace Texts {
inline constexpr const char* kLoadFailed =
    "Unable to load the classifier because file was not found or file format is invalid";
inline constexpr const char* kUnknownVersion =
    "The file version identifier hints to an unknown file version";
inline constexpr const char* kBadFilename = Frame::Messages::kBadFilename;
inline constexpr const char* kStreamingFailed = Frame::Messages::kStreamingFailed;
inline constexpr const char* kInsufficientMemory = Frame::Messages::kInsufficientMemory;
inline constexpr const char* kModelIndex = Frame::Messages::kModelIndex;
}  // namespace Texts

// The container: a u32 version word, then the body. 1 = current body, 0 = legacy body.
inline constexpr uint32_t kCurrentContainer = 1;
inline constexpr uint32_t kLegacyContainer = 0;
// Texts are written as UTF-8 unless a file writer is told otherwise.
inline constexpr uint32_t kUtf8Strings = 1;

// A classifier built from a stream that stands right after the container's version word. The new
// object is released again when its body cannot be read.
ClassifierPtr ClassifierFromStream(kuIO::CkuStream& stream, bool legacy);
// Number of bytes of the container with the body written with the given string encoding.
int64_t ContainerSize(const CVarnoClassifier& classifier, uint32_t stringEncoding);
// Writes the version word 1 and the body.
void WriteContainer(kuIO::CkuStream& stream, const CVarnoClassifier& classifier, uint32_t stringEncoding);

using Frame::Out;

// Runs an export body on the classifier behind a handle: a handle that is not a classifier is
// reported with the classifier's handle message; any other exception by code VARNO_E_FAIL.
template <class R, class Body>
R OnClassifier(const char* function, CLF handle, R neutral, Body&& body) noexcept {
    return Frame::Export(function, neutral, {VARNO_E_FAIL, nullptr},
                         [&]() -> R { return body(Frame::Handle<CVarnoClassifier>(handle)); });
}

}  // namespace Varno::Classifier
