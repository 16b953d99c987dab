#pragma once

// What a device function answered, in display form, and its showing: a short
// result as a green notice, a long or structured one in a result dialog.

#include "quorvane_m/property_editing/display_routines.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

namespace property_editing {

struct CallableResult
{
    // Empty when the result has rows.
    QString text;
    DisplayEntries rows;

    // Longer than this many characters opens the dialog.
    static constexpr int kNoticeLimit = 40;

    bool structured() const { return !rows.empty(); }
    bool needsDialog() const { return structured() || text.size() > kNoticeLimit; }
};

// Never fails: undecodable text stays as it came, an unreadable typed object
// becomes indented JSON.
CallableResult parseCallableResult(const QVariant& raw);

namespace detail {
// Indented by two blanks, keys in order, numbers in the app's number text.
QString prettyJson(const common::Json& value);
} // namespace detail

inline constexpr const char* kCallableResultDialogName = "callableResultDialog";

// The notice, or the dialog (awaited) when the result needs one.
QCoro::Task<> showCallableResult(QPointer<QWidget> screen, QString name, QVariant raw);
QCoro::Task<> showCallableResultDialog(QPointer<QWidget> screen, QString name,
                                       CallableResult result, std::optional<QString> title);
inline QCoro::Task<> showCallableResultDialog(QPointer<QWidget> screen, QString name,
                                              CallableResult result)
{
    return showCallableResultDialog(std::move(screen), std::move(name), std::move(result),
                                    std::nullopt);
}

// The caption of the buttons that open a structured value.
QString structTypeLabel();

} // namespace property_editing
