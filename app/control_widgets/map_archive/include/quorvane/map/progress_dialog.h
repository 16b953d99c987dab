#pragma once

#include <QDialog>
#include <QObject>
#include <cstdint>
#include <utility>

class QLabel;
class QProgressBar;

namespace map::detail {

// The (done, total) pair an export or import updates; the code that opens the
// dialog owns it.
class ProgressValue : public QObject
{
    Q_OBJECT
public:
    explicit ProgressValue(std::int64_t done = 0, std::int64_t total = 1);
    std::pair<std::int64_t, std::int64_t> value() const { return m_value; }
    void set(std::int64_t done, std::int64_t total);

signals:
    void changed();

private:
    std::pair<std::int64_t, std::int64_t> m_value;
};

// Modal, without buttons and deaf to Escape: only its opener closes it.
class ProgressDialog : public QDialog
{
    Q_OBJECT
public:
    ProgressDialog(const QString& title, ProgressValue& progress, QWidget* parent = nullptr);

    QString statusText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    void rebuild();

    ProgressValue& m_progress;
    QProgressBar* m_bar;
    QLabel* m_status;
};

} // namespace map::detail
