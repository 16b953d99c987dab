/*
 * Builds sample pages for instrument cards, legends and error messages, and registers each under a
 * name. Registration only stores lambdas; a page and its widgets come into being when a stored
 * lambda is called. Each lambda starts from instrumentPage, fills its layout from fixed sample
 * data and returns the page, which owns the widgets through Qt's parent links. Cards are made by
 * filling a WidgetCardParts and moving it into a new WidgetCard, either in galleryCard or directly
 * in the title and legend scenario.
 */
#include "quorvane/instruments/error_widget.h"
#include "quorvane/instruments/legend.h"
#include "quorvane/instruments/widget_card.h"
#include "quorvane_m/gallery/scenario_registry.h"
#include "quorvanem/ui_kit/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace gallery {

namespace {

using namespace instruments;

std::unique_ptr<QWidget> instrumentPage(QSize size)
{
    auto page = std::make_unique<QWidget>();
    // The style sheet below selects by this name, so the two must stay equal or the page loses its
    // dark background. Selecting by name also keeps that background off the child widgets.
    page->setObjectName("InstrumentGalleryPage");
    page->setStyleSheet("#InstrumentGalleryPage { background: #121212; } QLabel { color: white; }");
    page->resize(size);
    return page;
}

// The label has no parent yet; the caller must add it to a layout, which then gives it an owner.
// Its own style sheet wins over the white that the page sets for labels.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet("color: #9E9E9E; font-size: 13px;");
    return label;
}

std::vector<common::SignalInfo> gallerySignals()
{
    std::vector<common::SignalInfo> infos;
    const std::vector<std::pair<const char*, std::uint32_t>> named{
        {"AI0", 0xFF2196F3}, {"AI1", 0xFF4CAF50}, {"AI2", 0xFFFF9800}};
    for (const auto& [name, color] : named) {
        common::SignalInfo info;
        // The id gets a device prefix while the name stays bare, for example "dev/AI0" and "AI0".
        info.id = std::string("dev/") + name;
        info.name = name;
        info.unit = "V";
        info.color = color;
        infos.push_back(info);
    }
    // Only AI1 gets a device label, so one legend holds entries with and without it. The index
    // relies on the list above having at least two entries.
    infos[1].deviceLabel = "B";
    return infos;
}

QWidget* pictureContent()
{
    // A new QPixmap holds undefined pixels; the gradient fill over its whole rectangle is what
    // gives each one a value.
    QPixmap picture(240, 160);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 240, 160);
    gradient.setColorAt(0, QColor(0x1565C0));
    gradient.setColorAt(1, QColor(0x00897B));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QPoint(120, 80), 40, 40);
    // Painting has to end before the label takes the pixmap, as the painter is otherwise still
    // active on it.
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(picture);
    // The picture stretches to the label's size without keeping its 3:2 shape, so narrow cards
    // show the circle squeezed.
    label->setScaledContents(true);
    return label;
}

QWidget* chartContent()
{
    auto* content = new QLabel("content");
    content->setAlignment(Qt::AlignCenter);
    content->setStyleSheet("color: #616161; background: #202020; font-size: 11px;");
    return content;
}

// Only the editing card gets a settings handler, and only the card without an image gets a
// subtitle text and a pause button. The legend is handed over in both cases, with showLegend off.
WidgetCard* galleryCard(bool editing, bool image)
{
    WidgetCardParts parts;
    parts.title = WidgetCard::titleLabel("Recorder");
    parts.legend = new Legend(gallerySignals());
    parts.showTitle = true;
    parts.showLegend = false;
    parts.subtitle = image ? QString() : QStringLiteral("ACT");
    // An empty lambda still counts as a handler that is set, unlike a member left alone, so the
    // card can tell editing from viewing.
    if (editing)
        parts.onSettings = [] {
        };
    if (!image) {
        auto* pause = new QPushButton("pause");
        pause->setFont(ui_kit::iconFont(22));
        pause->setFlat(true);
        pause->setStyleSheet("color: white; border: none;");
        pause->setFixedSize(28, 28);
        parts.actionButton = pause;
    }
    parts.content = image ? pictureContent() : chartContent();
    parts.isImage = image;
    return new WidgetCard(std::move(parts));
}

} // namespace

void registerInstrumentScenarios(ScenarioRegistry& registry)
{
    // Each row one mode, each column one card width.
    registry.add("instrument_card_widths", [] {
        auto page = instrumentPage({620, 640});
        auto* grid = new QGridLayout(page.get());
        const std::vector<int> widths{70, 90, 110, 120};
        // Row 0 holds the width captions and column 0 the mode names, hence the + 1 on both
        // indexes: the 90 px card in viewing mode lands in row 2, column 2.
        for (std::size_t column = 0; column < widths.size(); ++column)
            grid->addWidget(caption(QString("%1 px").arg(widths[column])), 0,
                            static_cast<int>(column) + 1);
        const std::vector<std::tuple<QString, bool, bool>> modes{{"editing", true, false},
                                                                 {"viewing", false, false},
                                                                 {"image, viewing", false, true},
                                                                 {"image, editing", true, true}};
        for (std::size_t row = 0; row < modes.size(); ++row) {
            const auto& [name, editing, image] = modes[row];
            grid->addWidget(caption(name), static_cast<int>(row) + 1, 0);
            for (std::size_t column = 0; column < widths.size(); ++column) {
                auto* card = galleryCard(editing, image);
                card->setFixedSize(widths[column], 130);
                grid->addWidget(card, static_cast<int>(row) + 1, static_cast<int>(column) + 1);
            }
        }
        return page;
    });

    registry.add("instrument_card_title_and_legend", [] {
        auto page = instrumentPage({760, 420});
        auto* grid = new QGridLayout(page.get());
        const std::vector<std::pair<bool, bool>> flags{
            {true, true}, {true, false}, {false, true}, {false, false}};
        for (std::size_t i = 0; i < flags.size(); ++i) {
            const auto [showTitle, showLegend] = flags[i];
            WidgetCardParts parts;
            parts.title = WidgetCard::titleLabel("Digital meter");
            parts.legend = new Legend(gallerySignals());
            parts.showTitle = showTitle;
            parts.showLegend = showLegend;
            parts.subtitle = "RMS";
            parts.onSettings = [] {
            };
            parts.content = chartContent();
            auto* card = new WidgetCard(std::move(parts));
            card->setFixedSize(360, 170);
            auto* cell = new QWidget;
            auto* column = new QVBoxLayout(cell);
            column->addWidget(
                caption(QString("showTitle %1, showLegend %2")
                            .arg(showTitle ? "on" : "off", showLegend ? "on" : "off")));
            column->addWidget(card);
            // Fills two columns row by row: index 2, with the title off and the legend on, goes to
            // row 1, column 0.
            grid->addWidget(cell, static_cast<int>(i) / 2, static_cast<int>(i) % 2);
        }
        return page;
    });

    registry.add("instrument_legends", [] {
        auto page = instrumentPage({720, 360});
        auto* column = new QVBoxLayout(page.get());
        column->addWidget(caption("Legend"));
        column->addWidget(new Legend(gallerySignals()));
        std::vector<YAxisRef> axes;
        // The limits differ on purpose in scale: AI1 spans only 0.05 V near 100 V, so its labels
        // need more digits than those of the 0 to 10 V axis.
        const std::vector<std::tuple<const char*, double, double, YAxisTextDisplay, std::uint32_t>>
            described{{"AI0", 0.5, 10, YAxisTextDisplay::baseline, 0xFF2196F3},
                      {"AI1", 100, 100.05, YAxisTextDisplay::baseline, 0xFF4CAF50},
                      {"AI2", 0, 10, YAxisTextDisplay::full, 0xFFFF9800}};
        for (const auto& [name, low, high, display, color] : described) {
            auto axis = YAxisProperties::empty(color, 1, name);
            axis->axisUnit = "V";
            axis->limits = {low, high};
            axis->yAxisTextDisplay = display;
            axes.push_back(axis);
        }
        column->addWidget(caption("GraphLegend, full (700 px)"));
        // The width goes in twice, once to the constructor and once as the fixed width. Keep both
        // numbers equal, or the legend is laid out for another width than it has.
        auto* full = new GraphLegend(axes, 700, page.get());
        full->setFixedWidth(700);
        column->addWidget(full);
        column->addWidget(caption("GraphLegend, compact (360 px)"));
        auto* compact = new GraphLegend(axes, 360, page.get());
        compact->setFixedWidth(360);
        column->addWidget(compact);
        column->addStretch(1);
        return page;
    });

    registry.add("instrument_legend_dialog", [] {
        auto page = instrumentPage({720, 480});
        auto* column = new QVBoxLayout(page.get());
        auto* legend = new Legend(gallerySignals());
        column->addWidget(legend);
        column->addStretch(1);
        // The page is shown first, so the legend already sits in a visible window when its dialog
        // opens.
        page->show();
        legend->openDialog();
        return page;
    });

    // The same message in ever smaller boxes.
    registry.add("instrument_error_shrinking", [] {
        auto page = instrumentPage({640, 420});
        auto* column = new QVBoxLayout(page.get());
        const QString message = "Signal dev/ai/AI0, dev/ai/AI1, dev/ai/AI2 not found!";
        for (const QSize box :
             {QSize(600, 80), QSize(400, 60), QSize(240, 40), QSize(120, 24), QSize(60, 12)}) {
            column->addWidget(caption(QString("%1 × %2").arg(box.width()).arg(box.height())));
            auto* error = new ErrorWidget(message, box);
            // Only the height is pinned; the layout still sets the real width, while the
            // constructor gets the whole box, such as 60 × 12.
            error->setFixedHeight(box.height());
            error->setStyleSheet("background: #2A2A2A;");
            column->addWidget(error);
        }
        column->addStretch(1);
        return page;
    });
}

} // namespace gallery
