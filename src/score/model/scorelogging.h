// Logging categories of the score model.
#pragma once

#include <QLoggingCategory>

namespace qm {

// "qm.score.model": links refused while loading, damaged values clamped, broken invariants.
Q_DECLARE_LOGGING_CATEGORY(lcScoreModel)

} // namespace qm
