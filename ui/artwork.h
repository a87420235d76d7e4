// The program's pictures: the application icon and the product logo.
#pragma once

#include <vector>

#include "platform/user32/resources.h"

// Icon 128: 32 x 32 in 16 and 256 colours, 48 x 48 in 256, 16 x 16 in 16.
std::vector<win::IconImage> ApplicationIconImages();

// Bitmap 130: the Trevasco logo, 75 x 21, 8 bits per pixel.
win::BitmapResource TrevascoLogoBitmap();
