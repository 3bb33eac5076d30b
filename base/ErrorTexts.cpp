// The texts of facility 1 ("CkuBase"), registered at start-up.
#include "base/Errors.h"

namespace kuErrors {
namespace {

// The text for number 0 in each table below, so every registered sub-facility has at least this
// one text.
constexpr const char* kNoInfo = "No extended error information available";

// Sub-facility 0. Each table ends at the entry whose text is null, which is where
// CErrorStringRegistrator stops reading.
const CErrorStringEntry kGeneral[] = {
    {0, kNoInfo},
    {1, "Operation failed because the requested amount of memory was not available"},
    {2, "The specified Index is out of the permissible range"},
    {3, "The attempted operation is not currently allowed on the object on which it was attempted"},
    {4, "One or more given argument was invalid"},
    {5, "An object does not have the expected type"},
    {6, "Operation failed because the maximal wait time expired"},
    {7, "Operation failed because it was externally canceled"},
    {8, "Unspecified error"},
    {0, nullptr},
};

const CErrorStringEntry kMath[] = {
    {0, kNoInfo},
    {1, "Negative Dimensions and Dimension zero are illegal"},
    {2, "Dimension too big"},
    {3, "Dimensions of two or more operands did not match in an operation where they would have needed to"},
    {4, "The given dimension is not valid"},
    {5, "A division by zero was attempted"},
    {6, "The Matrix provided for the last operation has an invalid geometry"},
    {7, "The requested operation is not permitted on a vector that has length zero"},
    {8, "The calculation of the intersection failed because no intersection is available"},
    {0, nullptr},
};

// Shared by sub-facilities 2, 3 and 6, which register only the number-0 text.
const CErrorStringEntry kOnlyNoInfo[] = {
    {0, kNoInfo},
    {0, nullptr},
};

const CErrorStringEntry kContainers[] = {
    {0, kNoInfo},
    {1, "The container element to be accessed could not be found"},
    {2, "The container element could not be accessed"},
    {0, nullptr},
};

const CErrorStringEntry kIO[] = {
    {0, kNoInfo},
    {1, "Read operation beyond the end of a stream was attempted"},
    {2, "Unable to open the stream"},
    {0, nullptr},
};

// Key example: facility 1, sub-facility 5, number 2 gives (1 << 20) | (5 << 12) | 2 = 0x105002.
// That is the code a CkuIOException with kOpenFailed carries.
constexpr uint32_t kFacilityBase = 1;

// These namespace-scope objects register their tables while static objects are being initialised.
// The database is a function-local static, so it is created by the first registrator that runs,
// whatever the order across files.
const CErrorStringRegistrator g_general(kFacilityBase, 0, kGeneral);
const CErrorStringRegistrator g_math(kFacilityBase, 1, kMath);
const CErrorStringRegistrator g_sub2(kFacilityBase, 2, kOnlyNoInfo);
const CErrorStringRegistrator g_sub3(kFacilityBase, 3, kOnlyNoInfo);
const CErrorStringRegistrator g_containers(kFacilityBase, 4, kContainers);
const CErrorStringRegistrator g_io(kFacilityBase, 5, kIO);
const CErrorStringRegistrator g_sub6(kFacilityBase, 6, kOnlyNoInfo);

}  // namespace
}  // namespace kuErrors
