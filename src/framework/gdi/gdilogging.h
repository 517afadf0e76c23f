// The drawing layer's logging category.
#pragma once

#include <QLoggingCategory>

namespace qm {

Q_DECLARE_LOGGING_CATEGORY(lcGdi)

} // namespace qm
