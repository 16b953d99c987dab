#include "quorvane_m/property_editing/container_editors.h"

#include "container_parts.h"
#include "editor_widgets.h"

#include <QVBoxLayout>
#include <quorvanem/ui_kit/modal_overlay.h>

namespace property_editing {

using namespace container_parts;

namespace {

// The untyped struct "Range" a range is edited as.
bridge::DaqStruct rangeStruct(const bridge::DaqRange& range)
{
    bridge::DaqStruct::Values values;
    values.insert_or_assign("low", range.low());
    values.insert_or_assign("high", range.high());
    return bridge::DaqStruct(QStringLiteral("Range"), std::nullopt, {}, std::move(values));
}

} // namespace

QCoro::Task<bridge::DaqTypePtr> showNestedValueEditor(QPointer<QWidget> editor, QString title,
                                                      bridge::DaqTypePtr value)
{
    if (!editor || !isNestedValue(value))
        co_return bridge::DaqTypePtr();
    QWidget* host = editor->window();
    auto* card = new QWidget(host);
    detail::styleDialogCard(card, kNestedValueDialogName);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 12);
    column->addWidget(detail::dialogTitle(title, card));
    column->addWidget(detail::dialogDivider(card));

    auto answer = std::make_shared<bridge::DaqTypePtr>();
    auto overlay = std::make_shared<QPointer<ui_kit::ModalOverlay>>();
    const auto close = [answer, overlay](bridge::DaqTypePtr result) {
        *answer = std::move(result);
        if (*overlay)
            (*overlay)->finish(true);
    };
    QWidget* body = nullptr;
    switch (value->kind()) {
    case DaqKind::structure:
        body = new EditStructProperty(
            *bridge::daqCast<bridge::DaqStruct>(value),
            [close](std::optional<bridge::DaqStruct> result) {
                close(result ? std::make_shared<const bridge::DaqStruct>(*result) : nullptr);
            },
            card);
        break;
    case DaqKind::ratio:
        body = new EditRatioProperty(
            *bridge::daqCast<bridge::DaqRatio>(value),
            [close](std::optional<bridge::DaqRatio> result) {
                close(result ? std::make_shared<const bridge::DaqRatio>(*result) : nullptr);
            },
            card);
        break;
    case DaqKind::range:
        body = new EditStructProperty(
            rangeStruct(*bridge::daqCast<bridge::DaqRange>(value)),
            [close](std::optional<bridge::DaqStruct> result) {
                close(result ? bridge::DaqRange::fromMap(result->toMap()) : nullptr);
            },
            card);
        break;
    case DaqKind::list:
        body = new EditListProperty(
            *bridge::daqCast<bridge::DaqList>(value),
            [close](std::optional<bridge::DaqList> result) {
                close(result ? std::make_shared<const bridge::DaqList>(*result) : nullptr);
            },
            std::nullopt, card);
        break;
    case DaqKind::dictionary:
        body = new EditDictionaryProperty(
            *bridge::daqCast<bridge::DaqDictionary>(value),
            [close](std::optional<bridge::DaqDictionary> result) {
                close(result ? std::make_shared<const bridge::DaqDictionary>(*result) : nullptr);
            },
            std::nullopt, std::nullopt, card);
        break;
    default: {
        body = new EditComplexNumberProperty(
            *bridge::daqCast<bridge::DaqComplexNumber>(value),
            [close](std::optional<bridge::DaqComplexNumber> result) {
                close(result ? std::make_shared<const bridge::DaqComplexNumber>(*result) : nullptr);
            },
            card);
        body->setFixedWidth(260);
        const int height = std::min(detail::screenSizeFor(host).height() - 280, 300);
        card->setMaximumHeight(std::max(height, 120) + 80);
        break;
    }
    }
    column->addWidget(body);
    *overlay = ui_kit::OverlayDialog::open(host, card, false);
    co_await (*overlay)->result();
    co_return *answer;
}

} // namespace property_editing
