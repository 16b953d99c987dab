#pragma once

// The signals assigned to one processing block, as a short list with a
// remove button per row and an "Add signals" button that opens the picker
// with the rows preselected and reports the difference. It changes nothing
// itself: the owning view decides what adding and removing mean.

#include "quorvanem/common/signal_info.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QPushButton;
class QScrollArea;

namespace signals_feature {
class SignalsBloc;
class SignalsRepository;
} // namespace signals_feature
namespace signals_page {
struct SignalsPageOptions;
}

namespace component_views {

using SignalInfos = std::vector<common::SignalInfo>;

struct FBSignalListDeps
{
    signals_feature::SignalsRepository& catalogue;
    signals_feature::SignalsBloc& signalsBloc;
    // Opens the picker over `context`; nothing when it went without an
    // answer. Empty: the signals page over the root stack.
    std::function<QCoro::Task<std::optional<SignalInfos>>(
        QWidget* context, const signals_page::SignalsPageOptions& options)>
        pickSignals = {};
};

struct FBSignalListInputs
{
    // Catalogue ids, in display order.
    QStringList assignedIds;
    // Full global id ("/quorvanem/" + id) to the messages of its fault.
    QMap<QString, QStringList> faults;
    std::function<void(const common::SignalInfo& removed)> onRemove;
    std::function<void(const SignalInfos& added, const SignalInfos& removed)> onChange;
    bool readOnly = false;
    bool storingMode = false;
};

namespace detail {
// The name of a signal the catalogue does not know: the segment third from
// the end, or the id itself when it has fewer than three.
QString placeholderName(const QString& id);
common::SignalInfo placeholderSignal(const QString& id);
// Returned signals not among the rows, in returned order; rows not among
// the returned, in row order.
std::pair<SignalInfos, SignalInfos> signalDiff(const SignalInfos& rows,
                                               const SignalInfos& returned);
// 58 per row, at most 200.
int signalListHeight(int rows);
} // namespace detail

class FBSignalList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 58;
    static constexpr int kMaxListHeight = 200;

    FBSignalList(FBSignalListDeps deps, FBSignalListInputs inputs, QWidget* parent = nullptr);

    const SignalInfos& rows() const { return m_rows; }
    QScrollArea* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }

    // The "Add signals" road, also for tests.
    QCoro::Task<> addSignals();

private:
    FBSignalListDeps m_deps;
    FBSignalListInputs m_inputs;
    SignalInfos m_rows;
    QScrollArea* m_list = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace component_views
