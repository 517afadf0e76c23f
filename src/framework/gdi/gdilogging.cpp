/*
 * Holds the single definition of the lcGdi logging category and its filter name.
 */
#include "framework/gdi/gdilogging.h"

namespace qm {

Q_LOGGING_CATEGORY(lcGdi, "qm.framework.gdi")

} // namespace qm
