#include "simple_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace shell {

SimpleListBox::SimpleListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setSortingEnabled(false);
}

void SimpleListBox::selectAll() {}

QItemSelectionModel::SelectionFlags SimpleListBox::selectionCommand(const QModelIndex&,
                                                                    const QEvent*) const {
    return QItemSelectionModel::NoUpdate;
}

void SimpleListBox::Toggle(const QModelIndex& index) {
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::Toggle);
    emit Click();
}

void SimpleListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QListWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        Toggle(index);
    event->accept();
}

// The second press of a double click is a click of its own: a widget gets it as this event
// instead of a press.
void SimpleListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

// Dragging over items selects nothing.
void SimpleListBox::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void SimpleListBox::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void SimpleListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
        // With Shift or Ctrl too: the view would toggle it without a click.
        if (currentIndex().isValid())
            Toggle(currentIndex());
        event->accept();
        return;
    }
    // Only toggles change the flags: the list's owner hears of every change by Click().
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void AddListItem(QListWidget* list, const QString& text, int32_t itemData) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, itemData);
}

int32_t ItemData(const QListWidget* list, int position) {
    const QListWidgetItem* item = list->item(position);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

QString SelectedListText(const QListWidget* list) {
    const int current = list->currentRow();
    return current >= 0 && list->item(current) ? list->item(current)->text() : QString();
}

void SetListSelected(QListWidget* list, int position, bool selected) {
    const QModelIndex index = list->model()->index(position, 0);
    if (!index.isValid())
        return;
    if (selected)
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
    else
        list->selectionModel()->select(index, QItemSelectionModel::Deselect);
}

void SetListSelection(QListWidget* list, const std::vector<bool>& selected) {
    QItemSelection selection;
    const int count = std::min(list->count(), static_cast<int>(selected.size()));
    for (int first = 0; first < count;) {
        if (!selected[first]) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < count && selected[last + 1])
            ++last;
        selection.select(list->model()->index(first, 0), list->model()->index(last, 0));
        first = last + 1;
    }
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool ListSelected(const QListWidget* list, int position) {
    const QListWidgetItem* item = list->item(position);
    return item && item->isSelected();
}

} // namespace shell
