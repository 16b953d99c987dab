#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace ui_kit {

// A frameless scroll area taking the rest of `page`, holding a column without margins or
// spacing whose items stay at the top; rows go in before its closing stretch.
inline QVBoxLayout* addScrolledColumn(QVBoxLayout& page, QWidget* owner)
{
    auto* scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    scroll->setWidget(body);
    page.addWidget(scroll, 1);
    return column;
}

} // namespace ui_kit
