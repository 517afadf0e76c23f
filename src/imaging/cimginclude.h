// CImg as the program uses it: without a display. Include this rather than CImg.h itself, in
// .cpp files only, so that every file sees the same configuration.
#pragma once

#ifndef cimg_display
#define cimg_display 0
#endif
#include <CImg.h>
