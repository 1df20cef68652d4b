// A list box with simple multiple selection: a click on an item, or the space bar on
// the current item, toggles that item and makes it current; other items keep their
// state. Click() follows every such toggle by the user, and nothing else the user does
// changes the selection (no select-all, ranges or drag selection), so that the window
// records every change the list shows. Items are never sorted.
#pragma once

#include <QListWidget>

#include <cstdint>
#include <vector>

namespace shell {

class SimpleListBox : public QListWidget {
    Q_OBJECT
public:
    explicit SimpleListBox(QWidget* parent = nullptr);

    // Ctrl+A and the like select nothing.
    void selectAll() override;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The view's own selection changes (keys, mouse, current-item moves) are all off.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void Toggle(const QModelIndex& index);
};

// The list operations the windows use.
// Replaces every item by one for each text, inserted as one range.
void SetListItems(QListWidget* list, const QStringList& texts);
// The text of the current item, or empty when there is none.
QString SelectedListText(const QListWidget* list);
// Sets an item's selected flag; selecting makes the item current.
void SetListSelected(QListWidget* list, int position, bool selected);
// Sets every item's selected flag in one step, each run of selected items as one range;
// the current item stays as it is.
void SetListSelection(QListWidget* list, const std::vector<bool>& selected);
bool ListSelected(const QListWidget* list, int position);

} // namespace shell
