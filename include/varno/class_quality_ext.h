/* VarnoZLC extension: the correlation quality of each class of a classifier near a position.
 *
 * The searches report one class per position: the class the graph picks. A reader that doubts the
 * pick (look-alike classes such as O and 0) needs a second opinion: how well each class's own
 * pixel pairs correlate with the image there, whatever the graph picked. This header is not part
 * of VarnoZLC.h; include it beside it.
 *
 *     double q[64], x[64], y[64];
 *     int32_t n = NumCLFModels(clf);            // at most 64 here
 *     ZLCArea near = MakeRectArea(98, 30, 102, 34);
 *     if (CLFClassQualities(clf, image, 0, &near, 0, n, q, x, y))
 *         ...  q[i] is class i's best correlation in the area, at pixel (x[i], y[i])
 *
 * Classes are numbered as by GetCLFModelData. The area is in the image's coordinates like every
 * search's; the classifier is fitted to the image's coordinate system first, as a search fits it.
 * Every integer position of the area's bounding box that keeps the classifier's samples inside the
 * image is evaluated with the correlation quality that searches accept by (the normalised
 * correlation of the class's pixel pairs with the image, -1..1, 0 where the grey values do not
 * vary). Results are in pixel coordinates. Takes the classifier's lock like a search.
 *
 * A reader that judges several positions of one image asks for all of them at once: the fitting to
 * the image is done once for all areas instead of once per area.
 *
 *     ZLCArea near[3] = {MakeRectArea(19, 30, 21, 32), MakeRectArea(39, 30, 41, 32), MakeRectArea(59, 30, 61, 32)};
 *     double q3[3 * 64];
 *     if (CLFClassQualitiesAreas(clf, image, 0, near, 3, 0, n, q3, NULL, NULL))
 *         ...  q3[a * n + i] is class i's best correlation in area a
 */
#ifndef VARNO_CLASS_QUALITY_EXT_H
#define VARNO_CLASS_QUALITY_EXT_H

#include "../VarnoZLC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For the classes first .. first+count-1: the highest correlation quality over the area's positions
 * and where it was reached (qualities[i] refers to class first+i). A class with no position of the
 * area inside the image gets quality -2 and position (0, 0). x and y may be null.
 * Returns 1, or 0 for a handle that is not a classifier, a null area or qualities, a count below 1,
 * classes beyond the classifier's, or an image that cannot be searched (reported as a search's). */
VARNO_API int32_t CLFClassQualities(CLF classifier, IMG image, int32_t plane, const ZLCArea* area, int32_t first,
                                    int32_t count, double* qualities, double* x, double* y);

/* CLFClassQualities for each of areaCount areas in one call: the results for areas[a] are those
 * CLFClassQualities gives for it, at qualities[a * count + i] (and x, y alike; x and y may be null).
 * Returns 1, or 0 for a handle that is not a classifier, null areas or qualities, an areaCount or
 * count below 1, an areaCount * count beyond the largest int32_t, classes beyond the classifier's,
 * an image that cannot be searched (reported as a search's), or an area that cannot be mapped to the
 * image; on 0 the result arrays are left as they were. */
VARNO_API int32_t CLFClassQualitiesAreas(CLF classifier, IMG image, int32_t plane, const ZLCArea* areas,
                                         int32_t areaCount, int32_t first, int32_t count, double* qualities,
                                         double* x, double* y);

#ifdef __cplusplus
}
#endif

#endif
