// The six object types of the library, registered with the object library at load.
#pragma once

#include <cstdint>

namespace Varno::Frame {

enum class ObjectType : int { Classifier = 0, ResultList, TrainingSet, Instance, Image, Model, Count };

// Registers the six type names in their fixed order and keeps the ids (run once at load).
void RegisterObjectTypes();
// The id registered for a type.
uint64_t TypeId(ObjectType type);
// The message reported when a handle does not point to an object of the type.
const char* HandleMessage(ObjectType type);

}  // namespace Varno::Frame
