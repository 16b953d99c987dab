#pragma once

// The setups preferences: stored as the bare value name under their key; a
// missing key or a text that names no value (exact case) gives the default.

#include <QString>

namespace shell {

enum class SetupsFolderChoice
{
    appDocuments,
    custom,
};

enum class SetupsSource
{
    device,
    local,
};

enum class ClearViewsOnNewConfig
{
    ask,
    always,
    never,
};

SetupsFolderChoice setupsFolderChoiceFromString(const QString& text);
SetupsSource setupsSourceFromString(const QString& text);
ClearViewsOnNewConfig clearViewsOnNewConfigFromString(const QString& text);

QString toString(SetupsFolderChoice value);
QString toString(SetupsSource value);
QString toString(ClearViewsOnNewConfig value);

} // namespace shell
