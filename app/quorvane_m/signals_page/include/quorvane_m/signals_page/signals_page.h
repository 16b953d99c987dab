#pragma once

// The full-screen picker of signals, or of GPS signal groups, for an
// instrument, a function block or a grid cell. It rebuilds from the signal
// catalogue holder's states alone and answers the selection when left.

#include "quorvane_m/signals/signals_bloc.h"
#include "quorvanem/common/ordered_collections.h"
#include "quorvanem/common/signal_info.h"
#include "quorvanem/ui_kit/navigation_stack.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace signals_page {

using SignalComparator = std::function<bool(const common::SignalInfo&, const common::SignalInfo&)>;

struct SignalsPageOptions
{
    // The most signals the selection may hold.
    int maximum = 1;
    // The instrument's current signals; the selection starts as a copy.
    std::vector<common::SignalInfo> initialSelection;
    bool canSelectAll = false;
    // Only signals with this many dimensions are listed.
    std::optional<std::int64_t> filterDimension;
    // Only signals whose samples are real numbers (no text, struct or binary samples).
    bool numericOnly = false;
    // Shown instead of the empty list when no signal passes the filters.
    QString emptyText;
    bool gpsOnly = false;
    // The fewest signals a non-empty selection must hold when leaving.
    std::optional<int> minSelectedSignals;
    // Leaving with an empty selection is allowed even after a non-empty start.
    bool noSelectedSignal = false;
    // Signals with this tag come first and carry the "Recommended" badge.
    std::optional<std::string> prioritizeTag;
    // Order among the tagged signals; ids as text when absent.
    SignalComparator taggedSortComparator;
};

// The listing rules of one state: "Dev" signals only, the dimension filter,
// then the tagged signals first.
std::vector<common::SignalInfo> displayedSignalsOf(const std::vector<common::SignalInfo>& source,
                                                   const SignalsPageOptions& options);
// "<name> (<unit>)" and, for a signal in trouble, " [<reasons>]".
QString signalTitleText(const common::SignalInfo& signal);

class SignalsPage : public QWidget, public ui_kit::PageBackHandler
{
    Q_OBJECT

public:
    SignalsPage(signals_feature::SignalsBloc& bloc, SignalsPageOptions options,
                QWidget* parent = nullptr);
    ~SignalsPage() override;

    // Pushes the page; every back action answers the selection (possibly
    // empty); nothing only when the page went without one (a disconnect).
    static QCoro::Task<std::optional<QList<common::SignalInfo>>>
    open(ui_kit::NavigationStack& stack, signals_feature::SignalsBloc& bloc,
         SignalsPageOptions options);

    // What the operator's gestures do, also for tests.
    void tap(const std::string& id);
    void longPress(const std::string& id);
    void tapGroup(const std::string& group);
    void toggleSelectAll();
    void setSearching(bool searching);
    void setSearchText(const QString& text);
    void onBackRequested() override;

    const std::vector<common::SignalInfo>& selection() const { return m_selection; }
    const std::vector<common::SignalInfo>& displayed() const { return m_displayed; }
    const common::OrderedMap<std::string, std::vector<std::string>>& gpsGroups() const
    {
        return m_gpsGroups;
    }
    bool isMultiSelect() const { return m_multiSelect; }
    bool isAllSelected() const { return m_allSelected; }
    bool isLoading() const { return m_loading; }
    bool isSearching() const { return m_searching; }
    // Whether the page has answered (closed).
    bool hasClosed() const { return m_closed; }

Q_SIGNALS:
    // The page left with this selection (the back action or a selecting tap).
    void closedWith(const QList<common::SignalInfo>& selection);

private:
    void onState(const signals_feature::SignalsState& state);
    void recomputeAllSelected();
    bool isSelected(const std::string& id) const;
    bool hasPrioritizeTag(const common::SignalInfo& signal) const;
    void removeFromSelection(const std::string& id);
    void closeWith(std::vector<common::SignalInfo> selection);
    void sendClosingEvents();
    void rebuildBar();
    void rebuildBody();
    QWidget* tileFor(const common::SignalInfo& signal);

    QPointer<signals_feature::SignalsBloc> m_bloc;
    SignalsPageOptions m_options;
    std::vector<common::SignalInfo> m_selection;
    std::vector<common::SignalInfo> m_displayed;
    common::OrderedMap<std::string, std::vector<std::string>> m_gpsGroups;
    bool m_searching = false;
    QString m_searchText;
    bool m_multiSelect = false;
    bool m_allSelected = false;
    bool m_loading = true;
    bool m_closed = false;
    bool m_closingEventsSent = false;

    QWidget* m_bar;
    QVBoxLayout* m_list;
    QWidget* m_listContent = nullptr;
};

} // namespace signals_page
