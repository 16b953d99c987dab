#include "editor_widgets.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <quorvanem/common/json.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/common/utf8.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

void EditorField::setMessage(const QString& text) const
{
    detail::showFieldMessage(message, text);
}

namespace detail {

namespace {

constexpr const char* kMessageProperty = "editorFieldMessage";

// The bounded area `widget` sits in, if any.
QScrollArea* boundedAreaOf(QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up);
            area && area->property("boundedMax").isValid() && area->widget() &&
            area->widget()->isAncestorOf(widget))
            return area;
    return nullptr;
}

} // namespace

QSize screenSizeFor(const QWidget* context)
{
    const QWidget* top = context ? context->window() : nullptr;
    if (top && (top->isVisible() || top->testAttribute(Qt::WA_Resized)))
        return top->size();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().size();
    return {800, 600};
}

void styleDialogCard(QWidget* card, const QString& name)
{
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#%1 { background: white; border-radius: 12px; }"
                       " QLabel { color: black; background: transparent; }"
                       " QLineEdit { color: black; background: white; border: none;"
                       " border-bottom: 1px solid #888888; font-size: 18px; padding: 6px 0; }"
                       " QLineEdit:read-only { color: #555555; }"
                       " QRadioButton, QCheckBox { color: black; background: transparent;"
                       " font-size: 16px; spacing: 10px; }"
                       " QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px;"
                       " border: 2px solid #757575; background: white; }"
                       " QRadioButton::indicator:checked { border: 2px solid #2196F3;"
                       " background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
                       " stop:0 #2196F3, stop:0.55 #2196F3, stop:0.6 white, stop:1 white); }"
                       " QCheckBox::indicator { width: 16px; height: 16px; border-radius: 2px;"
                       " border: 2px solid #757575; background: white; }"
                       " QCheckBox::indicator:checked { border: 2px solid #2196F3;"
                       " background: #2196F3; }"
                       " QComboBox { color: black; background: #EEEEEE; font-size: 15px;"
                       " padding: 4px 8px; }"
                       " QComboBox QAbstractItemView { color: black; background: white; }"
                       " QScrollArea, #editorBody { background: transparent; }")
            .arg(name));
}

QLabel* dialogTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: black; font-size: 20px; font-weight: 500;"));
    return title;
}

QWidget* dialogDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    return line;
}

EditorField makeEditorField(QWidget* parent, QBoxLayout* into, const QString& name,
                            const QString& text, const QString& label)
{
    if (!label.isEmpty()) {
        auto* caption = new QLabel(label, parent);
        caption->setObjectName(name + QStringLiteral("_label"));
        caption->setStyleSheet(QStringLiteral("color: #666666; font-size: 13px;"));
        into->addWidget(caption);
    }
    EditorField field;
    field.edit = new QLineEdit(text, parent);
    field.edit->setObjectName(name);
    field.edit->setMinimumHeight(ui_kit::kTouchTarget);
    into->addWidget(field.edit);
    field.message = new QLabel(parent);
    field.message->setObjectName(name + QLatin1String(editor_names::messageSuffix));
    field.message->setWordWrap(true);
    field.message->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 13px;"));
    field.message->setProperty(kMessageProperty, true);
    field.message->hide();
    into->addWidget(field.message);
    return field;
}

QPushButton* textButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setMinimumHeight(ui_kit::kTouchTarget);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; "
                                         "border: none; font-size: 20px; padding: 0 12px; }")
                              .arg(ui_kit::colors::primary.name()));
    return button;
}

QPushButton* raisedButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMinimumHeight(ui_kit::kTouchTarget);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; "
                                         "border: none; border-radius: 4px; font-size: 20px; "
                                         "padding: 0 16px; }")
                              .arg(ui_kit::colors::primary.name()));
    return button;
}

QScrollArea* boundedArea(QWidget* body, int minHeight, int maxHeight, bool alwaysScrollBar,
                         QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(alwaysScrollBar ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAsNeeded);
    body->setObjectName(body->objectName().isEmpty() ? QStringLiteral("editorBody")
                                                     : body->objectName());
    area->setWidget(body);
    area->setProperty("boundedMin", std::max(0, minHeight));
    area->setProperty("boundedMax", std::max(std::max(0, minHeight), maxHeight));
    fitBoundedArea(area);
    return area;
}

void fitBoundedArea(QScrollArea* area)
{
    QWidget* body = area->widget();
    const int low = area->property("boundedMin").toInt();
    const int high = area->property("boundedMax").toInt();
    body->adjustSize();
    const int wanted = body->sizeHint().height();
    area->setFixedHeight(std::clamp(wanted, low, high));
}

void showFieldMessage(QLabel* message, const QString& text)
{
    if (!message)
        return;
    message->setText(text);
    message->setVisible(!text.isEmpty());
    QScrollArea* area = boundedAreaOf(message);
    if (!area)
        return;
    // The area was fitted to the fields without their messages.
    fitBoundedArea(area);
    // Where it cannot grow far enough, the first message is scrolled to.
    const auto shown = area->widget()->findChildren<QLabel*>();
    for (QLabel* label : shown)
        if (label->property(kMessageProperty).toBool() && !label->isHidden()) {
            area->ensureWidgetVisible(label, 0, 4);
            break;
        }
}

QIcon glyphIcon(const QString& glyph, int pixelSize, const QColor& color)
{
    QPixmap pixmap(pixelSize, pixelSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(ui_kit::iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

QString plainJsonText(const common::Json& value)
{
    return common::decodeUtf8(common::jsonTextForm(value));
}

QString plainText(const bridge::DaqTypePtr& value)
{
    if (!value)
        return QStringLiteral("null");
    if (const auto text = bridge::daqCast<bridge::DaqString>(value))
        return text->value();
    if (const auto integer = bridge::daqCast<bridge::DaqInteger>(value))
        return QString::fromStdString(common::integerText(integer->value()));
    if (const auto number = bridge::daqCast<bridge::DaqFloat>(value))
        return QString::fromStdString(common::numberText(number->value()));
    if (const auto flag = bridge::daqCast<bridge::DaqBoolean>(value))
        return flag->value() ? QStringLiteral("true") : QStringLiteral("false");
    return common::decodeUtf8(value->toString());
}

} // namespace detail

} // namespace property_editing
