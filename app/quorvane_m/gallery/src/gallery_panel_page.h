#pragma once

// A settings page's panel area for the panels' scenarios: the panel at its
// top, its dialogs over the area.

#include "quorvane_m/widget_settings/panel_values.h"

#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

namespace gallery {

// `make` makes the panel when given, else the panel's own constructor does.
template <typename Panel>
std::unique_ptr<QWidget>
galleryPanelPage(const typename Panel::ValuesType& values, QSize size = {640, 720},
                 std::function<Panel*(const widget_settings::PanelContext&, QWidget*)> make = {})
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName("GalleryPanelPage");
    page->setStyleSheet("#GalleryPanelPage { background: #121212; }");
    page->resize(size);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    widget_settings::PanelContext context;
    context.screen = page.get();
    column->addWidget(make ? make(context, page.get()) : new Panel(values, context, page.get()));
    column->addStretch(1);
    return page;
}

} // namespace gallery
