#include "quorvane_m/signals/inactive_signals_warning_icon.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/bridge/daq_types.h"
#include "quorvanem/bridge/tree_node.h"
#include "quorvanem/ui_kit/theme.h"

#include <cmath>

namespace signals_feature {

namespace {
constexpr int kShownNames = 5;
const QColor kAmber = QColor::fromRgba(0xFFFFC107);

QString statusText(const bridge::DaqType& value)
{
    if (value.kind() == bridge::DaqKind::enumeration)
        return static_cast<const bridge::DaqEnumeration&>(value).value();
    if (value.kind() == bridge::DaqKind::string)
        return static_cast<const bridge::DaqString&>(value).value();
    return QString::fromStdString(value.toString());
}
} // namespace

bool componentSubtreeHasError(const bridge::TreeNode& node)
{
    if (node.statuses) {
        if (const auto status = node.statuses->find(QStringLiteral("ComponentStatus"));
            status && statusText(*status) == QLatin1String("Error"))
            return true;
    }
    for (const auto& block : node.functionBlocks) {
        if (componentSubtreeHasError(block))
            return true;
    }
    return false;
}

QString InactiveSignalsWarningIcon::namesText(const QStringList& names)
{
    if (names.size() <= kShownNames)
        return names.join(", ");
    return names.mid(0, kShownNames).join(", ") + ", +" +
           QString::number(names.size() - kShownNames);
}

QString InactiveSignalsWarningIcon::message(const QStringList& names)
{
    return shell::AppLocalizations::inactive_signals_warning(namesText(names));
}

InactiveSignalsWarningIcon::InactiveSignalsWarningIcon(QStringList names, double size,
                                                       QWidget* parent)
    : QLabel(QStringLiteral("warning"), parent), m_names(std::move(names))
{
    const int pixels = std::max(1, int(std::lround(size)));
    setFont(ui_kit::iconFont(pixels));
    setFixedSize(pixels, pixels);
    setAlignment(Qt::AlignCenter);
    setStyleSheet("color: " + kAmber.name() + "; background: transparent;");
    setToolTip(message(m_names));
}

} // namespace signals_feature
