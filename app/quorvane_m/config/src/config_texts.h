#pragma once

#include "quorvane_m/shell/app_localizations.h"

namespace config {
using Texts = shell::AppLocalizations;
}
