#pragma once

// The full page "Select property": a search over the connected device's
// component tree by free text, its hits as a tree below their ancestors, and
// one row per property, attribute, function or procedure of a hit. Tapping a
// row closes the page with the picked item; back gives nothing. The page owns
// its search state holder.

#include "quorvane_m/property_picker/component_search_bloc.h"
#include "quorvane_m/property_picker/property_picker_result.h"
#include "quorvane_m/property_picker/search_tree.h"
#include "quorvanem/common/clock.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui_kit {
class NavigationStack;
}

namespace property_picker {

namespace detail {
class ValueLabel;
}

class PropertyPickerPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTypingDelay{300};

    PropertyPickerPage(connection::OpenDAQRepository& repository,
                       common::Clock& clock = common::SystemClock::instance(),
                       QWidget* parent = nullptr);
    // Over a search holder of the caller's making.
    PropertyPickerPage(std::unique_ptr<ComponentSearchBloc> bloc, common::Clock& clock,
                       QWidget* parent = nullptr);
    ~PropertyPickerPage() override;

    // Pushes the page; the picked item, or nothing after back.
    static QCoro::Task<std::optional<PropertyPickerResult>>
    open(ui_kit::NavigationStack& stack, connection::OpenDAQRepository& repository,
         common::Clock& clock = common::SystemClock::instance());

    ComponentSearchBloc& bloc() const { return *m_bloc; }
    QLineEdit* searchField() const { return m_field; }
    QPushButton* clearButton() const { return m_clear; }
    // The state's part below the divider.
    QWidget* resultsContent() const { return m_content; }
    bool isTypingTimerRunning() const { return m_typingTimer != nullptr; }

    // The operator's gestures, also for tests.
    void submit();
    void clear();
    // Closes the page with the item.
    void pick(const PropertyPickerResult& result);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void onTextChanged(const QString& text);
    void send(const QString& query);
    void onState(const ComponentSearchState& state);
    void setContent(QWidget* content);
    QWidget* centredText(const QString& text, bool bold, int pixelSize);
    QWidget* resultTree(const SearchTreeNode& root);
    QWidget* nodeTile(const SearchTreeNode& node, QWidget* parent);
    QWidget* ancestorTile(const SearchTreeNode& node, QWidget* parent);
    QWidget* hitTile(const SearchTreeNode& node, QWidget* parent);
    QWidget* propertyRow(const bridge::ComponentSearchResult& result,
                         const bridge::PropertyMatch& match, QWidget* parent);
    QWidget* attributeRow(const bridge::ComponentSearchResult& result, const QString& attribute,
                          QWidget* parent);
    QWidget* row(const QString& title, const QString& subtitle, const QString& value, bool enabled,
                 std::function<void()> onTap, QWidget* parent);
    int valueColumnWidth() const;

    std::unique_ptr<ComponentSearchBloc> m_bloc;
    common::Clock& m_clock;
    std::unique_ptr<common::ClockTimer> m_typingTimer;
    QLineEdit* m_field = nullptr;
    QPushButton* m_clear = nullptr;
    QVBoxLayout* m_resultsColumn = nullptr;
    QWidget* m_content = nullptr;
    QList<QPointer<detail::ValueLabel>> m_valueLabels;
    bool m_picked = false;
};

} // namespace property_picker
