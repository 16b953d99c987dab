#pragma once

// The rows of the dialogs' option lists and the radio-list card.

#include "quorvanem/ui_kit/detail/dialog_card.h"
#include "quorvanem/ui_kit/notification_dialogs.h"

#include <QAbstractButton>
#include <optional>
#include <vector>

class QScrollArea;

namespace ui_kit::detail {

// One tappable row: a radio mark (or none), the label cut with an ellipsis and
// an optional green badge 8 to its right.
class OptionRow : public QAbstractButton
{
    Q_OBJECT

public:
    OptionRow(const RadioOption& option, int fontSize, int height, bool radio, QWidget* parent);

    const QString& label() const { return m_option.label; }
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);
    // The badge's box, empty without a badge; in row coordinates.
    QRect badgeRect() const;
    // The label as painted: whole, or cut with "…" when the row is too narrow.
    QString shownLabel() const;
    // The least width that shows the label and its badge whole.
    int wantedWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect labelArea() const;

    RadioOption m_option;
    int m_fontSize;
    int m_height;
    bool m_radio;
    bool m_marked = false;
};

// Title, a radio list area min(56 per row, window height − 280, 200) high and
// as wide as its widest row (its scroll bar beside it), at least
// `look.minListWidth` and at most what the window leaves, and the cancel button.
class RadioListCard : public DialogCard
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 56;
    static constexpr int kMaxListHeight = 200;
    static constexpr int kWindowAllowance = 280;

    RadioListCard(const QString& title, const std::vector<RadioOption>& options,
                  const std::optional<QString>& selectedLabel, const RadioListLook& look);

    QScrollArea* listArea() const { return m_list; }
    void onWindowSize(QSize window) override;

private:
    QScrollArea* m_list;
    int m_rows;
    int m_minWidth;
    int m_widestRow = 0;
};

} // namespace ui_kit::detail
