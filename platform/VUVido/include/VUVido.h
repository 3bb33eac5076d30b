/* VUVido: the object library.
 *
 * Issues opaque, reference-counted object handles. Each object holds a payload (storage handed out
 * by CreateObject and constructed by the caller) that answers typed queries.
 *
 * Shared rules:
 *  - A handle is opaque; it is never dereferenced by the caller. IsObjectHandle is safe on any value
 *    (null, released, random) and never reads through it. A released handle is never mistaken for
 *    a later object.
 *  - Strong references keep the payload alive; weak references keep only the handle's slot, so that
 *    TryAddObjectRef can tell a dead object from a live one.
 *  - Reference counting is thread-safe.
 *  - Operations on a value that is not a live handle do nothing (void) or return a negative status.
 *
 * The payload protocol: the first bytes of the payload storage hold a ZLB::IDisposableType object
 * (its vtable pointer first). GetInterfaces answers typed queries; Dispose destroys the payload when
 * the last strong reference goes. The storage itself belongs to the object library and is freed by
 * it after Dispose. Storage is zero-filled by CreateObject; a payload whose first word is still zero
 * when the last strong reference goes (never constructed) is freed without Dispose.
 */
#ifndef VUVIDO_H
#define VUVIDO_H

#include <stddef.h>
#include <stdint.h>

#if defined(VUVIDO_BUILDING)
#define VUVIDO_API __attribute__((visibility("default")))
#else
#define VUVIDO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An object handle. Made by CreateObject (one strong reference), shared with AddObjectRef,
 * released with ReleaseObjectRef. */
typedef void* VUV_HANDLE;

/* One answer of a payload to a typed query. */
typedef struct VUVInterfaceEntry {
    uint64_t typeId;
    void* pointer;
} VUVInterfaceEntry;

/* Status codes. Non-negative is success. */
#define VUV_OK 0
#define VUV_E_FAIL ((int32_t)0x80000001)
#define VUV_E_INVALIDARG ((int32_t)0x80000002)
#define VUV_E_OUTOFMEMORY ((int32_t)0x80000005)
#define VUV_E_NOINTERFACE ((int32_t)0x80004002)
#define VUV_E_HANDLE ((int32_t)0x80000010)

/* The type id of an image's interface (answered by images of the image library). */
#define VUV_IMAGE_INTERFACE_ID 1u

/* Returns the type id for a type name; the same name always gives the same id (never 0 or 1).
 * Returns 0 for a null or empty name. */
VUVIDO_API uint64_t RegisterObjectType(const char* typeName);

/* Returns 1 when the value is a live object (at least one strong reference), else 0. */
VUVIDO_API int32_t IsObjectHandle(VUV_HANDLE handle);

/* Returns a new object with one strong reference and zero-filled payload storage of the given size
 * (written to *payload); null (and *payload null) when out of memory or payload is null. */
VUVIDO_API VUV_HANDLE CreateObject(size_t payloadSize, void** payload);

/* Adds one strong reference to a live object. */
VUVIDO_API void AddObjectRef(VUV_HANDLE handle);

/* Adds one strong reference if the object is still alive: VUV_OK; else a negative status and no
 * reference taken (dead object, or a value that is no handle). */
VUVIDO_API int32_t TryAddObjectRef(VUV_HANDLE handle);

/* Releases one strong reference; at zero the payload's Dispose runs and the payload storage is
 * freed. The handle's slot lives on while weak references remain. */
VUVIDO_API void ReleaseObjectRef(VUV_HANDLE handle);

/* Adds / releases one weak reference (live or dead object with a slot). */
VUVIDO_API void AddWeakObjectRef(VUV_HANDLE handle);
VUVIDO_API void ReleaseWeakObjectRef(VUV_HANDLE handle);

/* Asks the object's payload (GetInterfaces) and then its attached interfaces for the type id.
 * VUV_OK and *out = the pointer when found; VUV_E_NOINTERFACE when not; VUV_E_HANDLE when the
 * handle is not live; VUV_E_INVALIDARG when out is null. *out is written only on success. */
VUVIDO_API int32_t QueryObject(VUV_HANDLE handle, uint64_t typeId, void** out);

/* Attaches an interface to a live object. The interface is a ZLB::IDisposableType whose
 * GetInterfaces answers the ids it serves; QueryObject asks it after the payload. When owner is not
 * null it is a ZLB::IDisposableType that the object disposes (Dispose) when it dies.
 * VUV_OK; VUV_E_INVALIDARG when this interface is already attached or iface is null;
 * VUV_E_OUTOFMEMORY; VUV_E_HANDLE for a value that is not a live object. */
VUVIDO_API int32_t AttachObjectInterface(VUV_HANDLE handle, void* iface, void* owner);

/* Number of live objects (diagnostics and leak tests). */
VUVIDO_API int64_t LiveObjectCount(void);

#ifdef __cplusplus
} /* extern "C" */

namespace ZLB {
/* Base of every payload placed into an object of the object library. */
class IDisposableType {
public:
    /* entries null: *count = number of pairs, returns 0. *count <= 0 with entries: VUV_E_INVALIDARG and
     * nothing written. Otherwise writes up to *count pairs, sets *count, returns 0. */
    virtual int32_t GetInterfaces(VUVInterfaceEntry* entries, int32_t* count) = 0;
    /* Destroys the payload (its virtual destructor); the storage belongs to the object library. */
    virtual void Dispose() = 0;
    virtual ~IDisposableType() = default;
};
}  // namespace ZLB
#endif

#endif /* VUVIDO_H */
