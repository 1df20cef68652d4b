// The About box: title, version and the copyright notice, centred over the main window.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class About;
}

namespace help {

inline constexpr const char* kVersionText = "Version: 1.1.03";

class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);
    ~About() override;

public slots:
    // OK, or Enter: the only way the box closes from the keyboard.
    void OK_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();

    std::unique_ptr<Ui::About> ui_;
};

} // namespace help
