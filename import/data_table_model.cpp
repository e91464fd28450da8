#include "import/data_table_model.h"

#include "common/number_text.h"

namespace kv {

dataTableModel::dataTableModel(RowMajorArray table, QObject* parent) : QAbstractTableModel(parent), table_(std::move(table)) {}

int dataTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(table_.rows()); }

int dataTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(table_.cols()); }

QVariant dataTableModel::data(const QModelIndex& index, int role) const {
  // The tooltip holds the whole text of a cell too narrow to show it.
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole) || index.row() >= table_.rows() ||
      index.column() >= table_.cols())
    return {};
  return qpyRepr(table_(index.row(), index.column()));
}

}  // namespace kv
