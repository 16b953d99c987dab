/*
 * Backs two pickers of the component grid: one for which columns are shown and in what order, one
 * for which sub-devices are chosen. A plain choice object keeps the chosen and hidden column
 * names; the column dialog changes it through check boxes, drags and the search text, then
 * rebuilds both lists from it, so the choice and not the widgets is what counts. Both dialogs edit
 * copies taken in their constructors. The first two chosen columns are fixed: they are not listed,
 * hidden or moved.
 */
#include "quorvane_m/component_grid/grid_dialogs.h"

#include "quorvane_m/component_grid/component_grid_bloc.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <quorvane_m/shell/app_localizations.h>
#include <quorvanem/ui_kit/theme.h>

namespace component_grid {

using shell::AppLocalizations;

ColumnChoice::ColumnChoice(QStringList allColumns, QStringList chosen)
    : m_all(std::move(allColumns)), m_chosen(std::move(chosen))
{
    rebuildHidden();
}

// Drops one leading slash for display; the stored name keeps it, so edits must pass the stored
// name and not this one.
QString ColumnChoice::shownName(const QString& column)
{
    return column.startsWith(QLatin1Char('/')) ? column.mid(1) : column;
}

// Only the column name is lower-cased here, so m_search must already be in lower case to match. An
// empty search matches all names.
bool ColumnChoice::matches(const QString& column) const
{
    return m_search.isEmpty() || shownName(column).toLower().contains(m_search);
}

// Derives the hidden names in the order of m_all, so a column that is hidden returns to its usual
// place in that list and not to the end.
void ColumnChoice::rebuildHidden()
{
    m_hidden.clear();
    for (const auto& column : m_all)
        if (!m_chosen.contains(column))
            m_hidden.append(column);
}

QStringList ColumnChoice::shownChosen() const
{
    QStringList shown;
    // Starts at 2 to leave out the two fixed columns, so row 0 of the shown list is m_chosen[2]
    // when there is no search.
    for (int i = 2; i < m_chosen.size(); ++i)
        if (matches(m_chosen[i]))
            shown.append(m_chosen[i]);
    return shown;
}

QStringList ColumnChoice::shownHidden() const
{
    QStringList shown;
    for (const auto& column : m_hidden)
        if (matches(column))
            shown.append(column);
    return shown;
}

void ColumnChoice::hide(const QString& column)
{
    // indexOf gives -1 for a name that is not chosen, so this one test turns away both unknown
    // names and the two fixed columns.
    if (m_chosen.indexOf(column) < 2)
        return;
    m_chosen.removeAll(column);
    rebuildHidden();
}

void ColumnChoice::show(const QString& column)
{
    if (m_chosen.contains(column))
        return;
    // A column that is shown again goes to the end, not to the position it had before it was
    // hidden.
    m_chosen.append(column);
    m_hidden.removeAll(column);
}

// Both arguments are rows of the shown list, and "to" is the row to insert before, counted before
// the move, as rowsMoved reports it. With Setup, Name, A, B, C a move from 0 to 2 takes A from
// index 2, aims at C's index 4, lowers that to 3 and gives Setup, Name, B, A, C.
void ColumnChoice::move(int from, int to)
{
    // Under a search the shown rows skip columns, so a row number would not tell where among the
    // unseen columns to insert.
    if (searching())
        return;
    const QStringList shown = shownChosen();
    if (from < 0 || from >= shown.size())
        return;
    const int source = m_chosen.indexOf(shown[from]);
    int target =
        to >= shown.size() ? int(m_chosen.size()) : m_chosen.indexOf(shown[std::max(0, to)]);
    if (source < 2 || target < 2)
        return;
    const QString column = m_chosen.takeAt(source);
    // Taking the column out shifts what follows one place left, so a target behind the source has
    // to follow.
    if (target > source)
        --target;
    m_chosen.insert(target, column);
}

QStringList ColumnChoice::resetColumns(ComponentTag tag)
{
    QStringList columns{QStringLiteral("Setup"), QStringLiteral("Name")};
    // quorvaneDesk borrows the default columns of ai.
    const ComponentTag kind = tag == ComponentTag::quorvaneDesk ? ComponentTag::ai : tag;
    // Setup and Name are already in front, so defaults that repeat them are skipped and the two
    // fixed places hold.
    for (const auto& column : defaultHeaders(kind))
        if (!columns.contains(column))
            columns.append(column);
    return columns;
}

namespace {

// One row of the column lists: drag handle (chosen columns only), name, box.
// A press outside the handle stays with the row, so only the handle drags.
class ColumnRow final : public QWidget
{
public:
    ColumnRow(const QString& column, bool chosen, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("column_row"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 0, 8, 0);
        layout->setSpacing(12);
        if (chosen) {
            m_handle = new QLabel(QStringLiteral("drag_handle"), this);
            m_handle->setObjectName(QStringLiteral("drag_handle"));
            m_handle->setFont(ui_kit::iconFont(22));
            m_handle->setCursor(Qt::OpenHandCursor);
            layout->addWidget(m_handle);
        }
        auto* name = new QLabel(ColumnChoice::shownName(column), this);
        name->setObjectName(QStringLiteral("column_name"));
        layout->addWidget(name, 1);
        m_box = new QCheckBox(this);
        m_box->setObjectName(QStringLiteral("column_box"));
        m_box->setChecked(chosen);
        layout->addWidget(m_box);
    }

    QCheckBox* box() const { return m_box; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // An ignored press travels on to the list, which can then start the drag; an accepted one
        // ends here. A hidden column has no handle, and reloadLists() disables the handle during a
        // search, so in both cases the press is kept.
        if (m_handle && m_handle->isEnabled() && m_handle->geometry().contains(event->pos()))
            event->ignore();
        else
            event->accept();
    }

private:
    QLabel* m_handle = nullptr;
    QCheckBox* m_box = nullptr;
};

constexpr int kColumnRowHeight = 44;

} // namespace

QIcon glyphIcon(const QString& glyph, int pixelSize)
{
    QPixmap pixmap(pixelSize, pixelSize);
    // A new pixmap has undefined contents, so it is cleared before the glyph is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(ui_kit::iconFont(pixelSize));
    painter.setPen(ui_kit::colors::hint);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

// The choice starts from string lists built from the grid, so the edits stay inside the dialog.
// The outcome is left in m_result, which is set only by reset and apply, just before accept().
ColumnDialog::ColumnDialog(const DataGrid& grid, QWidget* parent)
    : QDialog(parent), m_choice(grid.allColumnNames(), QStringList(grid.visibleHeaders.begin(),
                                                                   grid.visibleHeaders.end())),
      m_tag(grid.tag)
{
    setObjectName(QStringLiteral("column_dialog"));
    setWindowTitle(AppLocalizations::selectColumns);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(AppLocalizations::selectColumns, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("column_search"));
    m_search->setPlaceholderText(AppLocalizations::searchColumns);
    m_search->setClearButtonEnabled(true);
    m_search->addAction(glyphIcon(QStringLiteral("search"), 20), QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    m_chosenList = new QListWidget(this);
    m_chosenList->setObjectName(QStringLiteral("chosen_columns"));
    m_hiddenList = new QListWidget(this);
    m_hiddenList->setObjectName(QStringLiteral("hidden_columns"));
    m_chosenList->setDragDropMode(QAbstractItemView::InternalMove);
    m_chosenList->setAutoScroll(true);
    layout->addWidget(m_chosenList, 1);
    layout->addWidget(m_hiddenList, 1);
    setMinimumSize(350 + 40, 400 + 140);

    // A plain row: a button box would order the actions by the platform's rules.
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* reset = new QPushButton(AppLocalizations::resetToDefault, this);
    reset->setObjectName(QStringLiteral("reset_columns"));
    auto* cancel = new QPushButton(AppLocalizations::cancel, this);
    cancel->setObjectName(QStringLiteral("cancel_columns"));
    auto* apply = new QPushButton(AppLocalizations::apply, this);
    apply->setObjectName(QStringLiteral("apply_columns"));
    for (auto* button : {reset, cancel, apply}) {
        // An auto-default button would be pressed by Enter in the search field and close the
        // dialog.
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    layout->addLayout(actions);
    // Reset closes the dialog at once with the default columns; edits made so far in m_choice are
    // dropped.
    connect(reset, &QPushButton::clicked, this, [this] {
        // Before the first load the placeholder grid has no defaults of its own.
        m_result = m_tag == ComponentTag::unknown
                       ? QStringList{QStringLiteral("Setup"), QStringLiteral("Name")}
                       : ColumnChoice::resetColumns(m_tag);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] {
        m_result = m_choice.chosen();
        accept();
    });
    // The lists can be rebuilt directly here, since the search field that sends the signal is not
    // part of them.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_choice.setSearch(text);
        reloadLists();
    });
    connect(m_chosenList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                m_choice.move(from, to);
                // The list's model is still finishing its move while this signal runs, so clearing
                // the list has to wait for the event loop.
                QMetaObject::invokeMethod(
                    this, [this] { reloadLists(); }, Qt::QueuedConnection);
            });
    reloadLists();
}

void ColumnDialog::addRow(QListWidget* list, const QString& column, bool chosen)
{
    auto* item = new QListWidgetItem(list);
    item->setData(Qt::UserRole, column);
    // Only the height counts here; the item widget gives the item no size by itself.
    item->setSizeHint(QSize(0, kColumnRowHeight));
    if (chosen)
        item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
    auto* row = new ColumnRow(column, chosen, list);
    list->setItemWidget(item, row);
    // The lambda copies the column name, because the row outlives the loop variable in
    // reloadLists() that the reference points to.
    connect(row->box(), &QCheckBox::toggled, this, [this, column](bool checked) {
        if (checked)
            m_choice.show(column);
        else
            m_choice.hide(column);
        // The box that was toggled goes with the rebuild.
        QMetaObject::invokeMethod(
            this, [this] { reloadLists(); }, Qt::QueuedConnection);
    });
}

// Rebuilds both lists from m_choice, so it must run after each change to the choice. Dragging is
// switched off during a search, in step with the check in ColumnChoice::move().
void ColumnDialog::reloadLists()
{
    m_chosenList->clear();
    m_hiddenList->clear();
    m_chosenList->setDragDropMode(m_choice.searching() ? QAbstractItemView::NoDragDrop
                                                       : QAbstractItemView::InternalMove);
    for (const auto& column : m_choice.shownChosen())
        addRow(m_chosenList, column, true);
    for (const auto& column : m_choice.shownHidden())
        addRow(m_hiddenList, column, false);
    for (auto* handle : m_chosenList->findChildren<QLabel*>(QStringLiteral("drag_handle")))
        handle->setEnabled(!m_choice.searching());
}

// An empty selection stands for all devices; no separate flag is kept for that.
DeviceDialog::DeviceDialog(const QMap<QString, QString>& subDevices, const QStringList& chosen,
                           QWidget* parent)
    : QDialog(parent), m_subDevices(subDevices), m_copy(chosen)
{
    setObjectName(QStringLiteral("device_dialog"));
    setWindowTitle(AppLocalizations::selectADevice);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(AppLocalizations::selectADevice, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_list = new QListWidget(this);
    m_list->setFixedSize(200, 200);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    auto* apply = buttons->addButton(AppLocalizations::apply, QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(AppLocalizations::cancel, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The id is read out of the item first, because tap() ends in reload(), which deletes the
    // clicked item.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { tap(item->data(Qt::UserRole).toString()); });
    reload();
}

// Toggles one id, while the empty id of the "all" row clears the selection. Tapping the last
// chosen device also leaves the list empty, so "all" becomes checked again.
void DeviceDialog::tap(const QString& id)
{
    if (id.isEmpty())
        m_copy.clear();
    else if (m_copy.contains(id))
        m_copy.removeAll(id);
    else
        m_copy.append(id);
    reload();
}

// Check marks are set afresh from m_copy, so whatever a click did to a box on its own is
// overwritten.
void DeviceDialog::reload()
{
    // Keeps the list's own signals quiet while its items are cleared and created.
    const QSignalBlocker block(m_list);
    m_list->clear();
    auto* all = new QListWidgetItem(AppLocalizations::all, m_list);
    all->setData(Qt::UserRole, QString());
    all->setCheckState(m_copy.isEmpty() ? Qt::Checked : Qt::Unchecked);
    for (auto it = m_subDevices.cbegin(); it != m_subDevices.cend(); ++it) {
        auto* item = new QListWidgetItem(it.value(), m_list);
        item->setData(Qt::UserRole, it.key());
        item->setCheckState(m_copy.contains(it.key()) ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace component_grid
