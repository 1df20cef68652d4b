#include "simple_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <QFontMetrics>

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace shell {

SimpleListBox::SimpleListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setSortingEnabled(false);
    // Every item gets one size (SetListItems makes it the widest item's), so that laying out
    // thousands of items measures none of them.
    setUniformItemSizes(true);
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

namespace {

// A text's width in a font as the sum of its characters' advances: without kerning or
// shaping, but close enough to tell the widest few texts of a list.
class WidthEstimate {
public:
    explicit WidthEstimate(const QFont& font) : metrics_(font) {}
    int operator()(const QString& text) {
        int width = 0;
        for (const QChar c : text) {
            auto [it, added] = advances_.try_emplace(c.unicode(), 0);
            if (added)
                it->second = metrics_.horizontalAdvance(c);
            width += it->second;
        }
        return width;
    }

private:
    QFontMetrics metrics_;
    std::unordered_map<char16_t, int> advances_;
};

// With uniform item sizes the view takes every item's size from the last item's size hint:
// make that the size of the widest item, which the view measures among the few widest by
// estimate.
void SizeItemsByWidest(QListWidget* list, const QStringList& texts) {
    if (texts.isEmpty())
        return;
    constexpr qsizetype kMeasured = 8;
    WidthEstimate estimate(list->font());
    std::vector<int> widths(static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        widths[static_cast<std::size_t>(i)] = estimate(texts[i]);
    std::vector<int> rows(widths.size());
    std::iota(rows.begin(), rows.end(), 0);
    const auto measured = rows.begin() + std::min(kMeasured, texts.size());
    std::partial_sort(rows.begin(), measured, rows.end(),
                      [&](int a, int b) { return widths[a] > widths[b]; });
    QSize size;
    for (auto row = rows.begin(); row != measured; ++row)
        size = size.expandedTo(list->sizeHintForIndex(list->model()->index(*row, 0)));
    list->item(list->count() - 1)->setData(Qt::SizeHintRole, size);
}

} // namespace

void SetListItems(QListWidget* list, const QStringList& texts) {
    list->clear();
    // One insertion of all rows: an item made with its list is looked up in the whole
    // list as it is added, which makes filling a list quadratic.
    list->addItems(texts);
    SizeItemsByWidest(list, texts);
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
