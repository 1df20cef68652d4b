/*
 * Drives the main window: it passes menu commands and list clicks to the browser session and draws
 * the session's state back into the widgets. The session holds the open database, the choices and
 * the shown item; the lists are copies filled from it, with rows in the session's order. Opening
 * goes through OpenDatabaseFile and closing through CloseDatabase, and both refresh the File menu.
 * A resize measures the widgets, has ComputeMainLayout work in twips and applies the result in
 * pixels. Closing the window ends in Form_Unload, which does its work once.
 */
#include "main_window.h"

#include "ui_main_window.h"

#include "help/about.h"
#include "help/help_form.h"
#include "jet/model/system_object.h"
#include "settings/generation_settings_store.h"
#include "shell/create_module_command.h"
#include "shell/form_look.h"
#include "shell/main_layout.h"
#include "shell/simple_list_box.h"
#include "shell/window_helpers.h"
#include "sqlgen/memo_form.h"
#include "sqlgen/sql_definition.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>

#include <optional>

namespace shell {
namespace {

// The label caption shows a name literally: "&" would otherwise mark an access key.
QString Literal(QString text) {
    return text.replace('&', "&&");
}

// Sets a vertical span by its edges, so that spans that end together in twips also end
// together in pixels.
void SetVertical(QWidget* widget, int topTwips, int heightTwips) {
    const int top = TwipsToPixels(topTwips);
    const int bottom = TwipsToPixels(double(topTwips) + heightTwips);
    QRect g = widget->geometry();
    g.setTop(top);
    g.setHeight(std::max(0, bottom - top));
    widget->setGeometry(g);
}

// The width is converted by itself, not as the distance between two edges, so columns of equal
// twips get equal pixels wherever they start.
void SetHorizontal(QWidget* widget, int leftTwips, int widthTwips) {
    QRect g = widget->geometry();
    g.moveLeft(TwipsToPixels(leftTwips));
    g.setWidth(std::max(0, TwipsToPixels(widthTwips)));
    widget->setGeometry(g);
}

} // namespace

MainWindow::MainWindow(Prompts& prompts, ThreeDPlatform& threeD, PlainDatabaseOpener opener)
    : MainWindow(prompts, threeD,
                 [plain = std::move(opener)](const std::string& path,
                                             const std::optional<std::string>& password) {
                     // Any password given counts, even an empty one: the wrapped opener has no way
                     // to receive it, so the attempt fails here before the file is touched.
                     if (password)
                         throw jet::PasswordError();
                     return plain(path);
                 }) {}

MainWindow::MainWindow(Prompts& prompts, ThreeDPlatform& threeD, DatabaseOpener opener)
    : ui_(std::make_unique<Ui::ORVEX>()), prompts_(prompts), threeD_(threeD),
      browser_(std::move(opener)), settings_(this) {
    ui_->setupUi(this);
    ApplyFormFont(this);
    setWindowIcon(ApplicationIcon());
    // The design size of the client area, below the menu bar.
    resize(TwipsToPixels(5175), TwipsToPixels(6165) + menuBar()->sizeHint().height());
    RegisterForm(this);

    connect(ui_->mFile, &QMenu::aboutToShow, this, &MainWindow::mFile_Click);
    connect(ui_->mFileOpen, &QAction::triggered, this, &MainWindow::mFileOpen_Click);
    connect(ui_->mFileClose, &QAction::triggered, this, &MainWindow::mFileClose_Click);
    connect(ui_->mFileSettings, &QAction::triggered, this, &MainWindow::mFileSettings_Click);
    connect(ui_->mFileCreate, &QAction::triggered, this, &MainWindow::mFileCreate_Click);
    connect(ui_->mGenerateSQL_1, &QAction::triggered, this, [this] { mGenerateSQL_Click(1); });
    connect(ui_->mGenerateSQL_2, &QAction::triggered, this, [this] { mGenerateSQL_Click(2); });
    connect(ui_->mFileExit, &QAction::triggered, this, &MainWindow::mFileExit_Click);
    connect(ui_->mHelpTutorial, &QAction::triggered, this, &MainWindow::mHelpTutorial_Click);
    connect(ui_->mHelpAbout, &QAction::triggered, this, &MainWindow::mHelpAbout_Click);
    connect(ui_->Tables, &SimpleListBox::Click, this, &MainWindow::Tables_Click);
    connect(ui_->Fields, &SimpleListBox::Click, this, &MainWindow::Fields_Click);
    connect(ui_->Indexes, &SimpleListBox::Click, this, &MainWindow::Indexes_Click);
    // The window manager keeps the frame at the size the layout rule allows.
    SetMinimumFormSize(this, kMainMinWidth, kMainMinHeight);
    // The menu's aboutToShow also refreshes these items, but a shortcut works without the menu
    // being opened, so their state has to be right from the start.
    UpdateFileMenu();
}

MainWindow::~MainWindow() {
    // Deleted while the window's members still exist. The pointer is null when the tutorial was
    // never created or is already gone, and deleting null does nothing.
    delete tutorial_.data();
}

// ---- start-up, layout and shut-down

void MainWindow::Form_Load(const CommandLine& commandLine) {
    PlaceWhenFramed(this, [this] { CenterForm(this); });
    SetMainCaption();
    threeD_.Register3DControls(commandLine.noCtl3d, commandLine.ctl3d);
    if (help::TutorialFlag()) {
        // The tutorial is shown first and the main window raised after it, so that the main window
        // ends up in front.
        ShowTutorial();
        show();
        activateWindow();
        raise();
    }
    // The test is needed because OpenDatabaseFile takes an empty name as a request for the file
    // dialog, which would then appear at every plain start.
    if (!commandLine.fileToOpen.empty())
        OpenDatabaseFile(commandLine.fileToOpen);
    // Without the tutorial the window is still hidden here, so a database named on the command
    // line is loaded before the window first appears.
    if (!isVisible())
        show();
}

void MainWindow::SetMainCaption() {
    setWindowTitle(kMainCaption);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Form_Resize does nothing while the window is minimized, so the layout has to be run again
    // when the state changes back.
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void MainWindow::Form_Resize() {
    if (isMinimized())
        return;
    LimitFormSize(this, kMainMinWidth, 0, kMainMinHeight, 0);

    MainLayoutInput in;
    in.clientWidth = PixelsToTwips(ui_->centralwidget->width());
    in.clientHeight = PixelsToTwips(ui_->centralwidget->height());
    in.margin = PixelsToTwips(ui_->Tables->x());
    in.listTop = PixelsToTwips(ui_->Tables->y());
    in.copyrightLeft = PixelsToTwips(ui_->Copyright->x());
    in.copyrightHeight = PixelsToTwips(ui_->Copyright->height());
    in.indexesLabelHeight = PixelsToTwips(ui_->Indexeslabel->height());
    in.lineHeight = PixelsToTwips(QFontMetrics(font()).height());
    const MainLayout out = ComputeMainLayout(in);

    SetHorizontal(ui_->Copyright, in.copyrightLeft, out.copyrightWidth);
    for (QWidget* w : {static_cast<QWidget*>(ui_->Tables), static_cast<QWidget*>(ui_->Fields),
                       static_cast<QWidget*>(ui_->Indexes), static_cast<QWidget*>(ui_->TableName),
                       static_cast<QWidget*>(ui_->Indexeslabel), static_cast<QWidget*>(ui_->SQL)})
        SetHorizontal(w, w == ui_->Tables ? in.margin : out.rightLeft, out.columnWidth);
    SetVertical(ui_->Tables, in.listTop, out.tablesHeight);
    SetVertical(ui_->Fields, in.listTop, out.fieldsHeight);
    // SQL takes the full list height over the same column as Fields and Indexes, because
    // ShowCurrentItem shows either it or them.
    SetVertical(ui_->SQL, in.listTop, out.tablesHeight);
    SetVertical(ui_->Indexes, out.indexesTop, out.indexesHeight);
    SetVertical(ui_->Indexeslabel, out.indexesLabelTop, in.indexesLabelHeight);
    SetVertical(ui_->Copyright, out.copyrightTop, in.copyrightHeight);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void MainWindow::Form_Unload() {
    // A window can get more than one close event; without the flag, Unloaded would be emitted
    // again and the 3D controls unregistered twice.
    if (unloaded_)
        return;
    unloaded_ = true;
    threeD_.Unregister3DControls();
    CloseDatabase();
    // Comes last because a receiver may end the program, and by now the database is closed.
    emit Unloaded();
}

void MainWindow::mFileExit_Click() {
    // A copy of guarded pointers, since closing one form may destroy others or change the list of
    // loaded forms. A form destroyed on the way reads as null and is skipped.
    QList<QPointer<QWidget>> forms;
    for (QWidget* form : LoadedForms())
        forms.append(form);
    // Runs from the newest entry back and leaves out index 0; this window is skipped wherever it
    // stands and closed after the others. The index is signed, so an empty list starts at -1 and
    // the loop does not run.
    for (qsizetype i = forms.size() - 1; i >= 1; --i)
        if (!forms[i].isNull() && forms[i] != this)
            forms[i]->close();
    close();
}

// ---- help

void MainWindow::ShowTutorial() {
    // Created on first use and then kept. If the form has been destroyed meanwhile, the guarded
    // pointer is null and a new one is made.
    if (tutorial_.isNull())
        tutorial_ = new help::HelpForm(this);
    tutorial_->show();
    tutorial_->raise();
}

void MainWindow::mHelpTutorial_Click() {
    ShowTutorial();
    show();
    activateWindow();
    raise();
}

void MainWindow::mHelpAbout_Click() {
    ShowBusyPointer();
    help::About about(this);
    about.exec();
    ShowNormalPointer();
}

// ---- the File menu

void MainWindow::UpdateFileMenu() {
    ui_->mFileClose->setEnabled(browser_.IsOpen());
    ui_->mFileCreate->setEnabled(browser_.IsOpen());
}

void MainWindow::mFile_Click() {
    UpdateFileMenu();
}

void MainWindow::mFileOpen_Click() {
    // The old database is closed before the dialog appears, so cancelling the dialog leaves
    // nothing open.
    CloseDatabase();
    OpenDatabaseFile({});
}

void MainWindow::mFileClose_Click() {
    CloseDatabase();
}

void MainWindow::mFileSettings_Click() {
    settings_.Edit();
}

void MainWindow::mFileCreate_Click() {
    // The menu item is disabled without a database, but this is a public slot that can be called
    // directly, and Database() is dereferenced below.
    if (!browser_.IsOpen())
        return;
    CreateModuleCommand(prompts_, *browser_.Database(), browser_.Tables(), browser_.Choices(),
                        settings_.Values(), [] { return settings::ReadPrivateFunctionsSetting(); });
}

void MainWindow::mGenerateSQL_Click(int index) {
    // Only index 2 selects SQL Server; any other index gives the Access dialect.
    const auto dialect = index == 2 ? sqlgen::SqlDialect::SqlServer : sqlgen::SqlDialect::MsAccess;
    // Without a database the list is empty, and so is the text.
    std::string text;
    if (browser_.IsOpen())
        text = sqlgen::BuildSqlDefinition(*browser_.Database(), browser_.Tables(),
                                          browser_.Choices(), dialect)
                   .DisplayText();
    sqlgen::ShowSqlDefinition(this, text);
}

// ---- opening and closing

void MainWindow::OpenDatabaseFile(const std::string& fileName) {
    std::string file = fileName;
    if (file.empty()) {
        FileDialogRequest request;
        request.flags = kOpenFlags;
        request.filter = kOpenFilter;
        request.defaultExtension = "mdb";
        file = prompts_.OpenFile(request);
        if (file.empty()) {
            // Callers that did not close first also end with no database when the dialog is
            // cancelled.
            CloseDatabase();
            return;
        }
    }
    // The callback lets the session ask for a password while it is opening the file, so prompts_
    // may show a dialog before Open returns.
    const browser::OpenOutcome outcome =
        browser_.Open(file, [this](const std::string& path) { return prompts_.AskPassword(path); });
    UpdateFileMenu();
    if (!outcome.opened()) {
        ClearLists();
        // Other outcomes that leave the file unopened are silent; only a real failure has a
        // message to show.
        if (outcome.status == browser::OpenOutcome::Status::kFailed)
            prompts_.Message(outcome.message, kStyleExclamation, kOpenFailedTitle);
        return;
    }
    // A listing failure does not undo the opening: whatever was listed is on view before the
    // message appears, and the database stays open.
    FillTableList();
    if (outcome.listingFailure)
        prompts_.Message(*outcome.listingFailure, kStylePlain, "");
    // ShowItem must come first, because ShowCurrentItem draws only what the session's Shown()
    // returns.
    browser_.ShowItem(browser_.Current());
    ShowCurrentItem();
}

void MainWindow::CloseDatabase() {
    // Also run when nothing is open, as at the start of File > Open. The lists are emptied along
    // with the session so that no row is left to click that the session no longer has.
    ClearLists();
    browser_.Close();
    UpdateFileMenu();
}

void MainWindow::ClearLists() {
    ui_->Tables->clear();
    ui_->Fields->clear();
    ui_->Indexes->clear();
}

// ---- the three lists

void MainWindow::FillTableList() {
    const browser::TableList& tables = browser_.Tables();
    QStringList texts;
    texts.reserve(tables.Count());
    for (int t = 0; t < tables.Count(); ++t)
        texts.append(QString::fromStdString(tables.Text(t)));
    SetListItems(ui_->Tables, texts);
    // All at once: item by item, selecting thousands of items takes seconds.
    std::vector<bool> selected(static_cast<size_t>(tables.Count()));
    for (int t = 0; t < tables.Count(); ++t)
        selected[static_cast<size_t>(t)] = tables.Selected(t);
    SetListSelection(ui_->Tables, selected);
    // NoUpdate moves the current row without touching the selection just set; a plain
    // setCurrentRow would select or deselect rows as well. A negative Current() means there is no
    // row to mark.
    if (browser_.Current() >= 0)
        ui_->Tables->setCurrentRow(browser_.Current(), QItemSelectionModel::NoUpdate);
}

namespace {

void FillMemberList(QListWidget* list, const std::vector<browser::CurrentItem::Member>& members) {
    QStringList texts;
    std::vector<bool> selected;
    for (const browser::CurrentItem::Member& member : members) {
        texts.append(QString::fromStdString(member.name));
        selected.push_back(member.selected);
    }
    SetListItems(list, texts);
    SetListSelection(list, selected);
    // As when each item is selected in turn, the last selected one is current.
    const auto last = std::find(selected.rbegin(), selected.rend(), true);
    // The distance to rend() is the row plus one: with rows 0 and 2 of four selected, last stands
    // at row 2, the distance is 3 and the result 2. With nothing selected there is no such row,
    // and the current one is left alone.
    if (last != selected.rend())
        list->setCurrentRow(static_cast<int>(selected.rend() - last) - 1,
                            QItemSelectionModel::NoUpdate);
}

} // namespace

void MainWindow::ShowCurrentItem() {
    using Kind = browser::CurrentItem::Kind;
    const browser::CurrentItem& item = browser_.Shown();
    // Only the name is doubled: "a&b" becomes "a&&b" and shows as "a&b", while the single "&" in
    // "Fi&elds" below still marks its access key.
    const QString name = Literal(QString::fromStdString(item.name));
    const bool query = item.kind == Kind::kQuery;
    ui_->Fields->setVisible(!query);
    ui_->SQL->setVisible(query);
    ui_->Indexeslabel->setVisible(!query);
    ui_->Indexes->setVisible(!query);
    FillMemberList(ui_->Fields, item.fields);
    FillMemberList(ui_->Indexes, item.indexes);
    switch (item.kind) {
    case Kind::kNone:
        ui_->TableName->clear();
        break;
    case Kind::kQuery:
        ui_->TableName->setText("QueryDef '" + name + "':");
        // A query that cannot be read leaves the label with its text.
        if (item.sql)
            ui_->SQL->setText(QString::fromStdString(*item.sql));
        break;
    case Kind::kTable:
        ui_->TableName->setText("Fi&elds in table '" + name + "':");
        break;
    }
}

void MainWindow::Tables_Click() {
    const int t = ui_->Tables->currentRow();
    // The session gets only the row number, not the list's new selection state. Each click must
    // therefore reach it exactly once, or list and session would show opposite choices. The same
    // click makes the table the shown item, so looking at a table also flips its choice.
    browser_.ToggleTable(t);
    browser_.ShowItem(t);
    ShowCurrentItem();
}

// The focus test leaves out the changes the window makes itself while it fills a list.
void MainWindow::Fields_Click() {
    if (focusWidget() == ui_->Fields)
        browser_.ToggleField(ui_->Fields->currentRow());
}

void MainWindow::Indexes_Click() {
    // As in Fields_Click, an extra call would flip a choice the user did not touch. Refilling the
    // list for another table must therefore not get this far.
    if (focusWidget() == ui_->Indexes)
        browser_.ToggleIndex(ui_->Indexes->currentRow());
}

} // namespace shell
