// Component search over the mirror: every query word is fuzzily matched
// against a component's own fields, its property names and the attribute
// names, and may be satisfied by a folder-free ancestor. Properties the mirror
// lacks are loaded on the way and written back.
#include "engine/opendaq.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace bridge {

namespace {

using AncestorScores = QHash<QString, std::optional<double>>;

// What one component contributed to a query. matchedComponent stays false if words were met by
// properties or attribute names alone.
struct ComponentMatch
{
    QList<AttributeMatch> matchedAttributes;
    bool matchedComponent = false;
    QList<PropertyMatch> matchedProperties;
};

const QString attributeNames[] = {QStringLiteral("Name"), QStringLiteral("Description"),
                                  QStringLiteral("Active"), QStringLiteral("Visible")};

// A later score replaces an earlier one only when strictly higher.
void keepHigher(std::optional<double>& best, const std::optional<double>& score)
{
    if (score && (!best || *score > *best))
        best = score;
}

// Walks the property tree depth first. A property is scored by its own name, not by its path, and
// its children are visited even if it does not match itself. With "max", a property Max below
// Range is found with the path Range, Max.
void collectPropertyMatches(const std::vector<ComponentProperty>& properties, const QString& word,
                            const QStringList& pathSoFar, QList<PropertyMatch>& output)
{
    for (const auto& property : properties) {
        QStringList path = pathSoFar;
        path.append(property.name);
        if (const auto score = fuzzyScore(word, property.name))
            output.append(PropertyMatch{property, path, *score});
        if (property.properties && !property.properties->empty())
            collectPropertyMatches(*property.properties, word, path, output);
    }
}

// One match per key, the strictly higher score kept, in first-appearance order.
template <typename Match, typename KeyOf>
QList<Match> mergeMatches(const QList<Match>& matches, KeyOf keyOf)
{
    // New keys are appended and nothing is removed, so the stored positions stay valid. Scores A
    // 3, B 5, A 4 leave A at position 0 with 4 and B at 1; the sort then gives B, A. Being stable,
    // it keeps equal scores in order of first appearance.
    QList<Match> kept;
    QHash<QString, qsizetype> positions;
    for (const auto& match : matches) {
        const QString key = keyOf(match);
        const auto found = positions.constFind(key);
        if (found == positions.cend()) {
            positions.insert(key, kept.size());
            kept.append(match);
        } else if (match.score > kept[*found].score) {
            kept[*found] = match;
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Match& a, const Match& b) { return a.score > b.score; });
    return kept;
}

// Scores are kept per ancestor and word for the whole search, since siblings share their
// ancestors. Words come from a split at blanks and contain no space, so the last space in the key
// separates id and word without ambiguity.
std::optional<double> bestAncestorScore(const std::vector<Component>& ancestors,
                                        const QString& word, AncestorScores& cache)
{
    std::optional<double> best;
    for (const auto& ancestor : ancestors) {
        const QString key = ancestor.globalId + QLatin1Char(' ') + word;
        auto found = cache.constFind(key);
        // An ancestor that does not match is stored as an empty optional, so misses are not scored
        // again either.
        if (found == cache.cend())
            found = cache.insert(key, matchComponentFields(ancestor, word));
        keepHigher(best, *found);
    }
    return best;
}

// Each word must be met by the component or by an ancestor, and at least one by the component
// itself. For "amp gain", a component named gain below amp is a match; for "amp" alone it is not,
// because the ancestor would be the sole reason.
std::optional<ComponentMatch> evaluateComponentMatch(const Component& component,
                                                     const std::vector<Component>& ancestors,
                                                     const QStringList& words,
                                                     AncestorScores& cache, bool includeProperties)
{
    ComponentMatch match;
    QList<PropertyMatch> properties;
    QList<AttributeMatch> attributes;
    bool matchedSelf = false;
    for (const auto& word : words) {
        const auto own = matchComponentFields(component, word);
        QList<PropertyMatch> wordProperties;
        QList<AttributeMatch> wordAttributes;
        // The cached() test guards the dereference: a component whose properties were not loaded
        // is judged by its other texts.
        if (includeProperties && component.cached())
            collectPropertyMatches(*component.properties, word, {}, wordProperties);
        if (includeProperties)
            wordAttributes = matchAttributeNames(word);
        std::optional<double> best = own;
        for (const auto& found : wordProperties)
            keepHigher(best, found.score);
        for (const auto& found : wordAttributes)
            keepHigher(best, found.score);
        // Ancestors are asked only about words the component cannot meet itself. Their score
        // serves as a yes or no and adds nothing to the matches.
        if (!best) {
            if (!bestAncestorScore(ancestors, word, cache))
                return std::nullopt;
            continue;
        }
        if (own)
            match.matchedComponent = true;
        properties.append(wordProperties);
        attributes.append(wordAttributes);
        matchedSelf = true;
    }
    if (!matchedSelf)
        return std::nullopt;
    // Two words can hit the same property, so the dotted path is the key that folds them into one
    // entry with the higher score.
    match.matchedProperties = mergeMatches(
        properties, [](const PropertyMatch& found) { return found.path.join(QLatin1Char('.')); });
    match.matchedAttributes =
        mergeMatches(attributes, [](const AttributeMatch& found) { return found.attribute; });
    return match;
}

ComponentPathRecord pathRecord(const Component& component)
{
    return ComponentPathRecord{component.globalId, componentKindName(component.kind),
                               component.name.isEmpty() ? component.localId : component.name};
}

} // namespace

// Looks for the letters of word in order, gaps allowed, ignoring case, and gives no score if one
// is missing. Runs of adjacent letters, a tight span and an early start raise the score. "am" in
// "gamma": 1 for the a, 2 for the adjoining m, 4/2 for the span and 1 - 1/5 for the start make
// 5.8.
std::optional<double> fuzzyScore(const QString& word, const QString& candidate)
{
    const QString w = word.toLower();
    const QString c = candidate.toLower();
    // Tested before the candidate, so an empty word matches an empty candidate as well, with the
    // lowest score.
    if (w.isEmpty())
        return 0.0;
    if (c.isEmpty())
        return std::nullopt;
    // The scan takes the first fitting letter and does not go back: "ab" in "a_ab" pairs the first
    // a with the b at the end, although the two stand together later.
    qsizetype position = 0;
    qsizetype run = 0;
    qsizetype last = -1;
    qsizetype first = -1;
    double score = 0.0;
    for (qsizetype index = 0; index < c.size() && position < w.size(); ++index) {
        if (c.at(index) != w.at(position))
            continue;
        ++position;
        if (first < 0)
            first = index;
        // last starts at -1, so a hit on the very first letter counts as part of a run and earns 2
        // instead of 1. Within a run the gain grows by one per letter: 2, 3, 4.
        if (index == last + 1) {
            score += double(run + 2);
            ++run;
        } else {
            score += 1.0;
            run = 0;
        }
        last = index;
    }
    if (position < w.size())
        return std::nullopt;
    // At least one letter has matched by now, so first and last are set and the span is 1 or more.
    const double length = double(w.size());
    return score + length * length / double(last - first + 1) +
           (1.0 - double(first) / double(c.size()));
}

std::optional<double> matchComponentFields(const Component& component, const QString& word)
{
    std::optional<double> best = fuzzyScore(word, component.name);
    keepHigher(best, fuzzyScore(word, component.description));
    const QString state = component.active ? QStringLiteral("active") : QStringLiteral("inactive");
    const QString lowered = word.toLower();
    // The state has to start with the word, as a plain fuzzy match would find "act" inside
    // "inactive" too. Three letters are the minimum, so "in" does not select the inactive
    // components.
    if (lowered.size() >= 3 && state.startsWith(lowered))
        keepHigher(best, fuzzyScore(word, state));
    return best;
}

// Depends on the word alone, not on a component or its attribute values: with includeProperties,
// "name" is met by whichever component is tested. Words under three letters are left out, since
// "ti" would already hit both Description and Active.
QList<AttributeMatch> matchAttributeNames(const QString& word)
{
    QList<AttributeMatch> matches;
    if (word.toLower().size() < 3)
        return matches;
    for (const auto& name : attributeNames) {
        if (const auto score = fuzzyScore(word, name))
            matches.append(AttributeMatch{name, *score});
    }
    return matches;
}

// Orders the components level by level, with a folder replaced by what it contains. Entries whose
// parent is not in the list count as top level, so a partial list still yields results.
std::vector<Component> searchableBreadthFirstOrder(const std::vector<Component>& components)
{
    QSet<QString> ids;
    for (const auto& component : components)
        ids.insert(component.globalId);
    // Holds pointers into the caller's vector, which must stay unchanged during this call; the
    // result gets copies.
    QHash<QString, std::vector<const Component*>> filed;
    std::vector<const Component*> topLevel;
    for (const auto& component : components) {
        const auto slash = component.globalId.lastIndexOf(QLatin1Char('/'));
        // "/a/b" has the parent "/a". In "/a" the slash is at 0, which leaves the parent empty and
        // makes the entry top level.
        const QString parent = slash > 0 ? component.globalId.left(slash) : QString();
        if (!parent.isEmpty() && ids.contains(parent))
            filed[parent].push_back(&component);
        else
            topLevel.push_back(&component);
    }
    std::function<void(const std::vector<const Component*>&, std::vector<Component>&)> reported =
        [&](const std::vector<const Component*>& list, std::vector<Component>& into) {
            for (const auto* component : list) {
                // A hidden component is left out together with what lies below it, because its
                // children are reached solely through it.
                if (!component->visible)
                    continue;
                if (component->kind == opendaq::ComponentKind::folder) {
                    const auto below = filed.constFind(component->globalId);
                    if (below != filed.cend())
                        reported(*below, into);
                } else {
                    into.push_back(*component);
                }
            }
        };
    std::vector<Component> result;
    reported(topLevel, result);
    // result grows while it is walked, which is what makes the order breadth first. An index is
    // needed here: push_back may move the elements and would invalidate iterators.
    for (size_t index = 0; index < result.size(); ++index) {
        const auto below = filed.constFind(result[index].globalId);
        if (below != filed.cend())
            reported(*below, result);
    }
    return result;
}

// Works on a copy of the mirror and gives up the thread from time to time, so other work can run
// between two steps. Matches are returned in breadth-first order, not sorted by score. A blank
// query or an empty mirror gives an empty success without needing an instance.
QCoro::Task<OpenDAQResult> OpenDAQ::searchComponents(QString query, bool includeProperties)
{
    constexpr int loadsPerYield = 8;
    constexpr int visitsPerYield = 500;
    const QString trimmed = query.trimmed();
    ComponentSearchResultList results;
    if (trimmed.isEmpty())
        co_return OpenDAQResult::success(QVariant::fromValue(results));
    // The mirror may change while the coroutine is suspended; the copy keeps the order and the
    // ancestors consistent for the whole search.
    const std::vector<Component> copy = m_mirror.entries();
    if (copy.empty())
        co_return OpenDAQResult::success(QVariant::fromValue(results));
    std::shared_ptr<opendaq::Device> root;
    // The SDK is needed just for loading properties. If they are not wanted or are present
    // already, the search works without an instance.
    if (includeProperties &&
        std::any_of(copy.begin(), copy.end(), [](const Component& c) { return !c.cached(); })) {
        const auto instance = sharedInstance(_daq());
        if (!instance)
            co_return OpenDAQResult::failure(
                std::make_shared<OpenDAQInstanceNotAssignedException>());
        root = instance->rootDevice();
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = trimmed.split(blanks, Qt::SkipEmptyParts);
    const auto ordered = searchableBreadthFirstOrder(copy);
    const auto index = indexComponents(copy);
    AncestorScores cache;
    int loads = 0;
    int visits = 0;
    for (const auto& listed : ordered) {
        Component component = listed;
        if (includeProperties && !component.cached() && root) {
            // Looked up afresh because the mirror may have changed during a pause. Properties
            // loaded meanwhile are reused; if the component is gone, the index is negative and the
            // loaded list serves this search alone.
            const auto live = m_mirror.indexOf(component.globalId);
            if (live >= 0 && m_mirror.entries()[size_t(live)].cached()) {
                component = m_mirror.entries()[size_t(live)];
            } else {
                auto properties = _fetchPropertiesForComponent(root, component);
                component =
                    component.copyWith({.properties = makePropertyList(std::move(properties))});
                if (live >= 0)
                    m_mirror.replace(live, component);
                // Loading is the costly step, so eight loads already lead to a pause. That pause
                // also restarts the visit count.
                if (++loads == loadsPerYield) {
                    loads = 0;
                    visits = 0;
                    if (!co_await m_yield->next())
                        throw std::runtime_error("the worker is ending");
                }
            }
        }
        if (++visits == visitsPerYield) {
            visits = 0;
            // A false answer means the worker is ending, and the exception leaves the search
            // without touching the engine again.
            if (!co_await m_yield->next())
                throw std::runtime_error("the worker is ending");
        }
        const auto ancestors = folderFreeAncestors(index, component.globalId);
        const auto match =
            evaluateComponentMatch(component, ancestors, words, cache, includeProperties);
        if (!match)
            continue;
        ComponentSearchResult result;
        result.component = component;
        for (const auto& ancestor : ancestors)
            result.path.append(pathRecord(ancestor));
        result.matchedComponent = match->matchedComponent;
        result.matchedProperties = match->matchedProperties;
        result.matchedAttributes = match->matchedAttributes;
        results.append(std::move(result));
    }
    co_return OpenDAQResult::success(QVariant::fromValue(results));
}

} // namespace bridge
