// The mirror list's own rules and the models' text forms, without the SDK.

#include "engine/component_mirror.h"

#include <gtest/gtest.h>

using namespace bridge;

namespace {

// Sets nothing but globalId, since the mirror tests look at ids and positions; the entries keep
// the order of the given ids.
std::vector<Component> entriesOf(const QStringList& ids)
{
    std::vector<Component> entries;
    for (const auto& id : ids) {
        Component entry;
        entry.globalId = id;
        entries.push_back(entry);
    }
    return entries;
}

// The ids are taken over in the given order, so callers list them depth first, each parent ahead
// of its children.
ComponentMirror mirrorOf(const QStringList& ids)
{
    ComponentMirror mirror;
    mirror.assign(entriesOf(ids));
    return mirror;
}

// The parent of "/root/Dev/a/x" is "/root/Dev/a" at index 2, and its descendants hold 3 and 4, so
// the new entry belongs at 5, ahead of "/root/Dev/b".
TEST(ComponentMirrorList, AnInsertedSubtreeFollowsItsParentsLastDescendant)
{
    auto mirror = mirrorOf(
        {"/root", "/root/Dev", "/root/Dev/a", "/root/Dev/a/y", "/root/Dev/a/y/z", "/root/Dev/b"});
    EXPECT_EQ(mirror.insertionIndex(QStringLiteral("/root/Dev/a/x")), 5);
    EXPECT_EQ(mirror.insertionIndex(QStringLiteral("/nowhere/x")), 6) << "unknown parent: the end";
    EXPECT_EQ(mirror.insertionIndex(QStringLiteral("plain")), 6) << "no slash: the end";
    // A subtree goes in as one block with its root first. Two entries at 5 push "/root/Dev/b" from
    // 5 to 7, and the id lookup has to move with it.
    mirror.insert(5, entriesOf({"/root/Dev/a/x", "/root/Dev/a/x/s"}));
    EXPECT_EQ(mirror.ids(),
              (QStringList{"/root", "/root/Dev", "/root/Dev/a", "/root/Dev/a/y", "/root/Dev/a/y/z",
                           "/root/Dev/a/x", "/root/Dev/a/x/s", "/root/Dev/b"}));
    EXPECT_EQ(mirror.indexOf(QStringLiteral("/root/Dev/b")), 7) << "the index follows the insert";
}

// Being below an id is decided at the slash: "/root/ab" begins with the text "/root/a" but is a
// sibling, so it stays while "/root/a/b" goes.
TEST(ComponentMirrorList, RemovingASubtreeKeepsSiblingsThatShareAPrefix)
{
    auto mirror = mirrorOf({"/root", "/root/a", "/root/a/b", "/root/ab", "/root/c"});
    mirror.removeSubtree(QStringLiteral("/root/a"));
    EXPECT_EQ(mirror.ids(), (QStringList{"/root", "/root/ab", "/root/c"}));
    EXPECT_EQ(mirror.find(QStringLiteral("/root/a/b")), nullptr);
    // Two entries ahead of "/root/c" are gone, so its index falls from 4 to 2.
    EXPECT_EQ(mirror.indexOf(QStringLiteral("/root/c")), 2);
    // An empty id matches nothing; reading it as a prefix of all ids would clear the list.
    mirror.removeSubtree(QString());
    EXPECT_EQ(mirror.size(), 3);
    // Descendants whose own root is not in the mirror go too.
    mirror.insert(1, entriesOf({"/root/q/r", "/root/q/r/s"}));
    mirror.removeSubtree(QStringLiteral("/root/q"));
    EXPECT_EQ(mirror.ids(), (QStringList{"/root", "/root/ab", "/root/c"}));
    // Checks that the id lookup and the list still agree at each position after inserts and
    // removals; a stale index would show here.
    for (qsizetype index = 0; index < mirror.size(); ++index)
        EXPECT_EQ(mirror.indexOf(mirror.ids()[index]), index);
    EXPECT_EQ(mirror.indexOf(QStringLiteral("/root/q/r")), -1);
}

// An id is dropped when an ancestor is also listed, even if the ancestor comes later, as "/root/a"
// does after "/root/a/b". The survivors keep their input order, and "/root/x/y/z" stays because
// none of its ancestors is listed.
TEST(ComponentMirrorList, OnlyRootMostVanishedIdsAreKept)
{
    EXPECT_EQ(rootMostIds({"/root/a/b", "/root/a", "/root/ab", "/root/ab/c", "/root/x/y/z"}),
              (QStringList{"/root/a", "/root/ab", "/root/x/y/z"}));
    EXPECT_TRUE(isAtOrBelow(QStringLiteral("/root/a"), QStringLiteral("/root/a")));
    EXPECT_TRUE(isAtOrBelow(QStringLiteral("/root/a/b"), QStringLiteral("/root/a")));
    EXPECT_FALSE(isAtOrBelow(QStringLiteral("/root/ab"), QStringLiteral("/root/a")));
}

TEST(ComponentModels, TextForms)
{
    // Without an id the event speaks of the whole tree; with both id and property the two are
    // joined by a dot, as in the next check.
    EXPECT_EQ((ComponentStructureChangeEvent{ComponentStructureChangeKind::subtreeResynced,
                                             std::nullopt, std::nullopt})
                  .toString(),
              QStringLiteral("ComponentStructureChangeEvent(subtreeResynced, <whole tree>)"));
    EXPECT_EQ((ComponentStructureChangeEvent{ComponentStructureChangeKind::propertyRemoved,
                                             QStringLiteral("/root/a"), QStringLiteral("Settings")})
                  .toString(),
              QStringLiteral("ComponentStructureChangeEvent(propertyRemoved, /root/a.Settings)"));
    EXPECT_EQ(toString(ComponentStructureChangeKind::componentAdded),
              QStringLiteral("ComponentStructureChangeKind.componentAdded"));
    // Texts inside a list are shown without quotes, so "x" appears as a bare x.
    EXPECT_EQ((PropertyWriteEvent{QStringLiteral("/root/a"), QStringLiteral("Settings.Gain"),
                                  SendableList{1, 2.5, "x"}})
                  .toString(),
              QStringLiteral("PropertyWriteEvent(/root/a::Settings.Gain = [1, 2.5, x])"));
    EXPECT_EQ((AttributeChangeEvent{QStringLiteral("/root/a"), QStringLiteral("Active"), true})
                  .toString(),
              QStringLiteral("AttributeChangeEvent(/root/a.Active = true)"));
    EXPECT_EQ(sendableText(SendablePairs{{"a", SendableValue()}}), QStringLiteral("{a: null}"));
}

// Written values reach the write listeners as variants and leave the worker as events.
TEST(ComponentModels, VariantsOfWrittenValuesComeBackWhole)
{
    const SendableValue values[] = {
        SendableValue(),        true, std::int64_t{-3}, 2.5, "text", SendableList{1, "x"},
        SendablePairs{{"a", 1}}};
    for (const auto& value : values)
        EXPECT_EQ(fromVariant(toVariant(value)), value) << sendableText(value).toStdString();
    // Unsigned and float variants have to be accepted too. The value 1.5 is exact in a float, so
    // widening it to double cannot spoil the comparison.
    EXPECT_EQ(fromVariant(QVariant(7u)), SendableValue(7));
    EXPECT_EQ(fromVariant(QVariant(1.5f)), SendableValue(1.5));
}

TEST(ComponentModels, CopiesShareTheirPropertyListsAndKeepIdentity)
{
    Component entry;
    entry.globalId = QStringLiteral("/root/a");
    entry.tags = QStringList{QStringLiteral("t")};
    ComponentProperty gain;
    gain.name = QStringLiteral("Gain");
    entry.properties = makePropertyList({gain});
    const Component renamed = entry.copyWith({.name = QStringLiteral("A")});
    EXPECT_EQ(renamed.properties, entry.properties) << "one shared list";
    EXPECT_EQ(renamed.tags, entry.tags);
    // Naming a field in the argument replaces it even when the new value is empty, while a field
    // left out is kept. The copy loses its list, and the original still has its own.
    const Component dropped = entry.copyWith({.properties = ComponentPropertyList()});
    EXPECT_FALSE(dropped.cached());
    EXPECT_TRUE(entry.cached());
}

} // namespace
