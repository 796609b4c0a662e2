#include "mainwindow.h"

#include "formats/description.h"
#include "menu/actions.h"
#include "menu/copy.h"
#include "menu/progressbar.h"
#include "platform/picture/picture.h"
#include "platform/system/files.h"
#include "platform/widgets/desktop.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/memo.h"
#include "platform/widgets/placement.h"
#include "ui_menu_form1.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>
#include <optional>
#include <utility>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kItemHeight = 13;

// Lines of the lists as high as the layout gives them, whatever the font's own line height.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

void setPixelSize(QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

void setInfoBackground(QWidget *widget)
{
    // The system's tooltip background, as the layout asks for.
    const QColor colour = QApplication::palette().color(QPalette::ToolTipBase);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
}

// Ends a local event loop when the window system has shown a window.
class ExposeWatcher : public QObject
{
public:
    ExposeWatcher(QWindow &window, QEventLoop &loop) : m_window(window), m_loop(loop)
    {
        m_window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && m_window.isExposed())
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow &m_window;
    QEventLoop &m_loop;
};

// Handles everything but input until the window system has shown the window, for a second at
// most: woken by the window's expose, not by polling.
void waitUntilExposed(QWidget &window)
{
    QWindow *handle = window.windowHandle();
    if (handle == nullptr || handle->isExposed())
        return;
    QEventLoop loop;
    const ExposeWatcher watcher(*handle, loop);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TForm1::TForm1(platform::Desktop &desktop, const QString &programFolder,
               const QStringList &arguments, menu::CatalogueReader reader, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::Form1>()), m_desktop(desktop),
      m_programFolder(programFolder), m_arguments(arguments), m_catalogue(std::move(reader))
{
    const QFont windowFont = platform::windowFont();
    std::optional<platform::ApplicationFontWhileMaking> making(std::in_place, windowFont);
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());

    setFont(windowFont);
    for (QWidget *label :
         {static_cast<QWidget *>(m_ui->Label1), static_cast<QWidget *>(m_ui->Label2),
          static_cast<QWidget *>(m_ui->intaractivelabel1)})
        setPixelSize(label, 13);
    // The link label is as wide as its address.
    m_ui->intaractivelabel1->resize(m_ui->intaractivelabel1->sizeHint().width(),
                                    m_ui->intaractivelabel1->height());
    m_ui->intaractivelabel1->setMouseTracking(true);
    m_ui->intaractivelabel1->installEventFilter(this);

    for (QWidget *widget :
         {static_cast<QWidget *>(m_ui->ComboBox1), static_cast<QWidget *>(m_ui->ListBox1),
          static_cast<QWidget *>(m_ui->Memo1)})
        setInfoBackground(widget);
    platform::wrapMemoLines(*m_ui->Memo1);
    m_ui->ListBox1->setItemDelegate(new FixedHeightDelegate(m_ui->ListBox1));
    m_ui->ComboBox1->view()->setItemDelegate(new FixedHeightDelegate(m_ui->ComboBox1->view()));

    m_ui->imgSshot->setStretch(true);
    m_ui->imgSshot->setDrawErrorHandler(
        [this](const QString &message) { platform::showError(m_desktop, message); });

    connect(m_ui->ComboBox1, &QComboBox::activated, this,
            [this] { run(&TForm1::ComboBox1Change); });
    connect(m_ui->ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        // A list of one selection keeps its line: a click below the names or a Ctrl+click on
        // the selected one must not leave a program applied that no line shows as selected.
        QListWidget *list = m_ui->ListBox1;
        if (list->selectedItems().isEmpty() && list->currentItem() != nullptr) {
            const QSignalBlocker blocker(list);
            list->currentItem()->setSelected(true);
            return;
        }
        run(&TForm1::ListBox1Click);
    });
    // A double-click anywhere in the list acts, on a name or below the names alike.
    m_ui->ListBox1->viewport()->installEventFilter(this);
    connect(m_ui->btInstall, &QPushButton::clicked, this, [this] { run(&TForm1::btInstallClick); });
    connect(m_ui->btFolder, &QPushButton::clicked, this, [this] { run(&TForm1::btFolderClick); });
    connect(m_ui->btCopyTo, &QPushButton::clicked, this, [this] { run(&TForm1::btCopyToClick); });
    connect(m_ui->btAbout, &QPushButton::clicked, this, [this] { run(&TForm1::btAboutClick); });
    connect(m_ui->btExit, &QPushButton::clicked, this, [this] { run(&TForm1::btExitClick); });

    // In the centre of the desktop, all screens together.
    platform::centreWhenShown(*this, [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->virtualGeometry() : QRect();
    });

    m_ui->ListBox1->setFocus();
    making.reset();
    run(&TForm1::FormCreate);
}

TForm1::~TForm1()
{
    platform::detachHandlers(*this);
}

void TForm1::run(void (TForm1::*handler)())
{
    platform::guarded(m_desktop, [this, handler] { (this->*handler)(); });
}

void TForm1::FormCreate()
{
    QString discTitle;
    const bool iniExists = formats::ReadDiscTitle(discTitle, m_programFolder);
    platform::setWindowCaption(*this, formats::TitleShown(iniExists, discTitle));

    ShowWaitWindow(true);
    {
        // The search's notice closes the wait window; this covers a failure before it.
        const auto closeWaitWindow = qScopeGuard([this] { ShowWaitWindow(false); });
        m_catalogue.BuildCatalogue(m_programFolder, [this] { ShowWaitWindow(false); });
    }

    m_ui->ComboBox1->addItems(m_catalogue.CategoryList());
    m_ui->ComboBox1->setCurrentIndex(0);
    ComboBox1Change();

    if (menu::isAboutSwitch(m_arguments.value(0)))
        btAboutClick();
}

void TForm1::ShowWaitWindow(bool show)
{
    if (!show) {
        if (!WaitWindow)
            return;
        WaitLabel.reset();
        WaitWindow.reset();
        // The descriptions are read next, without an event loop that would send the window's
        // end to the window system: it goes now, and is carried out before reading starts.
        platform::syncWithWindowSystem();
        return;
    }
    if (WaitWindow)
        return;

    WaitWindow = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint |
                                                        Qt::WindowTitleHint |
                                                        Qt::MSWindowsFixedSizeDialogHint);
    WaitWindow->setObjectName(QStringLiteral("WaitWindow"));
    // Never the main window: its going away must not end the program.
    WaitWindow->setAttribute(Qt::WA_QuitOnClose, false);
    WaitWindow->setFixedSize(250, 100);
    QPalette palette = WaitWindow->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    WaitWindow->setPalette(palette);
    WaitWindow->setAutoFillBackground(true);

    QString discTitle;
    const bool iniExists = formats::ReadDiscTitle(discTitle, m_programFolder);
    platform::setWindowCaption(*WaitWindow, formats::TitleShown(iniExists, discTitle));

    WaitLabel = std::make_unique<QLabel>(WaitWindow.get());
    WaitLabel->setObjectName(QStringLiteral("WaitLabel"));
    WaitLabel->setText(QStringLiteral("Пожалуйста, подождите...\nЗагрузка структуры диска"));
    WaitLabel->setGeometry(WaitWindow->rect());
    WaitLabel->setAlignment(Qt::AlignCenter);
    WaitLabel->setFont(platform::windowFont(platform::kWindowFontPixels, true));

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenArea = screen != nullptr ? screen->geometry() : QRect();
    platform::centreWithFrame(*WaitWindow, screenArea);
    WaitWindow->show();

    // The search runs without an event loop: let the window system map the window and paint it
    // once, taking no input meanwhile.
    waitUntilExposed(*WaitWindow);
    // The window system may add a frame: the window is 250 by 100 with it.
    const QSize frame = WaitWindow->frameGeometry().size() - WaitWindow->size();
    if (frame.width() > 0 || frame.height() > 0) {
        WaitWindow->setFixedSize(QSize(250, 100) - frame);
        WaitLabel->setGeometry(WaitWindow->rect());
    }
    platform::centreWithFrame(*WaitWindow, screenArea);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    WaitWindow->repaint();
}

void TForm1::ComboBox1Change()
{
    {
        // Filling and selecting in code raises no click.
        const QSignalBlocker blocker(m_ui->ListBox1);
        m_ui->ListBox1->clear();
        m_ui->ListBox1->addItems(m_catalogue.ProgramsOfCategory(m_ui->ComboBox1->currentText()));
        if (m_ui->ListBox1->count() > 0)
            m_ui->ListBox1->setCurrentRow(0);
    }
    ListBox1Click();
}

void TForm1::ListBox1Click()
{
    const QList<QListWidgetItem *> selected = m_ui->ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    m_catalogue.ResolveSelection(
        m_ui->ComboBox1->currentText(), selected.first()->text(),
        [this](const menu::SelectionValues &values) { applySelection(values); });
}

void TForm1::applySelection(const menu::SelectionValues &values)
{
    ShowPicture(values.PicturePath, values.PictureExists);
    if (values.UseMemoFile)
        setMemoText(formats::readMemoFile(values.MemoPath));
    else
        setMemoText(values.ShortDescription);
    TargetPath = values.TargetFile;
    m_ui->btInstall->setEnabled(values.TargetExists);
    m_ui->btCopyTo->setEnabled(values.TargetExists);
}

void TForm1::ShowPicture(const QString &path, bool exists)
{
    if (platform::menuPictureDecision(path, exists) == platform::PictureDecision::Hide) {
        m_ui->imgSshot->hide();
        return;
    }
    m_ui->imgSshot->loadFromFile(path);
    m_ui->imgSshot->show();
}

void TForm1::setMemoText(const QString &text)
{
    m_ui->Memo1->setPlainText(platform::memoControlText(text));
}

void TForm1::ListBox1DblClick()
{
    ListBox1Click();
    btInstallClick();
}

void TForm1::btInstallClick()
{
    m_desktop.openWithShell(TargetPath);
}

void TForm1::btFolderClick()
{
    m_desktop.openWithShell(menu::FolderPart(TargetPath));
}

void TForm1::btCopyToClick()
{
    // The folder dialog takes the focus, and disabling the button for the copy would pass it on
    // to the next control: the window's focused control gets it back when the copy ends.
    const QPointer<QWidget> focused = focusWidget();
    const std::optional<QString> folder =
        m_desktop.chooseFolder(this, QStringLiteral("Выберите каталог для копирования файла..."));
    if (!folder)
        return;

    QPushButton *button = m_ui->btCopyTo;
    const QString caption = button->text();
    button->setText(QStringLiteral("Копирую..."));
    button->setEnabled(false);
    // The copy takes no events until it ends: paint the new caption now.
    button->repaint();
    const auto restore = qScopeGuard([button, caption, focused] {
        button->setText(caption);
        button->setEnabled(true);
        if (focused)
            focused->setFocus();
    });

    menu::ProgressBarIndicator progress(*m_ui->pbT);
    menu::CopyFileWithProgress(
        TargetPath, platform::AddSlash(*folder) + menu::FileNamePart(TargetPath), progress);
}

void TForm1::btAboutClick()
{
    setMemoText(menu::DiscInformationText(windowTitle()).join(kCrLf) + kCrLf);
}

void TForm1::btExitClick()
{
    close();
}

void TForm1::intaractivelabel1Click()
{
    m_desktop.openWithShell(m_ui->intaractivelabel1->text());
}

void TForm1::intaractivelabel1MouseMove()
{
    QFont font = m_ui->intaractivelabel1->font();
    font.setBold(true);
    font.setUnderline(false);
    m_ui->intaractivelabel1->setFont(font);
}

void TForm1::intaractivelabel1MouseLeave()
{
    QFont font = m_ui->intaractivelabel1->font();
    font.setBold(true);
    font.setUnderline(true);
    m_ui->intaractivelabel1->setFont(font);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->ListBox1->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            run(&TForm1::ListBox1DblClick);
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_ui->intaractivelabel1)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        run(&TForm1::intaractivelabel1MouseMove);
        break;
    case QEvent::Leave:
        run(&TForm1::intaractivelabel1MouseLeave);
        break;
    case QEvent::MouseButtonPress:
        m_linkPressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool inside = m_ui->intaractivelabel1->rect().contains(mouse->position().toPoint());
        if (m_linkPressed && mouse->button() == Qt::LeftButton && inside)
            run(&TForm1::intaractivelabel1Click);
        m_linkPressed = false;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
