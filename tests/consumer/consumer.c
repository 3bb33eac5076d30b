/* A stranger's program: built only against the installed headers and pkg-config file. */
#include <stdio.h>
#include <string.h>

#include <VarnoZLC.h>

int main(void) {
    IMG image = NULL;
    int value = -1;
    if (!CreateImage(1, 8, 6, 8, &image)) return 1;
    if (!WritePixel(image, 0, 3, 2, 200) || !ReadPixel(image, 0, 3, 2, &value) || value != 200) return 2;
    if (PixelValue(image, 0, 8, 0) != -1) return 3;
    if (VarnoGetInterfaceID(4) == 0 || VarnoGetInterfaceID(3) != 0) return 4;
    if (IsVTS(image) != 0) return 5;
    ClearLastError();
    if (ReadPixel(image, 1, 0, 0, &value)) return 6; /* plane 1 does not exist */
    if (GetLastErrorCode() == 0 || strcmp(GetLastErrorFunction(), "ReadPixel") != 0) return 7;
    if (ReleaseHandle(&image) != 1 || image != NULL) return 8;
    printf("consumer ok: %s\n", GetLastErrorMessage());
    return 0;
}
