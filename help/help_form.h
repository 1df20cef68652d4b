// The quick tutorial window: opens beside the main window, keeps the "Tutorial" / "Show"
// flag of ORVEX.INI, and is dismissed for good with its "Hide" button.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class HelpForm;
}

namespace help {

// The "Tutorial" / "Show" flag (true when absent).
bool TutorialFlag();
void SetTutorialFlag(bool show);

class HelpForm : public QDialog {
    Q_OBJECT
public:
    // A window of its own (not kept above mainWindow), placed at mainWindow's right edge.
    // It deletes itself when closed.
    explicit HelpForm(QWidget* mainWindow);
    ~HelpForm() override;

public slots:
    // "Hide", Enter and Esc: the tutorial no longer opens at start-up.
    void OK_Click();
    void reject() override;

protected:
    // Closing by the frame or at program end leaves the flag as it is.
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load(QWidget* mainWindow);

    std::unique_ptr<Ui::HelpForm> ui_;
};

} // namespace help
