#pragma once

// What every component view holds from the page's drawings and from its
// visibility, kept in one place: the state holder and component id, the lost
// connection and the lock, the addable block types, the details section the
// page hands over, the live values and whether the view is on screen. Each
// view adds its own sections and draws them in `redraw`.

#include "quorvane_m/component/component_page.h"
#include "quorvane_m/component_views/live_signal_values.h"
#include "quorvanem/bridge/daq_types.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace component_views {

class ComponentViewBase : public QWidget
{
    Q_OBJECT

public:
    // A new drawing of the page.
    void setInputs(const component::ComponentBodyInputs& inputs);
    component::ComponentCubit* cubit() const { return m_cubit; }
    const QString& componentId() const { return m_componentId; }

    LiveSignalValues& liveValues() { return *m_live; }
    bool isViewVisible() const { return m_visible; }
    // What a visibility report does.
    void onVisibilityChanged(double fraction);

protected:
    // `key` names the live values and the visibility watch, with the
    // component id. The view calls setInputs once its widgets are made.
    ComponentViewBase(QString key, const component::ComponentBodyInputs& inputs, QWidget* parent);

    void makeLiveValues(LiveSignalValuesDeps deps, bool numericOnly = false);
    // Each change of the visible fraction reaches onVisibilityChanged a turn later.
    void watchVisibility();

    virtual void redraw() = 0;
    // Off screen the live values stop polling; either way the view is drawn again.
    virtual void applyVisibility(bool visible);

    QPointer<component::ComponentCubit> m_cubit;
    QString m_componentId;
    bool m_disconnected = false;
    bool m_readOnly = false;
    bridge::DaqFunctionBlockTypeList m_types;
    std::unique_ptr<LiveSignalValues> m_live;
    bool m_visible = true;
    // Made by the view where its details go; holds the section handed last.
    QWidget* m_detailsHolder = nullptr;
    QPointer<QWidget> m_details;

private:
    QString m_key;
};

} // namespace component_views
