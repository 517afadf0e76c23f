// The icon tables of the themed buttons: image ids by icon key, icon column and set, and the six
// images of the themed sliders.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

// Button states whose images a button shows.
enum IconState : int {
    IconStateNormal = 0,
    IconStateHover = 1,
    IconStatePressed = 2,
    IconStateDisabled = 3,
};

// Columns 0 to 3 hold the light theme's images for the states 0 to 3, columns 4 to 7 the dark
// theme's.
constexpr int kIconColumnCount = 8;
constexpr int kDarkIconColumnBase = 4;

// Slider image indexes.
enum SliderImage : int {
    SliderImageTrack = 0,
    SliderImageTrackDisabled = 1,
    SliderImageKnob = 2,
    SliderImageKnobHover = 3,
    SliderImageKnobPressed = 4,
    SliderImageKnobDisabled = 5,
};
constexpr int kSliderImageCount = 6;

// The image id of an icon key in one column. With the square flag the 30 x 30 palette images are
// taken when the key has one (the set index then plays no part); otherwise set nSetIndex of the
// key, or its last set when it has fewer (a negative index counts as 0). 0 when the key has no
// icon or the column lies outside 0 to 7.
UINT GetCommandImageId(int nKey, int nColumn, int nSetIndex, bool bSquare);

// The image ids of the themed sliders by slider key and image index; 0 for another key or an
// index outside 0 to 5.
UINT GetLightThemeSliderImageId(UINT nSliderKey, int nIndex);
UINT GetDarkThemeSliderImageId(UINT nSliderKey, int nIndex);

} // namespace qm
