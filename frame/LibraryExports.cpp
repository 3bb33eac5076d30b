// Load-time set-up and the object-handling exports shared by every family.
#include "VarnoZLC.h"
#include "frame/ObjectTypes.h"
#include "frame/Squares.h"

using Varno::Frame::ObjectType;

namespace {

void ProcessAttach() {
    Varno::Frame::RegisterObjectTypes();
    Varno::Frame::FillSquareTable();
}

// Runs when the shared library is loaded (and when a program linking the archive starts).
__attribute__((constructor)) void OnLoad() { ProcessAttach(); }

int32_t IsOfType(void* handle, ObjectType type) {
    if (!handle || !IsObjectHandle(handle)) return 0;
    void* p = nullptr;
    return QueryObject(handle, Varno::Frame::TypeId(type), &p) >= 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int32_t DllMain(void*, uint32_t reason, void*) {
    if (reason == 1) ProcessAttach();
    return 1;
}

int32_t VarnoVersionNumber(void) { return VARNOZLC_VERSION_NUMBER; }

uint64_t VarnoGetInterfaceID(int32_t selector) {
    switch (selector) {
        case 1: return Varno::Frame::TypeId(ObjectType::Classifier);
        case 2: return Varno::Frame::TypeId(ObjectType::ResultList);
        case 4: return Varno::Frame::TypeId(ObjectType::TrainingSet);
        case 8: return Varno::Frame::TypeId(ObjectType::Instance);
        case 16: return Varno::Frame::TypeId(ObjectType::Image);
        case 32: return Varno::Frame::TypeId(ObjectType::Model);
        default: return 0;
    }
}

// The Share and Release exports pass straight through to the image library, which handles every
// object of the object library.
int32_t ShareClf(void* handle) { return ShareHandle(handle); }
int32_t ShareVts(void* handle) { return ShareHandle(handle); }
int32_t ShareResults(void* handle) { return ShareHandle(handle); }
int32_t ReleaseClf(void** handleVar) { return ReleaseHandle(handleVar); }
int32_t ReleaseVts(void** handleVar) { return ReleaseHandle(handleVar); }
int32_t ReleaseResults(void** handleVar) { return ReleaseHandle(handleVar); }

int32_t IsCLF(void* handle) { return IsOfType(handle, ObjectType::Classifier); }
int32_t IsResults(void* handle) { return IsOfType(handle, ObjectType::ResultList); }
int32_t IsVTS(void* handle) { return IsOfType(handle, ObjectType::TrainingSet); }
int32_t IsVTSImage(void* handle) { return IsOfType(handle, ObjectType::Image); }
int32_t IsVTSModel(void* handle) { return IsOfType(handle, ObjectType::Model); }
int32_t IsVTSInstance(void* handle) { return IsOfType(handle, ObjectType::Instance); }

}  // extern "C"
