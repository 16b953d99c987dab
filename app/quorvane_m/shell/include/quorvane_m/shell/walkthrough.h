#pragma once

// Which walkthrough steps the operator has seen, stored as JSON under
// "walkthrough". A walkthrough that was never stored is enabled with no page
// done.

#include "quorvanem/common/json.h"

namespace shell {

struct Walkthrough
{
    bool enabled = true;
    bool connectPage = false;
    bool statusPage = false;
    bool configPage = false;
    bool livePage = false;

    common::Json toJson() const;
    // Missing flags keep their defaults; a flag of another kind is an error.
    static Walkthrough fromJson(const common::Json& json);

    bool operator==(const Walkthrough&) const = default;
};

} // namespace shell
