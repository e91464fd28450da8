#pragma once
// Read-only table model over a cleaned numeric table; cells are formatted only when shown,
// so a 2000 x 2000 sample opens at once. A cell's text is its display and its tooltip.
#include <QAbstractTableModel>

#include "import/data_set.h"

namespace kv {

class dataTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit dataTableModel(RowMajorArray table, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  const RowMajorArray& table() const { return table_; }

 private:
  RowMajorArray table_;
};

}  // namespace kv
