#include "form_look.h"

#include <QFont>
#include <QFontInfo>
#include <QWidget>

#include "castorel_icon.xpm"

namespace shell {

void InstallFontSubstitutes() {
    static const bool installed = [] {
        QFont::insertSubstitutions("MS Sans Serif",
                                   {"Microsoft Sans Serif", "Liberation Sans", "Arimo",
                                    "Nimbus Sans", "Helvetica", "Arial", "DejaVu Sans"});
        return true;
    }();
    (void)installed;
}

void ApplyFormFont(QWidget* form) {
    InstallFontSubstitutes();
    QFont font = form->font();
    if (font.pointSize() == 8)
        font.setPointSizeF(8.25);
    // MS Sans Serif's letters are narrower than those of the fonts that stand in for it;
    // at 93 % width the texts fill their controls as they were drawn for.
    const QString family = QFontInfo(font).family();
    if (family != "MS Sans Serif" && family != "Microsoft Sans Serif")
        font.setStretch(93);
    form->setFont(font);
}

QPixmap ApplicationPixmap() {
    return QPixmap(castorel_icon_xpm);
}

QIcon ApplicationIcon() {
    return QIcon(ApplicationPixmap());
}

} // namespace shell
