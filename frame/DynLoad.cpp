#include "frame/DynLoad.h"

#include <dlfcn.h>

#include <string>

#include "frame/Exceptions.h"

namespace base2 {

// Loads a shared library once and frees it when the program ends. A failed load is not reported at
// load time; each later resolution throws dynamic_load_error.
class dynload_base {
public:
    explicit dynload_base(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) (void)io_error(file);  // built and dropped: reported at the first call
    }
    ~dynload_base() {
        if (handle_) dlclose(handle_);
    }
    dynload_base(const dynload_base&) = delete;
    dynload_base& operator=(const dynload_base&) = delete;

    void* resolve(const char* name) const {
        if (!handle_) throw dynamic_load_error();
        void* f = dlsym(handle_, name);
        if (!f) throw dynamic_resolution_error(name);
        return f;
    }

private:
    void* handle_;
};

}  // namespace base2

namespace zlbBase::CircularDependency {
namespace {

const base2::dynload_base& dynload_ZLCImg() {
    static const base2::dynload_base loader("libZLCImg.so.1");
    return loader;
}

template <class F>
F Resolve(const char* name) {
    return reinterpret_cast<F>(dynload_ZLCImg().resolve(name));
}

}  // namespace

int32_t BytesPerPixel(int32_t dataType) {
    static const auto f = Resolve<int32_t (*)(int32_t)>("BytesPerPixel");
    return f(dataType);
}

void InitCoordinateMap(ZLCCoordinateMap* map) {
    static const auto f = Resolve<void (*)(ZLCCoordinateMap*)>("InitCoordinateMap");
    f(map);
}

int32_t BoundingRectangle(const ZLCArea* area, const ZLCCoordinateMap* map, double* box) {
    static const auto f =
        Resolve<int32_t (*)(const ZLCArea*, const ZLCCoordinateMap*, double*)>("BoundingRectangle");
    return f(area, map, box);
}

}  // namespace zlbBase::CircularDependency
