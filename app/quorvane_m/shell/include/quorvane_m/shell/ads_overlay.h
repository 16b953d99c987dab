#pragma once

// Shows the promotional content of AdsBloc over a page; hidden while there is
// none, which, with no content source, is always.

#include "quorvane_m/shell/ads_bloc.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace shell {

class AdsOverlay : public QWidget
{
    Q_OBJECT

public:
    AdsOverlay(AdsBloc& bloc, std::function<void()> onClosed, QWidget* parent = nullptr);

private:
    void rebuild(const AdsState& state);

    std::function<void()> m_onClosed;
    QLabel* m_title;
    QLabel* m_text;
};

} // namespace shell
