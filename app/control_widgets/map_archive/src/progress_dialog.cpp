/*
 * Holds a done/total pair that signals its changes, and a modal dialog that redraws its bar and
 * status line from that pair. Code doing the work calls set(); changed() then leads to rebuild(),
 * which reads the pair afresh. The dialog keeps only a reference, so the pair must outlive it.
 */
#include "quorvane/map/progress_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace map::detail {

ProgressValue::ProgressValue(std::int64_t done, std::int64_t total) : m_value(done, total) {}

void ProgressValue::set(std::int64_t done, std::int64_t total)
{
    // Setting an equal pair emits nothing, so repeated reports cause no redraw.
    if (m_value == std::pair(done, total))
        return;
    m_value = {done, total};
    emit changed();
}

ProgressDialog::ProgressDialog(const QString& title, ProgressValue& progress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_progress(progress), m_bar(new QProgressBar(this)), m_status(new QLabel(this))
{
    setModal(true);
    setWindowTitle(title);
    setMinimumWidth(360);
    auto* heading = new QLabel(title, this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    m_bar->setTextVisible(false);
    m_bar->setMinimumHeight(8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(m_bar);
    layout->addWidget(m_status);
    connect(&m_progress, &ProgressValue::changed, this, &ProgressDialog::rebuild);
    // changed() tells only of later changes, so the pair's present value is drawn here.
    rebuild();
}

QString ProgressDialog::statusText() const
{
    return m_status->text();
}

void ProgressDialog::rebuild()
{
    const auto [done, total] = m_progress.value();
    if (total < 1) {
        // A range of 0 to 0 puts QProgressBar in its busy state; returning here also keeps a zero
        // total out of the division.
        m_bar->setRange(0, 0);
        m_status->setText(QStringLiteral("Reading file…"));
        return;
    }
    // The bar's range is an int; a per-mille scale holds any 64-bit pair.
    m_bar->setRange(0, 1000);
    // 1 of 3 gives 333; 12 of 10 is clamped to 1000.
    const double ratio =
        std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    m_bar->setValue(static_cast<int>(ratio * 1000));
    m_status->setText(QStringLiteral("%1 / %2 tiles").arg(done).arg(total));
}

void ProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject and hide itself on Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace map::detail
