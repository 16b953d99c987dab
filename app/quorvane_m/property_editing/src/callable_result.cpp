#include "quorvane_m/property_editing/callable_result.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvanem/common/number_text.h>
#include <quorvanem/ui_kit/dialog_button.h>
#include <quorvanem/ui_kit/modal_overlay.h>
#include <quorvanem/ui_kit/notice_host.h>
#include <quorvanem/ui_kit/theme.h>

namespace property_editing {

namespace {

using Texts = shell::AppLocalizations;

QString variantText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::fromStdString(common::numberText(value.toDouble()));
    case QMetaType::QVariantList: {
        QStringList items;
        for (const auto& item : value.toList())
            items << variantText(item);
        return "[" + items.join(", ") + "]";
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const auto map = value.toMap();
        for (auto entry = map.begin(); entry != map.end(); ++entry)
            items << entry.key() + ": " + variantText(entry.value());
        return "{" + items.join(", ") + "}";
    }
    default:
        return value.isNull() ? QStringLiteral("null") : value.toString();
    }
}

DisplayEntries rowsFromList(const QVariantList& list)
{
    DisplayEntries rows;
    for (int i = 0; i < list.size(); ++i)
        rows.emplace_back(QString::number(i), variantText(list[i]));
    return rows;
}

DisplayEntries rowsFromMap(const QVariantMap& map)
{
    DisplayEntries rows;
    for (auto entry = map.begin(); entry != map.end(); ++entry)
        rows.emplace_back(entry.key(), variantText(entry.value()));
    return rows;
}

DisplayEntries rowsFromJsonArray(const common::Json& array)
{
    DisplayEntries rows;
    for (std::size_t i = 0; i < array.size(); ++i)
        rows.emplace_back(QString::number(i), displayText(array[i]));
    return rows;
}

CallableResult plain(QString text)
{
    return {std::move(text), {}};
}

CallableResult fromTypedObject(const common::Json& object)
{
    const auto* type = object.contains("__type") ? &object["__type"] : nullptr;
    if (type == nullptr)
        return plain(detail::prettyJson(object));
    try {
        const std::string name = type->is_string() ? type->get<std::string>() : std::string();
        if (name == "List") {
            const auto items = daqListDisplayItems(*bridge::DaqList::fromMap(object));
            DisplayEntries rows;
            for (std::size_t i = 0; i < items.size(); ++i)
                rows.emplace_back(QString::number(i), items[i]);
            return {{}, rows};
        }
        if (name == "Dict")
            return {{}, daqDictDisplayEntries(*bridge::DaqDictionary::fromMap(object))};
        if (name == "Enumeration")
            return plain(bridge::DaqEnumeration::fromMap(object, common::Json::object())->value());
        if (name == "Ratio") {
            const auto ratio = bridge::DaqRatio::fromMap(object);
            return plain(displayText(ratio->num()) + "/" + displayText(ratio->den()));
        }
        if (name == "ComplexNumber")
            return plain(
                QString::fromStdString(bridge::DaqComplexNumber::fromMap(object)->toString()));
        return {{}, daqStructDisplayEntries(*bridge::DaqStruct::fromMap(object))};
    } catch (...) {
        return plain(detail::prettyJson(object));
    }
}

void appendPretty(std::string& out, const common::Json& value, int depth)
{
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string outer(static_cast<std::size_t>(depth) * 2, ' ');
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            common::appendJson(out, common::Json(key));
            out += ": ";
            appendPretty(out, item, depth + 1);
        }
        out += "\n" + outer + "}";
    } else if (value.is_array() && !value.empty()) {
        out += "[\n";
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            appendPretty(out, item, depth + 1);
        }
        out += "\n" + outer + "]";
    } else {
        common::appendJson(out, value);
    }
}

QLabel* selectable(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Device texts are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 15px;"));
    return label;
}

} // namespace

namespace detail {

QString prettyJson(const common::Json& value)
{
    try {
        std::string out;
        appendPretty(out, value, 0);
        return QString::fromStdString(out);
    } catch (...) {
        return QString::fromStdString(common::jsonTextForm(value));
    }
}

} // namespace detail

CallableResult parseCallableResult(const QVariant& raw)
{
    if (!raw.isValid() || raw.isNull())
        return {};
    if (raw.typeId() == QMetaType::QVariantList || raw.typeId() == QMetaType::QStringList)
        return {{}, rowsFromList(raw.toList())};
    if (raw.typeId() == QMetaType::QVariantMap)
        return {{}, rowsFromMap(raw.toMap())};
    if (raw.typeId() != QMetaType::QString)
        return plain(variantText(raw));
    const QString text = raw.toString();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto decoded = common::tryParseJson(trimmed.toStdString());
    if (!decoded)
        return plain(text);
    if (decoded->is_array())
        return {{}, rowsFromJsonArray(*decoded)};
    if (decoded->is_object())
        return fromTypedObject(*decoded);
    return plain(displayText(*decoded));
}

QCoro::Task<> showCallableResult(QPointer<QWidget> screen, QString name, QVariant raw)
{
    if (!screen)
        co_return;
    const CallableResult result = parseCallableResult(raw);
    if (result.needsDialog()) {
        co_await showCallableResultDialog(screen, std::move(name), result);
        co_return;
    }
    ui_kit::NoticeHost::of(screen)->show(Texts::functionResult(result.text),
                                         ui_kit::NoticeColor::green);
}

QCoro::Task<> showCallableResultDialog(QPointer<QWidget> screen, QString name,
                                       CallableResult result, std::optional<QString> title)
{
    if (!screen)
        co_return;
    QWidget* host = screen->window();
    const int width = std::min(host->width() - 96, 400);
    const int heightLimit = std::clamp(host->height() - 280, 120, 360);

    auto* card = new QWidget;
    card->setObjectName(kCallableResultDialogName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                            .arg(kCallableResultDialogName, ui_kit::colors::card.name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto* heading = new QLabel(title ? *title : Texts::functionResultTitle(name), card);
    heading->setObjectName("callableResultTitle");
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral(
        "color: white; background: transparent; font-size: 20px; font-weight: 600;"));
    column->addWidget(heading);

    auto* body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    if (result.structured()) {
        auto* grid = new QGridLayout(body);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setColumnMinimumWidth(0, 120);
        grid->setColumnStretch(1, 1);
        int row = 0;
        for (const auto& [label, value] : result.rows) {
            auto* key = new QLabel(label, body);
            key->setFixedWidth(120);
            key->setWordWrap(true);
            key->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: "
                                              "15px;")
                                   .arg(ui_kit::colors::hint.name(QColor::HexArgb)));
            grid->addWidget(key, row, 0, Qt::AlignTop);
            grid->addWidget(selectable(value, body), row, 1, Qt::AlignTop);
            ++row;
        }
    } else {
        auto* line = new QVBoxLayout(body);
        line->setContentsMargins(0, 0, 0, 0);
        auto* text = selectable(result.text, body);
        text->setObjectName("callableResultText");
        line->addWidget(text);
    }
    auto* scroll = new QScrollArea(card);
    scroll->setObjectName("callableResultContent");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(body);
    body->setFixedWidth(std::max(0, width));
    scroll->setFixedWidth(std::max(0, width) + scroll->verticalScrollBar()->sizeHint().width());
    const int wanted =
        body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
    scroll->setFixedHeight(std::min(std::max(wanted, 1), heightLimit));
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = ui_kit::dialogButton(Texts::ok, Texts::ok, card);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    auto* overlay = ui_kit::OverlayDialog::open(host, card, true);
    QObject::connect(ok, &QPushButton::clicked, overlay, [overlay] { overlay->finish(true); });
    co_await overlay->result();
}

QString structTypeLabel()
{
    return Texts::view;
}

} // namespace property_editing
