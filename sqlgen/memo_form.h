// The SQL text window: shows the definition text, lets the user edit it and copy it.
//
// Entry point for the main window:
//
//     sqlgen::ShowSqlDefinition(this, definition.DisplayText());
//
// shows the text in the one MemoForm of that owner (created and placed bottom-right on the
// screen when it is not open, otherwise its text is replaced and it comes to the front).
#pragma once

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class MemoForm;
}

namespace sqlgen {

inline constexpr const char* kMemoFormCaption = "SQL Create Table Statements";

class MemoForm : public QDialog {
    Q_OBJECT

public:
    // Modeless tool window of fixed size; unloads (deletes itself) when closed.
    explicit MemoForm(QWidget* owner = nullptr);
    ~MemoForm() override;

    // Replaces the whole text; CR LF line ends become the widget's own.
    void SetText(const std::string& text);

public slots:
    // Puts the selected characters, or the whole text when nothing is selected, on the
    // clipboard as plain text, character for character (line breaks as "\n").
    void Copy_Click();
    // Unloads the window; its text is discarded.
    void Close_Click();

protected:
    // Enter in the text presses Copy, the default button; Ctrl+Enter types a line break.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the window, frame included, into the bottom-right corner of its screen's
    // available area, but never off its top or left edge.
    void PlaceInCorner();
    // Places the window in the bottom-right corner of its screen's available area (again
    // once the window manager has framed it) and enables the text box.
    void Form_Load();

    std::unique_ptr<Ui::MemoForm> ui_;
};

// Shows `text` in the MemoForm of `owner`, modeless, with the caption
// "SQL Create Table Statements". Returns the window, which owns itself.
MemoForm* ShowSqlDefinition(QWidget* owner, const std::string& text);

} // namespace sqlgen
