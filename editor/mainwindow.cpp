#include "mainwindow.h"

#include "aboutwindow.h"
#include "ui_editor.h"

#include "formats/description.h"
#include "platform/system/files.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/memo.h"
#include "platform/widgets/placement.h"

#include <QApplication>
#include <QCompleter>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>

#include <optional>

namespace editor {

namespace {

// Only a move of the focus between this window's controls enters or leaves a field: not a
// field's own drop-down list or a menu, not another program taking or giving back the
// activation.
bool movesBetweenControls(Qt::FocusReason reason)
{
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

// The desktop both windows of the editor are centred on: the primary screen less its panels.
QRect desktopArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void fillCombo(QComboBox &combo, const QStringList &items, const QString &text)
{
    combo.clear();
    combo.addItems(items);
    // The first entry added becomes the current one; with none current, Down reaches the first
    // entry as it should.
    combo.setCurrentIndex(-1);
    combo.setEditText(text);
}

} // namespace

TfmMain::TfmMain(platform::Desktop &desktop, const platform::FolderRoots &roots, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfmMain>()), m_desktop(desktop)
{
    const QFont windowFont = platform::windowFont();
    std::optional<platform::ApplicationFontWhileMaking> making(std::in_place, windowFont);
    ui->setupUi(this);

    setFont(windowFont);
    ui->mmMainFile->setFont(windowFont);
    ui->mmMaimHelp->setFont(windowFont);
    for (QLabel *label :
         {ui->lbFile, ui->lbScreen, ui->lbDS, ui->leTypeLabel, ui->leNameLabel, ui->leTolmLabel})
        label->adjustSize();

    // A single fixed border with the system menu and minimize, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ui->imgSshot->setStretch(false);
    ui->imgSshot->setDrawErrorHandler(
        [this](const QString &message) { platform::showError(m_desktop, message); });
    ui->cbScreenshot->installEventFilter(this);
    ui->mmMain->installEventFilter(this);
    ui->cbFile->installEventFilter(this);
    for (QComboBox *combo : {ui->cbFile, ui->cbScreenshot}) {
        QLineEdit *edit = combo->lineEdit();
        edit->installEventFilter(this);
        // When editing ends, the combo would put in the text's place a list entry that matches
        // it ignoring letter case, as its completion compares; a file name stays as loaded,
        // typed or completed.
        disconnect(edit, &QLineEdit::editingFinished, combo, nullptr);
        // Completion matches ignoring letter case, but the line edit would keep the typed
        // letters before the completed rest ("S" and "shot.bmp" make "Shot.bmp", a name that
        // need not exist). The field takes the entry as it is written; the rest stays selected
        // from where the typing ended, so typing on goes over it. The window, not the line edit,
        // holds the connection: the line edit drops every connection from its completer to
        // itself when it loses the focus. Connected now, this runs before the line edit's own
        // handler, which then finds the text and the selection already as it would make them.
        connect(combo->completer(), qOverload<const QString &>(&QCompleter::highlighted), this,
                [edit](const QString &entry) {
                    const int typed = edit->cursorPosition();
                    edit->setText(entry);
                    edit->setSelection(static_cast<int>(entry.size()),
                                       typed - static_cast<int>(entry.size()));
                });
    }

    // The combo follows the tree first, so it already shows the folder while that is loaded.
    ui->scbRoot->setTree(ui->stvPath);
    connect(ui->stvPath, &platform::FolderTree::folderChanged, this, &TfmMain::stvPathChange);
    connect(ui->stvPath, &platform::FolderTree::folderClicked, this, &TfmMain::stvPathClick);
    for (QLineEdit *edit : {ui->leType, ui->leName, ui->leTolm})
        connect(edit, &QLineEdit::textChanged, this, &TfmMain::leTypeChange);
    platform::wrapMemoLines(*ui->mmTolm);
    connect(ui->mmTolm, &QPlainTextEdit::textChanged, this, &TfmMain::leTypeChange);
    connect(ui->cbFile, &QComboBox::editTextChanged, this, [this] {
        if (!m_fillingFileFields)
            leTypeChange();
    });
    connect(ui->cbScreenshot, &QComboBox::editTextChanged, this, [this] {
        if (!m_fillingFileFields)
            cbScreenshotExit();
    });
    connect(ui->btSave, &QPushButton::clicked, this, &TfmMain::btSaveClick);
    connect(ui->btAdd, &QPushButton::clicked, this, &TfmMain::btAddClick);
    connect(ui->btDel, &QPushButton::clicked, this, &TfmMain::btDelClick);
    connect(ui->mmMainFileExit, &QAction::triggered, this, &TfmMain::mmMainFileExitClick);
    connect(ui->mmMainHelpAbout, &QAction::triggered, this, &TfmMain::mmMainHelpAboutClick);

    // The first folder load may show a box: the desktop's font is back for it.
    making.reset();
    // The tree's root selection runs the first folder load, with every control in place.
    ui->stvPath->createRoot(roots);

    adjustSize();
    platform::centreWhenShown(*this, desktopArea);

    fmAbout = new TfmAbout(desktop, this);
    platform::centreWhenShown(*fmAbout, desktopArea);
}

TfmMain::~TfmMain()
{
    platform::detachHandlers(*this);
}

void TfmMain::stvPathChange()
{
    // The tree has just listed the newly selected folder for its watch: that listing serves the
    // load too.
    platform::guarded(m_desktop, [this] { loadFolder(&ui->stvPath->selectedEntries()); });
}

void TfmMain::stvPathClick()
{
    platform::guarded(m_desktop, [this] { loadFolder(nullptr); });
}

void TfmMain::loadFolder(const std::vector<platform::FolderEntry> *listing)
{
    m_state.FolderOnDisk = ui->stvPath->selectedIsFolder();
    m_state.CurrentFolder = platform::AddSlash(ui->stvPath->selectedPath());
    m_state.MemoFileName = m_state.CurrentFolder + formats::kMemoFileName;
    {
        const QScopedValueRollback filling(m_fillingFileFields, true);
        fillCombo(*ui->cbFile, {}, {});
        fillCombo(*ui->cbScreenshot, {}, {});
    }

    const QString descriptionPath = m_state.CurrentFolder + formats::kDescriptionFileName;
    if (m_state.FolderOnDisk && platform::fileExists(descriptionPath)) {
        const formats::ProgramDescription description =
            formats::readProgramDescription(descriptionPath);
        ui->leType->setText(description.Type);
        ui->leName->setText(description.Name);
        ui->leTolm->setText(description.Tolm);
        std::vector<platform::FolderEntry> entries;
        if (listing == nullptr) {
            entries = platform::listFolder(m_state.CurrentFolder).valueOr({});
            listing = &entries;
        }
        {
            const QScopedValueRollback filling(m_fillingFileFields, true);
            fillCombo(*ui->cbFile, ListFolderFiles(*listing, false), description.File);
            fillCombo(*ui->cbScreenshot, ListFolderFiles(*listing, true), description.Screenshot);
        }
        if (platform::fileExists(m_state.MemoFileName))
            setMemoText(formats::readMemoFile(m_state.MemoFileName));
        else
            setMemoText({});
        ui->btAdd->setEnabled(false);
        ui->btDel->setEnabled(true);
        ShowPicture();
    } else {
        // Add only where there is a folder to write into.
        ui->btAdd->setEnabled(m_state.FolderOnDisk);
        ui->btDel->setEnabled(false);
        ui->leType->clear();
        ui->leName->clear();
        ui->leTolm->clear();
        setMemoText({});
        ui->imgSshot->hide();
    }

    m_state.DescriptionChanged = false;
    UpdateSaveButton();
}

void TfmMain::ShowPicture()
{
    QString path;
    if (!m_state.FolderOnDisk ||
        platform::editorPictureDecision(ui->cbScreenshot->currentText(), m_state.CurrentFolder,
                                        &path) == platform::PictureDecision::Hide) {
        ui->imgSshot->hide();
        return;
    }
    ui->imgSshot->loadFromFile(path);
    ui->imgSshot->show();
}

void TfmMain::UpdateSaveButton()
{
    editor::UpdateSaveButton(m_state, *ui->btSave);
}

void TfmMain::leTypeChange()
{
    platform::guarded(m_desktop, [this] {
        m_state.DescriptionChanged = true;
        UpdateSaveButton();
    });
}

void TfmMain::cbScreenshotEnter()
{
    platform::guarded(m_desktop,
                      [this] { m_state.ScreenshotOnEnter = ui->cbScreenshot->currentText(); });
}

void TfmMain::cbScreenshotExit()
{
    platform::guarded(m_desktop, [this] {
        if (ui->cbScreenshot->currentText() != m_state.ScreenshotOnEnter) {
            m_state.DescriptionChanged = true;
            UpdateSaveButton();
        }
        ShowPicture();
    });
}

void TfmMain::SaveDescription()
{
    const formats::ProgramDescription description{ui->leType->text(), ui->leName->text(),
                                                  ui->leTolm->text(), ui->cbFile->currentText(),
                                                  ui->cbScreenshot->currentText()};
    formats::saveDescriptionFiles(m_state.CurrentFolder, description, memoText());
}

void TfmMain::btSaveClick()
{
    platform::guarded(m_desktop, [this] {
        SaveDescription();
        m_state.DescriptionChanged = false;
        UpdateSaveButton();
    });
}

void TfmMain::btAddClick()
{
    platform::guarded(m_desktop, [this] {
        SaveDescription();
        ui->btAdd->setEnabled(false);
        ui->btDel->setEnabled(true);
        leTypeChange();
    });
}

void TfmMain::btDelClick()
{
    platform::guarded(m_desktop, [this] {
        const platform::MessageResult answer = m_desktop.messageBox(
            nullptr, QStringLiteral("Предупреждение"), QStringLiteral("Точно удалять описание?"),
            platform::MessageIcon::None, platform::MessageButtons::OkCancel);
        if (answer != platform::MessageResult::Ok)
            return;
        // The folder of the moment the question was answered: a reload may have run meanwhile.
        if (deleteFile(m_state.CurrentFolder + formats::kDescriptionFileName))
            m_desktop.messageBox(nullptr, platform::applicationTitle(),
                                 QStringLiteral("Файл удален!"), platform::MessageIcon::None,
                                 platform::MessageButtons::Ok);
        ui->btAdd->setEnabled(true);
        ui->btDel->setEnabled(false);
    });
}

void TfmMain::mmMainFileExitClick()
{
    // Nothing is asked and nothing is written: unsaved edits are dropped.
    platform::guarded(m_desktop, [] { QCoreApplication::exit(0); });
}

void TfmMain::mmMainHelpAboutClick()
{
    platform::guarded(m_desktop, [this] { fmAbout->exec(); });
}

bool TfmMain::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the window is destroyed its children still get events, and the
    // combos may be gone by then.
    if (event->type() == QEvent::KeyPress &&
        (watched == ui->cbFile || watched == ui->cbScreenshot ||
         watched == ui->cbFile->lineEdit() || watched == ui->cbScreenshot->lineEdit())) {
        // Enter would make the combo pick the list entry that matches the typed text ignoring
        // letter case and rewrite the text with it; a file name is taken as typed.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    if (watched == ui->cbScreenshot &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (event->type() == QEvent::FocusIn) {
            m_screenshotLentToMenuBar = false;
            if (movesBetweenControls(reason))
                cbScreenshotEnter();
        } else if (reason == Qt::MenuBarFocusReason) {
            // Alt alone lends the focus to the menu bar, which gives it back: the field is not
            // left unless the focus goes on from there to another control.
            m_screenshotLentToMenuBar = true;
        } else if (movesBetweenControls(reason)) {
            cbScreenshotExit();
        }
    }
    if (watched == ui->mmMain && event->type() == QEvent::FocusOut && m_screenshotLentToMenuBar &&
        movesBetweenControls(static_cast<QFocusEvent *>(event)->reason())) {
        // The focus has already moved on when the menu bar hears of it.
        m_screenshotLentToMenuBar = false;
        QWidget *next = QApplication::focusWidget();
        if (next != ui->cbScreenshot && !ui->cbScreenshot->isAncestorOf(next))
            cbScreenshotExit();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmMain::setMemoText(const QString &text)
{
    if (memoText() != text)
        ui->mmTolm->setPlainText(platform::memoControlText(text));
}

QString TfmMain::memoText() const
{
    return platform::memoText(*ui->mmTolm);
}

} // namespace editor
