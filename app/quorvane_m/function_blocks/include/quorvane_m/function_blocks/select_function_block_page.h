#pragma once

// The pages that add a function block: the searchable list of the types a
// parent offers, where a tap adds one, and the progress page that adds one
// given type at once. Both then open the new block's component page in
// their own place.

#include "quorvane_m/function_blocks/function_block_cubit.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace shell {
class AdsBloc;
}

namespace function_blocks {

struct FunctionBlockPageDeps
{
    FunctionBlockCubit& cubit;
    // The promotional overlay's holder; none: no overlay.
    shell::AdsBloc* ads = nullptr;
    // The full-screen component page of a new block.
    std::function<QWidget*(const QString& blockId)> makeComponentPage;
};

// The image file of a type id, by exact equality; empty: the generic icon.
QString functionBlockIconFile(const QString& typeId);
// The 32 px icon of a type in its white round badge.
QWidget* functionBlockIcon(const QString& typeId, QWidget* parent);

class SelectFunctionBlockPage : public QWidget
{
    Q_OBJECT

public:
    SelectFunctionBlockPage(FunctionBlockPageDeps deps, QString parentId,
                            std::function<void(const QString&)> onFunctionBlockAdded = {},
                            bool embedded = false, QWidget* parent = nullptr);

    const QString& parentId() const { return m_parentId; }
    bool isEmbedded() const { return m_embedded; }
    QLineEdit* searchField() const { return m_field; }
    QPushButton* clearButton() const { return m_clear; }
    // The type ids of the rows shown, in order.
    QStringList shownTypeIds() const;
    bool isAdding() const { return m_addToken.has_value(); }
    // A tap on the type's row; ignored while this page's add runs.
    void tapType(const QString& typeId);

private:
    void build();
    void rebuildRows();
    void onState(const FunctionBlockState& state);

    FunctionBlockPageDeps m_deps;
    QString m_parentId;
    std::function<void(const QString&)> m_onAdded;
    bool m_embedded;
    QLineEdit* m_field = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    bool m_rowsBuilt = false;
    std::optional<quint64> m_addToken;
};

class LoadingFunctionBlockPage : public QWidget
{
    Q_OBJECT

public:
    // Starts the add at once.
    LoadingFunctionBlockPage(FunctionBlockPageDeps deps, QString parentId,
                             QString functionBlockTypeId, QWidget* parent = nullptr);

    // Set from the start of the add to its first outcome.
    bool isAdding() const { return m_adding.has_value(); }

private:
    void onState(const FunctionBlockState& state);

    FunctionBlockPageDeps m_deps;
    QString m_parentId;
    QString m_typeId;
    // The token of this page's add while it runs.
    std::optional<quint64> m_adding;
};

} // namespace function_blocks
