#pragma once

// The title bar of the component feature's full-screen pages: a bar of 56 px
// with a back arrow that pops the page's stack; the caller fills the row.

#include "quorvanem/ui_kit/navigation_stack.h"
#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace component::detail {

inline QWidget* makePageTitleBar(QWidget* page, const QString& name, QHBoxLayout*& row)
{
    auto* bar = new QWidget(page);
    bar->setObjectName(name);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#%1 { background: %2; }").arg(name, ui_kit::colors::bar.name()));
    bar->setFixedHeight(56);
    row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    auto* back = new QPushButton(QStringLiteral("arrow_back"), bar);
    back->setObjectName(name + QStringLiteral("Back"));
    back->setFont(ui_kit::iconFont(24));
    back->setFlat(true);
    back->setFixedSize(ui_kit::kTouchTarget, ui_kit::kTouchTarget);
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        if (auto* stack = ui_kit::NavigationStack::of(page))
            stack->pop();
    });
    row->addWidget(back);
    return bar;
}

} // namespace component::detail
