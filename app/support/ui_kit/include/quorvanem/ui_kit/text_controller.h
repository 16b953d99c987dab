#pragma once

// The text of an input field that outlives the field: the caller keeps it, a
// dialog edits it (directly or through a copy) and the caller reads it back.

#include <QObject>
#include <QString>

namespace ui_kit {

class TextController : public QObject
{
    Q_OBJECT

public:
    explicit TextController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), m_text(std::move(text))
    {}

    const QString& text() const { return m_text; }
    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged(m_text);
    }

signals:
    void textChanged(const QString& text);

private:
    QString m_text;
};

} // namespace ui_kit
