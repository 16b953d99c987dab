#pragma once

// The channels card of the topology list: every channel of the shown device
// and of its sub-devices, grouped by the device that holds them ("Rack |
// Module 2"), with a warning beside channels whose analog signals are
// unexpectedly inactive. Its rows are kept by key across drawings, so a
// redraw of an unchanged tree only updates what changed.

#include "quorvanem/bridge/tree_node.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace config {

class ConfigPage;
struct TopologyContext;

// One device's channels, in tree order; the nodes belong to the tree grouped.
struct ChannelGroup
{
    QString name;
    std::vector<const bridge::TreeNode*> channels;
};

namespace detail {

// The channels that belong to the node itself: folders are searched, devices
// below it are not.
std::vector<const bridge::TreeNode*> directChannels(const bridge::TreeNode& node);
// The nearest devices below the node.
std::vector<const bridge::TreeNode*> childDevices(const bridge::TreeNode& node);
// The node's group first (when it has channels), then its sub-devices'
// groups named "<prefix> | <name>". `skipSelf` leaves the node's own group
// and name out (the local root device).
std::vector<ChannelGroup> collectChannelGroups(const bridge::TreeNode& node,
                                               const std::optional<QString>& parentPrefix = {},
                                               bool skipSelf = false);

} // namespace detail

class ChannelsCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLeadingSize = 18;
    static constexpr unsigned kHeaderBackground = 0xFF0F0F0F;
    static constexpr unsigned kSelection = 0xFF676767;
    static constexpr int kGapBelow = 20;

    // The channels part of the list (`TopologyCards::channels`): reads the
    // tree through the page's cache, refills the page's channel ids and
    // draws the card when the section is shown and there are groups; the
    // card already in the list is updated, not replaced.
    static QWidget* build(const TopologyContext& context);

    explicit ChannelsCard(ConfigPage& page, QWidget* parent = nullptr);

    // What a row shows, for tests: "# <group>" for a header row, else the
    // channel name.
    QStringList rowTexts() const;
    QWidget* channelRow(const QString& channelId) const;
    QWidget* headerRow(const QString& groupName) const;
    // Rows made since the card was, headers included.
    int rowsMade() const { return m_rowsMade; }

private:
    struct Spec
    {
        bool header = false;
        QString title;
        QString channelId;
        QString groupName;
    };

    void update(std::vector<ChannelGroup> groups, bool wide, bool disconnected);
    void apply();

    ConfigPage& m_page;
    QVBoxLayout* m_rows;
    std::vector<Spec> m_specs;
    bool m_wide = false;
    bool m_disconnected = false;
    QHash<QString, QWidget*> m_byKey;
    QStringList m_order;
    int m_rowsMade = 0;
};

} // namespace config
