#include "quorvane_m/shell/window_size.h"

namespace shell {

QSize startWindowSize(QRect available, QSize preferred)
{
    if (available.isEmpty())
        return preferred;
    return preferred.boundedTo(available.size());
}

} // namespace shell
