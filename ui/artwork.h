// The program's pictures: the application icon and the product logo.
#pragma once

#include <string>
#include <vector>

#include "platform/user32/resources.h"

// Icon 128: 32 x 32 in 16 and 256 colours, 48 x 48 in 256, 16 x 16 in 16.
std::vector<win::IconImage> ApplicationIconImages();

// The scalable picture at any size, its edges smoothed, for the desktop's
// icon theme.
win::IconImage ApplicationIconAt(int size);
// The same picture as a scalable SVG document.
std::string ApplicationIconSvg();

// Bitmap 130: the Trevasco logo, 75 x 21, 8 bits per pixel.
win::BitmapResource TrevascoLogoBitmap();
