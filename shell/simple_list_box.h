// A list box with simple multiple selection: a click on an item, or the space bar on
// the current item, toggles that item and makes it current; other items keep their
// state. Click() follows every such toggle by the user. Items are never sorted.
#pragma once

#include <QListWidget>

#include <cstdint>

namespace shell {

class SimpleListBox : public QListWidget {
    Q_OBJECT
public:
    explicit SimpleListBox(QWidget* parent = nullptr);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Toggle(const QModelIndex& index);
};

// The list operations the windows use; ItemData is the 32-bit value kept with an item.
void AddListItem(QListWidget* list, const QString& text, int32_t itemData);
int32_t ItemData(const QListWidget* list, int position);
// The text of the current item, or empty when there is none.
QString SelectedListText(const QListWidget* list);
// Sets an item's selected flag; selecting makes the item current.
void SetListSelected(QListWidget* list, int position, bool selected);
bool ListSelected(const QListWidget* list, int position);

} // namespace shell
