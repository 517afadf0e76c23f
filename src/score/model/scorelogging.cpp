/*
 * Holds the single definition of lcScoreModel that users of the header link against.
 */
#include "score/model/scorelogging.h"

namespace qm {

Q_LOGGING_CATEGORY(lcScoreModel, "qm.score.model")

} // namespace qm
