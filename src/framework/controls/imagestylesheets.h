// Style sheets for widgets drawn entirely from images: image check boxes, image sliders and
// borderless image tool buttons. Each takes image ids (resolved through the image path table);
// an id of 0 leaves its state's rule out, an id without a path gives an empty url.
#pragma once

#include <QString>

namespace qm {

// The compiled-in resource path of an image id, empty when the id has none.
QString ImageResourcePath(int nImageId);

QString CheckBoxStyleSheet(int nUnchecked, int nChecked, int nHover, int nDisabled);
QString SliderHandleStyleSheet(int nPressed, int nHover, int nDisabled, bool bHorizontal);
// Groove, handle (sized to its image), then the add and sub pages: an image each, or zero size.
QString SliderStyleSheet(int nGroove, int nHandle, int nAddPage, int nSubPage, bool bHorizontal);
// A horizontal slider without page images, with handle images for its states.
QString HorizontalSliderStyleSheet(int nGroove, int nHandle, int nPressed, int nHover, int nDisabled);
QString ToolButtonStyleSheet(int nNormal, int nPressed, int nHover, int nDisabled);

} // namespace qm
