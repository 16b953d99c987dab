/*
 * Each dialog call logs a line with its kind and the property or attribute name, then finishes at
 * once with the optional answer the test stored beforehand. An answer left unset comes back as an
 * empty optional. Pages and result views have nothing to return, so the log is their only trace.
 * Component watches are handed to the caller, while a plain pointer stays here for the test to
 * reach.
 */
#pragma once

// A scriptable stand-in for the editors, pages and component watches of the
// configuration pages: answers what the test put in and logs every call.

#include "answer_copy.h"

#include <QStringList>
#include <optional>
#include <quorvane_m/component_grid/grid_services.h>

namespace component_grid::testing {

class FakeGridEditors final : public GridEditors
{
public:
    QCoro::Task<std::optional<std::int64_t>> intDialog(EditorTarget target) override
    {
        log("int " + target.property.name);
        co_return copyOf(intAnswer);
    }
    QCoro::Task<std::optional<double>> floatDialog(EditorTarget target) override
    {
        log("float " + target.property.name);
        co_return copyOf(floatAnswer);
    }
    QCoro::Task<std::optional<std::pair<QString, bool>>>
    stringDialog(EditorTarget target, bool showAutoIncrement) override
    {
        // The flag is formatted as a number, so a property called ModuleName with auto increment
        // offered gives "string ModuleName 1".
        log(QStringLiteral("string %1 %2").arg(target.property.name).arg(showAutoIncrement));
        co_return copyOf(stringAnswer);
    }
    QCoro::Task<std::optional<common::Json>> structDialog(EditorTarget target) override
    {
        log("struct " + target.property.name);
        co_return copyOf(jsonAnswer);
    }
    QCoro::Task<std::optional<common::Json>> listDialog(EditorTarget target) override
    {
        log("list " + target.property.name);
        co_return copyOf(jsonAnswer);
    }
    QCoro::Task<std::optional<common::Json>> dictDialog(EditorTarget target) override
    {
        log("dict " + target.property.name);
        co_return copyOf(jsonAnswer);
    }
    QCoro::Task<> funcDialog(EditorTarget target) override
    {
        log("funcDialog " + target.property.name);
        co_return;
    }
    QCoro::Task<> procDialog(EditorTarget target) override
    {
        log("procDialog " + target.property.name);
        co_return;
    }
    QCoro::Task<std::optional<std::pair<QString, bool>>>
    attributeStringDialog(QWidget*, QString attribute, QString current, bridge::TreeNode,
                          bool showAutoIncrement) override
    {
        // Attribute, current text and flag are all logged, for example "attribute name AI0 0".
        log(QStringLiteral("attribute %1 %2 %3").arg(attribute, current).arg(showAutoIncrement));
        co_return copyOf(stringAnswer);
    }
    QCoro::Task<std::optional<bool>> colorPicker(QWidget*, QColor initial,
                                                 std::function<void(QColor)> changed,
                                                 bool showAutoIncrement) override
    {
        log(QStringLiteral("color %1 %2").arg(initial.name()).arg(showAutoIncrement));
        // The callback runs before the task finishes, so the caller sees the picked colour first
        // and the final answer second. It runs at most once, and must not be empty when a colour
        // is set, since calling an empty std::function throws.
        if (pickedColor)
            changed(*pickedColor);
        co_return copyOf(colorAnswer);
    }
    QCoro::Task<std::optional<std::vector<common::SignalInfo>>> chooseSignal(QWidget*) override
    {
        log("signals page");
        co_return copyOf(signalAnswer);
    }
    void openComponentPage(QWidget*, QString componentId) override { log("page " + componentId); }
    void showCallableResult(QWidget*, QString title, QString value) override
    {
        log("result " + title + " " + value);
    }
    void showCallableResultDialog(QWidget*, QString title, QString value) override
    {
        log("result dialog " + title + " " + value);
    }
    // Decided by a case-sensitive name prefix: "ConstGain" counts, "GetConst" does not. This query
    // is not logged.
    bool isConstCallable(const bridge::NodeProperty& property) const override
    {
        return property.name.startsWith(QStringLiteral("Const"));
    }
    std::unique_ptr<ComponentWatch> makeComponentWatch(QString componentId) override
    {
        log("watch " + componentId);
        auto made = std::make_unique<ComponentWatch>();
        // The pointer is taken before ownership passes to the caller. It is valid only while the
        // caller keeps the watch, and a later call replaces it.
        watch = made.get();
        return made;
    }

    std::optional<std::int64_t> intAnswer;
    std::optional<double> floatAnswer;
    // Shared by stringDialog and attributeStringDialog.
    std::optional<std::pair<QString, bool>> stringAnswer;
    // Shared by the struct, list and dict dialogs; the log tells which one was opened.
    std::optional<common::Json> jsonAnswer;
    // Independent of colorAnswer, so a test can report a colour change and still return an empty
    // answer.
    std::optional<QColor> pickedColor;
    std::optional<bool> colorAnswer;
    std::optional<std::vector<common::SignalInfo>> signalAnswer;
    ComponentWatch* watch = nullptr;
    QStringList calls;

private:
    void log(const QString& line) { calls.append(line); }
};

} // namespace component_grid::testing
