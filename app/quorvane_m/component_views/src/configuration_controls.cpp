#include "quorvane_m/component_views/configuration_controls.h"

#include "configuration_widgets.h"
#include "quorvane_m/shell/app_localizations.h"
#include "quorvanem/ui_kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace component_views {

namespace {

using shell::AppLocalizations;

// A row of a list panel: taps go to `onTap`; it never takes the focus.
class ConfigurationPanelRow : public QLabel
{
public:
    ConfigurationPanelRow(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), m_onTap(std::move(onTap))
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

const QString kConfigurationFieldSheet =
    QStringLiteral("QLineEdit { color: white; background: rgba(255, 255, 255, 20); border: none; "
                   "border-radius: 4px; padding: 0 36px 0 10px; font-size: 16px; }");

} // namespace

ConfigurationNameField::ConfigurationNameField(QWidget* parent) : QWidget(parent)
{
    setObjectName("ConfigurationNameField");
    setFixedSize(kWidth, kHeight);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("ConfigurationNameEdit");
    m_edit->setGeometry(0, 0, kWidth, kHeight);
    m_edit->setPlaceholderText(AppLocalizations::unnamedConfiguration);
    m_edit->setStyleSheet(kConfigurationFieldSheet);
    m_edit->installEventFilter(this);
    auto* arrow = new ConfigurationPanelRow(
        QStringLiteral("arrow_drop_down"), [this] { open(); }, this);
    arrow->setObjectName("ConfigurationNameArrow");
    arrow->setFont(ui_kit::iconFont(24));
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    arrow->setGeometry(kWidth - 36, 0, 36, kHeight);
    m_arrow = arrow;

    m_rows = new QWidget;
    m_rows->setObjectName("ConfigurationOptionRows");
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("ConfigurationOptionList");
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_rows);
    m_scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_panel = new detail::AnchoredPanel(this, m_scroll, kListMaxHeight, true);
    // A press beside the field and its list ends the typing, as leaving the field does.
    m_panel->opener = this;
    m_panel->onOutsidePress = [this] {
        if (m_edit->hasFocus())
            m_edit->clearFocus();
        else
            showList(false);
    };

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The hint is italic; a name is not.
        QFont font = m_edit->font();
        font.setItalic(text.isEmpty());
        m_edit->setFont(font);
        recompute();
    });
    recompute();
}

ConfigurationNameField::~ConfigurationNameField()
{
    delete m_panel.data();
}

void ConfigurationNameField::setConfigurations(QStringList names, std::optional<QString> running,
                                               bool keepText)
{
    m_names = std::move(names);
    m_running = std::move(running);
    if (keepText)
        recompute();
    else
        reset();
}

void ConfigurationNameField::reset()
{
    const QString text = m_running.value_or(QString());
    if (m_edit->text() == text)
        recompute();
    else
        m_edit->setText(text);
}

void ConfigurationNameField::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    m_edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    m_arrow->setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (readOnly) {
        m_edit->clearFocus();
        showList(false);
        reset();
    }
}

void ConfigurationNameField::setHighlighted(int index)
{
    if (m_options.empty())
        return;
    m_highlighted = std::clamp(index, 0, int(m_options.size()) - 1);
    if (m_rowsStale)
        return;
    paintHighlight();
    if (auto* row = m_rowLabels.at(std::size_t(m_highlighted)))
        m_scroll->ensureWidgetVisible(row, 0, 0);
}

bool ConfigurationNameField::isListOpen() const
{
    return m_panel && m_panel->isVisible();
}

QWidget* ConfigurationNameField::list() const
{
    return m_panel;
}

void ConfigurationNameField::open()
{
    if (m_readOnly)
        return;
    m_edit->setFocus(Qt::OtherFocusReason);
    showList(true);
}

void ConfigurationNameField::pick(int index)
{
    if (index < 0 || index >= int(m_options.size()))
        return;
    const QString value = m_options[std::size_t(index)].value;
    m_edit->clearFocus();
    showList(false);
    reset();
    emit optionPicked(value);
}

bool ConfigurationNameField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (!m_readOnly)
            showList(true);
        break;
    case QEvent::FocusOut:
        // Typed text never stays.
        showList(false);
        reset();
        break;
    case QEvent::MouseButtonPress:
        if (!m_readOnly && m_edit->hasFocus())
            showList(true);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            showList(true);
            setHighlighted(m_highlighted + 1);
            return true;
        case Qt::Key_Up:
            showList(true);
            setHighlighted(m_highlighted - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pick(m_highlighted);
            return true;
        case Qt::Key_Escape:
            m_edit->clearFocus();
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigurationNameField::recompute()
{
    m_options = detail::configOptions(m_names, m_running, m_edit->text());
    m_highlighted = 0;
    // The rows are made when the list opens: a closed list's change (a focus
    // lost while the window is being destroyed) makes no widgets.
    m_rowsStale = true;
    if (m_panel && !m_panel->isHidden())
        rebuildRows();
}

void ConfigurationNameField::rebuildRows()
{
    m_rowsStale = false;
    for (QLabel* row : m_rowLabels)
        delete row;
    m_rowLabels.clear();
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const auto& option = m_options[i];
        auto* row = new ConfigurationPanelRow(
            option.label, [this, i] { pick(int(i)); }, m_rows);
        row->setObjectName(QStringLiteral("ConfigurationOption:") + option.label);
        row->setFixedHeight(kRowHeight);
        row->setContentsMargins(12, 0, 12, 0);
        QFont font = row->font();
        font.setPixelSize(16);
        font.setItalic(option.action);
        row->setFont(font);
        m_rowLayout->addWidget(row);
        m_rowLabels.push_back(row);
    }
    paintHighlight();
    if (m_panel && m_panel->isVisible())
        m_panel->place();
}

void ConfigurationNameField::paintHighlight()
{
    for (std::size_t i = 0; i < m_rowLabels.size(); ++i) {
        const bool lit = int(i) == m_highlighted;
        m_rowLabels[i]->setStyleSheet(QStringLiteral("color: white; background: %1;")
                                          .arg(lit ? QStringLiteral("rgba(255, 255, 255, 40)")
                                                   : QStringLiteral("transparent")));
    }
}

void ConfigurationNameField::showList(bool shown)
{
    if (!m_panel)
        return;
    if (shown && !m_readOnly && isVisible()) {
        if (m_rowsStale)
            rebuildRows();
        m_panel->popUp();
    } else {
        m_panel->hide();
    }
}

const std::vector<SaveSplitButton::Item>& SaveSplitButton::items()
{
    static const std::vector<Item> all{
        {QStringLiteral("save"), QStringLiteral("save"), AppLocalizations::saveItem},
        {QStringLiteral("saveAs"), QStringLiteral("save_as"), AppLocalizations::saveAsItem},
        {QStringLiteral("export"), QStringLiteral("download"), AppLocalizations::exportItem}};
    return all;
}

SaveSplitButton::SaveSplitButton(QWidget* parent) : QWidget(parent)
{
    setObjectName("SaveSplitButton");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    setStyleSheet(QStringLiteral("#SaveSplitButton { background: %1; border-radius: 6px; }")
                      .arg(ui_kit::colors::primary.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString sheet = QStringLiteral(
        "QPushButton { color: white; background: transparent; border: none; font-size: 15px; "
        "font-weight: 600; padding: 0 12px; }");
    m_main = new QPushButton(AppLocalizations::saveCaps, this);
    m_main->setObjectName("ConfigurationSaveMain");
    m_main->setIcon(detail::configurationGlyph(QStringLiteral("save"), Qt::white, 20));
    m_main->setIconSize(QSize(20, 20));
    m_main->setFixedHeight(kHeight);
    m_main->setStyleSheet(sheet);
    auto* separator = new QWidget(this);
    separator->setObjectName("ConfigurationSaveSeparator");
    separator->setAttribute(Qt::WA_StyledBackground);
    separator->setFixedSize(1, kHeight - 16);
    separator->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 110);"));
    m_arrow = new QPushButton(this);
    m_arrow->setObjectName("ConfigurationSaveMenuArrow");
    m_arrow->setIcon(detail::configurationGlyph(QStringLiteral("arrow_drop_down"), Qt::white, 24));
    m_arrow->setIconSize(QSize(24, 24));
    m_arrow->setFixedSize(36, kHeight);
    m_arrow->setStyleSheet(sheet + QStringLiteral(" QPushButton { padding: 0; }"));
    row->addWidget(m_main);
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addWidget(m_arrow);
    connect(m_main, &QPushButton::clicked, this, &SaveSplitButton::mainClicked);
    connect(m_arrow, &QPushButton::clicked, this, [this] {
        if (isMenuOpen())
            closeMenu();
        else
            openMenu();
    });
}

SaveSplitButton::~SaveSplitButton()
{
    delete m_menu.data();
}

void SaveSplitButton::setSaveEnabled(bool enabled)
{
    if (m_saveEnabled == enabled)
        return;
    m_saveEnabled = enabled;
    if (m_menu) {
        const bool open = m_menu->isVisible();
        delete m_menu.data();
        if (open)
            openMenu();
    }
}

void SaveSplitButton::buildMenu()
{
    auto* column = new QWidget;
    column->setObjectName("ConfigurationSaveMenuItems");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    for (const auto& item : items()) {
        const bool enabled = item.value != QLatin1String("save") || m_saveEnabled;
        const QColor color = enabled ? QColor(Qt::white) : ui_kit::colors::disabledText;
        auto* row = new ConfigurationPanelRow(
            QString(), [this, value = item.value] { choose(value); }, column);
        row->setObjectName(QStringLiteral("ConfigurationSaveMenu:") + item.value);
        row->setEnabled(enabled);
        row->setFixedHeight(kItemHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 0, 24, 0);
        line->setSpacing(12);
        auto* glyph = new QLabel(item.glyph, row);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph->setFont(ui_kit::iconFont(22));
        glyph->setStyleSheet(
            QStringLiteral("color: %1; background: transparent").arg(color.name()));
        auto* text = new QLabel(item.text, row);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: 16px")
                                .arg(color.name()));
        line->addWidget(glyph);
        line->addWidget(text, 1);
        layout->addWidget(row);
    }
    m_menu = new detail::AnchoredPanel(this, column, 3 * kItemHeight + 16, false);
    m_menu->opener = m_arrow;
    m_menu->onOutsidePress = [this] {
        closeMenu();
    };
}

void SaveSplitButton::openMenu()
{
    if (!m_menu)
        buildMenu();
    m_menu->popUp();
}

void SaveSplitButton::closeMenu()
{
    if (m_menu)
        m_menu->hide();
}

bool SaveSplitButton::isMenuOpen() const
{
    return m_menu && m_menu->isVisible();
}

QWidget* SaveSplitButton::menu() const
{
    return m_menu;
}

QWidget* SaveSplitButton::menuItem(const QString& value) const
{
    return m_menu ? m_menu->findChild<QWidget*>(QStringLiteral("ConfigurationSaveMenu:") + value)
                  : nullptr;
}

void SaveSplitButton::choose(const QString& value)
{
    if (value == QLatin1String("save") && !m_saveEnabled)
        return;
    closeMenu();
    emit itemChosen(value);
}

} // namespace component_views
