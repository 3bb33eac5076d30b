// Typed queries: the payload's answers and the interfaces attached to an object.
#pragma once

#include <cstdint>

#include "HandleTable.h"
#include "VUVido.h"

namespace vuvido {

// Asks one IDisposableType for a type id; true and *out set when it answers.
bool AskInterfaces(ZLB::IDisposableType* source, uint64_t typeId, void** out);

// Asks the interfaces attached to the slot, in the order they were attached.
bool AskAttached(Slot* slot, uint64_t typeId, void** out);

// Adds an interface (and its owner) to the slot; a negative status when it is already attached
// or memory runs out.
int32_t Attach(Slot* slot, void* iface, void* owner);

// Detaches everything and disposes the owners, latest first (the object is dying).
void DisposeAttached(Slot* slot);

}  // namespace vuvido
