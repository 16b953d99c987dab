#include "quorvane_m/shell/ads_overlay.h"

#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/ui_kit/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

AdsOverlay::AdsOverlay(AdsBloc& bloc, std::function<void()> onClosed, QWidget* parent)
    : QWidget(parent), m_onClosed(std::move(onClosed)), m_title(new QLabel(this)),
      m_text(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    m_text->setWordWrap(true);
    auto* close = new QPushButton(AppLocalizations::ok, this);
    close->setMinimumHeight(ui_kit::kTouchTarget);
    column->addWidget(m_title);
    column->addWidget(m_text);
    column->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        if (m_onClosed)
            m_onClosed();
    });
    bloc.listen(this, [this](const AdsState& state) { rebuild(state); });
    rebuild(bloc.state());
}

void AdsOverlay::rebuild(const AdsState& state)
{
    const auto* loaded = std::get_if<AdsLoadedState>(&state);
    setVisible(loaded != nullptr);
    if (loaded) {
        m_title->setText(loaded->content.title);
        m_text->setText(loaded->content.text);
    }
}

} // namespace shell
