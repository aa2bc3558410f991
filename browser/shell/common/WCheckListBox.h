#pragma once
// TWCheckListBox: a list box whose items each carry a check box in front of
// their text. The checked state lives in the item's object slot (the
// Qt::UserRole data): unset or false means unchecked. Rows have one fixed
// height and are drawn by DrawItem; a press in the 16 x 16 square at an
// item's top left, or Space on the current item, toggles it.
#include <QListWidget>

namespace qlon {

class TWCheckListBox : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kItemHeight = 18;
  static constexpr int kCheckSize = 16;
  static constexpr int kTextIndent = 20;

  explicit TWCheckListBox(QWidget* parent = nullptr);

  // False for an index outside the items.
  bool Checked(int index) const;
  // Ignored for an index outside the items; redraws only that item.
  void SetChecked(int index, bool value);
  int CheckedCount() const;

  // Items that are paths: each row is as wide as the list, a path too long
  // for it shows its end ("...", then the last folders and the file name)
  // rather than a horizontal scroll bar, where every row would read the same.
  void SetPathItems(bool value);
  bool PathItems() const { return pathItems_; }

  // Draws item `index` into rect (the row's delegate calls it).
  void DrawItem(QPainter& p, int index, const QRect& rect, bool selected, bool focused);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool pathItems_ = false;
};

}  // namespace qlon
