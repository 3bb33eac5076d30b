/*
 * Registers each object type name with the object library at load and keeps the returned ids in a
 * table indexed by the ObjectType value, beside the per-type handle-failure texts. TypeId and
 * HandleMessage read both tables by that same index, so each array must follow the enum order.
 */
#include "frame/ObjectTypes.h"

#include "VUVido.h"

namespace Varno::Frame {
namespace {

constexpr int kTypeCount = static_cast<int>(ObjectType::Count);

// In registration order.
constexpr const char* kTypeNames[kTypeCount] = {
    "VARNOCLASSIFIER",          "VARNOSEARCHRESULTLIST", "VARNOTRAININGSET",
    "VARNOTRAININGSETINSTANCE", "VARNOTRAININGSETIMAGE", "VARNOTRAININGSETMODEL",
};

constexpr const char* kHandleMessages[kTypeCount] = {
    "Input handle does not point to a Varno classifier",
    "Input handle does not point to a result list",
    "Input handle does not point to a valid Varno training set",
    "Input handle does not point to a valid Varno training set instance",
    "Input handle does not point to a valid Varno training set image",
    "Input handle does not point to a valid Varno training set model",
};

// Zero until RegisterObjectTypes runs.
uint64_t g_typeIds[kTypeCount];

}  // namespace

void RegisterObjectTypes() {
    for (int i = 0; i < kTypeCount; ++i) g_typeIds[i] = ::RegisterObjectType(kTypeNames[i]);
}

uint64_t TypeId(ObjectType type) { return g_typeIds[static_cast<int>(type)]; }

const char* HandleMessage(ObjectType type) { return kHandleMessages[static_cast<int>(type)]; }

}  // namespace Varno::Frame
