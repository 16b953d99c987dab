#pragma once

// The add-instrument sheet: one row per instrument kind. A row closes the
// sheet, lets the operator pick the instrument's source (signals, a GPS
// group, a device property, a picture, or nothing for a button), makes the
// instrument with its kind's defaults and adds it to the view it was opened
// for. A choice that makes no instrument ends the row without a word.

#include "quorvane_m/live_views/live_deps.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace ui_kit {
class BottomSheet;
}

namespace live_views {

enum class AddWidgetRow
{
    digitalMeter,
    analogMeter,
    recorder,
    fft,
    map,
    bar,
    vectorScope,
    recorder2d,
    button,
    led,
    image,
    generalProperty,
};

// The rows in the sheet's order.
const std::vector<AddWidgetRow>& addWidgetRows();
QString addWidgetRowLabel(AddWidgetRow row);

// The pictures of the five rows that show one ("images/display.png",
// "images/speed.png", "images/combo-chart.png", "images/fft.png",
// "images/bar.png"), drawn for the app.
QPixmap rowPicture(const QString& asset, int size);

class AddWidgetSheet : public QWidget
{
    Q_OBJECT

public:
    AddWidgetSheet(std::function<void(AddWidgetRow)> onRow, int listHeight,
                   QWidget* parent = nullptr);

    QWidget* titleBar() const { return m_titleBar; }
    // The row of that kind.
    QWidget* row(AddWidgetRow kind) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_titleBar;
    std::map<AddWidgetRow, QWidget*> m_rows;
};

// Shows the sheet over `screen`'s window for view `pageIndex` and returns at
// once; the chosen row's work goes on after the sheet has closed.
ui_kit::BottomSheet* addNewWidgetBottomSheet(QWidget* screen, int pageIndex, LiveDeps deps);

// The work of one row, from the closing of the sheet to the instrument's
// hand-over; also for tests.
QCoro::Task<> runAddWidgetRow(QPointer<QWidget> screen, int pageIndex, AddWidgetRow row,
                              LiveDeps deps);

} // namespace live_views
