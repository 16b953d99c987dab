#pragma once

// The settings page's reorderable lists of an instrument's signals and of the
// map's GPS signal groups. They hold no state: every change goes out through
// their callbacks and the settings page rebuilds them.

#include "quorvane_m/signals_page/signals_page.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace signals_page {

// The record shown for an id the catalogue lacks: named by the id's third
// segment from the end (the id itself when it has fewer than three), white,
// unused, in error.
common::SignalInfo missingSignalPlaceholder(const std::string& id);

struct SignalListCallbacks
{
    std::function<void(const QList<common::SignalInfo>&)> onSignalsChosen;
    std::function<void(const common::SignalInfo&)> onSignalRemoved;
    std::function<void(int oldIndex, int newIndex)> onReordered;
};

class SignalList : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        int maximum = 1;
        std::vector<std::string> inputSignals;
        QString title;
        // 1 for the 2-D recorder, else 0; nothing lists every dimension.
        std::optional<std::int64_t> filterDimension;
        std::optional<std::string> prioritizeTag;
        std::optional<int> minSelectedSignals;
        SignalComparator taggedSortComparator;
    };

    SignalList(signals_feature::SignalsBloc& bloc, Options options, SignalListCallbacks callbacks,
               QWidget* parent = nullptr);

    const std::vector<common::SignalInfo>& shownSignals() const { return m_signals; }
    QListWidget* rows() const { return m_rows; }
    // "Add signals": the page opened with the list's signals.
    QCoro::Task<> addSignals();

private:
    QPointer<signals_feature::SignalsBloc> m_bloc;
    Options m_options;
    SignalListCallbacks m_callbacks;
    std::vector<common::SignalInfo> m_signals;
    QListWidget* m_rows;
};

struct SignalGroupListCallbacks
{
    std::function<void(const std::vector<std::string>&)> onGroupsChosen;
    std::function<void(const std::string&)> onGroupRemoved;
    std::function<void(int oldIndex, int newIndex)> onReordered;
};

class UsedSignalGroupList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaximumGroups = 4;

    UsedSignalGroupList(signals_feature::SignalsBloc& bloc, QString title,
                        common::OrderedMap<std::string, std::uint32_t> groups,
                        SignalGroupListCallbacks callbacks, QWidget* parent = nullptr);

    QListWidget* rows() const { return m_rows; }
    QCoro::Task<> addSignals();

private:
    QPointer<signals_feature::SignalsBloc> m_bloc;
    common::OrderedMap<std::string, std::uint32_t> m_groups;
    SignalGroupListCallbacks m_callbacks;
    QListWidget* m_rows;
};

} // namespace signals_page
