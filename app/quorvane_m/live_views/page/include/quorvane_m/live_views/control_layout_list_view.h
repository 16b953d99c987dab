#pragma once

// The pager of the live tab: one page per view and, while the operator may
// add views, an empty page after the last one; coming to rest on it adds a
// view. The page dots sit below it, the add-instrument button over it, and
// the walkthrough's hint covers both until it is dismissed.

#include "quorvane_m/live_views/live_deps.h"
#include "quorvane_m/live_views/view_pager.h"
#include "quorvane_m/shell/walkthrough_bubbles.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace live_views {

class LivePageController;
class PageDots;

class ControlLayoutListView : public QWidget
{
    Q_OBJECT

public:
    // (screen, view index): opens the add-instrument sheet.
    using OpenSheet = std::function<void(QWidget* screen, int pageIndex)>;

    ControlLayoutListView(LiveDeps deps, LivePageController& controller, OpenSheet openSheet,
                          QWidget* parent = nullptr);
    ~ControlLayoutListView() override;

    // Null while there are no views.
    ViewPager* pager() const { return m_pager; }
    PageDots* dots() const { return m_dots; }
    QPushButton* addButton() const { return m_addButton; }
    QWidget* hintLayer() const { return m_hintLayer; }
    shell::LivePageTooltip* hintBubble() const { return m_hintBubble; }

    int knownViewCount() const { return m_knownViewCount; }
    const QString& pagerKey() const { return m_pagerKey; }
    bool hasExtraPage() const { return m_extraPage; }
    bool isHintShown() const { return m_hint; }
    // The view the add button gives a new instrument: ceil of the position,
    // but never past the last view.
    int addTargetPage() const;

    // What pressing the add button does.
    void pressAddButton();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onViewsState(const ViewsState& state);
    void rebuild();
    void resetPager();
    void onPosition(double position);
    void placeOverlays();
    void refreshAddButton();
    void refreshHint();
    void dismissHint(bool done);
    QWidget* buildPage(int index, QWidget* parent);
    QString pageIdentity(int index) const;
    int viewCount() const;

    LiveDeps m_deps;
    LivePageController& m_controller;
    OpenSheet m_openSheet;
    QWidget* m_area;
    QWidget* m_blank;
    QPointer<ViewPager> m_pager;
    PageDots* m_dots;
    QPushButton* m_addButton;
    QWidget* m_hintLayer;
    QPointer<shell::LivePageTooltip> m_hintBubble;

    int m_knownViewCount = 0;
    QString m_pagerKey = QStringLiteral("pageController");
    QString m_builtKey;
    bool m_extraPage = false;
    bool m_hint = false;
    bool m_refitting = false;
};

} // namespace live_views
