/*
 * Takes the place of a picture library: converting and PNG saving both refuse with a reason, so
 * callers must be ready for an empty `bmp` or false.
 */
#include "tools/pack/PictureIntake.h"

#include "ui/skin/Surface.h"

// Builds without a picture library take BMP files only.
bool picturesConvertible() {
    return false;
}

ConvertedPicture convertPicture(const std::vector<unsigned char>&) {
    ConvertedPicture result;
    result.error = "this build of the packer reads BMP files only";
    return result;
}

bool savePicturePng(const Surface&, const std::string&, std::string& error) {
    error = "this build of the packer writes no PNG files";
    return false;
}
