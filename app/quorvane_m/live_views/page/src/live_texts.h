#pragma once

#include "quorvane_m/shell/app_localizations.h"

namespace live_views {
using Texts = shell::AppLocalizations;
}
