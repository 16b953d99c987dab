#include "quorvanem/ui_kit/bar_title.h"

#include "quorvanem/ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ui_kit {

QLabel* addBarTitle(QHBoxLayout* row, const QString& text, QWidget* bar)
{
    auto* title = new QLabel(text, bar);
    title->setObjectName(QStringLiteral("title"));
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    row->addSpacing(kTouchTarget);
    return title;
}

} // namespace ui_kit
