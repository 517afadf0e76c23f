// The texts of a window that its controls show cut short: every visible button, check box, radio
// button and label narrower or lower than the text needs. Run at scale 1 and again under
// QT_SCALE_FACTOR=1.5 (ctest registers the text tests twice), where fonts round differently.
#pragma once

#include <QStringList>

class QWidget;

namespace qm::test {

// One line per cut control: "object name: text (shown W x H, needs W x H)".
QStringList TextsCutShort(const QWidget& root);

} // namespace qm::test
