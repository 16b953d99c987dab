#pragma once

// The grid's two choosers: the columns to show (and their order), and the
// members of a device group to show.

#include "quorvane_m/component_grid/data_grid.h"

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QStringList>
#include <optional>

class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace component_grid {

// The column dialog's lists, without the screen.
class ColumnChoice
{
public:
    ColumnChoice(QStringList allColumns, QStringList chosen);

    // The chosen columns that can be moved and hidden (all but the first two)
    // that match the search, in order; then the hidden ones that match.
    QStringList shownChosen() const;
    QStringList shownHidden() const;
    const QStringList& chosen() const { return m_chosen; }
    void setSearch(const QString& text) { m_search = text.toLower(); }
    bool searching() const { return !m_search.isEmpty(); }
    void hide(const QString& column);
    void show(const QString& column);
    // Moves the shown entry `from` to before the shown entry `to` (the end
    // when past the last); moves into or out of the first two are ignored.
    void move(int from, int to);

    // "Setup", "Name" and the tag's defaults, without repeats.
    static QStringList resetColumns(ComponentTag tag);
    // A name as the dialog shows it: one leading "/" dropped.
    static QString shownName(const QString& column);

private:
    bool matches(const QString& column) const;
    void rebuildHidden();

    QStringList m_all;
    QStringList m_chosen;
    QStringList m_hidden;
    QString m_search;
};

// A glyph of the icon font as an icon, in the hint colour.
QIcon glyphIcon(const QString& glyph, int pixelSize);

class ColumnDialog final : public QDialog
{
    Q_OBJECT

public:
    ColumnDialog(const DataGrid& grid, QWidget* parent = nullptr);

    // The chosen list once accepted.
    const QStringList& result() const { return m_result; }
    ColumnChoice& choice() { return m_choice; }
    void reloadLists();

private:
    void addRow(QListWidget* list, const QString& column, bool chosen);

    ColumnChoice m_choice;
    ComponentTag m_tag;
    QLineEdit* m_search = nullptr;
    QListWidget* m_chosenList = nullptr;
    QListWidget* m_hiddenList = nullptr;
    QStringList m_result;
};

class DeviceDialog final : public QDialog
{
    Q_OBJECT

public:
    DeviceDialog(const QMap<QString, QString>& subDevices, const QStringList& chosen,
                 QWidget* parent = nullptr);

    const QStringList& result() const { return m_copy; }
    // Taps as the operator makes them: empty id is "ALL".
    void tap(const QString& id);

private:
    void reload();

    QMap<QString, QString> m_subDevices;
    QStringList m_copy;
    QListWidget* m_list = nullptr;
};

} // namespace component_grid
