/*
 * Sets up the about dialog from its generated form and routes keys and mouse events on the mail
 * label to its handlers. The constructor fixes fonts, colours and band heights, then installs the
 * dialog as event filter on lbEmail; eventFilter turns mouse moves, leaving and left-button
 * releases into the hover and click handlers, while keyPressEvent maps keys to character codes for
 * FormKeyPress. Every handler runs its body through platform::guarded with the desktop.
 */
#include "aboutwindow.h"

#include "ui_about.h"

#include "platform/widgets/fonts.h"
#include "platform/widgets/guard.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtMath>

namespace editor {

namespace {

constexpr int kHeadingPixels = 13;
constexpr int kClientWidth = 265;
constexpr int kClientHeight = 133;

// keyPressEvent maps Qt's Escape, Return and Enter keys to these codes before looking at the typed
// text.
constexpr char16_t kEscape = 27;
constexpr char16_t kEnter = 13;
constexpr char16_t kSpace = 32;

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TfmAbout::TfmAbout(platform::Desktop &desktop, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfmAbout>()), m_desktop(desktop)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(platform::windowFont());
    ui->Label2->setFont(platform::windowFont(kHeadingPixels, true));
    setTextColour(ui->Label2, QColor(0x00, 0x00, 0x80));
    ui->lbEmail->setFont(platform::windowFont(platform::kWindowFontPixels, true));
    setTextColour(ui->lbEmail, QColor(0x00, 0x00, 0xFF));

    // The bands at the top and bottom are one line of their own text high; the instruction
    // takes what is left.
    for (QLabel *band : {ui->Label2, ui->Label3, ui->lbEmail, ui->Label1})
        band->setFixedHeight(qCeil(QFontMetricsF(band->font()).height()));
    ui->bands->setStretchFactor(ui->lbText, 1);
    setFixedSize(kClientWidth, kClientHeight);

    // Sends the label's events through eventFilter, so the label reacts without a subclass of
    // QLabel.
    ui->lbEmail->installEventFilter(this);
}

TfmAbout::~TfmAbout() = default;

void TfmAbout::lbEmailClick()
{
    platform::guarded(m_desktop, [this] {
        m_desktop.openWithShell(QStringLiteral("mailto:") + ui->lbEmail->text());
    });
}

void TfmAbout::lbEmailMouseMove()
{
    platform::guarded(m_desktop, [this] {
        QFont font = ui->lbEmail->font();
        // Bold is set again because the constructor gave the label a bold font; hovering adds the
        // underline and leaving removes it.
        font.setBold(true);
        font.setUnderline(true);
        ui->lbEmail->setFont(font);
    });
}

void TfmAbout::lbEmailMouseLeave()
{
    platform::guarded(m_desktop, [this] {
        QFont font = ui->lbEmail->font();
        font.setBold(true);
        font.setUnderline(false);
        ui->lbEmail->setFont(font);
    });
}

void TfmAbout::FormKeyPress(QChar key)
{
    platform::guarded(m_desktop, [this, key] {
        if (key == kEscape || key == kEnter)
            reject();
        if (key == kSpace)
            lbEmailClick();
    });
}

void TfmAbout::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        FormKeyPress(kEscape);
        // Returns without the base class, so QDialog's own Esc and Enter handling does not also
        // run.
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FormKeyPress(kEnter);
        return;
    default:
        break;
    }
    // Only the first character counts; a typed space gives 32 and runs the mail link, and the
    // event still goes on to QDialog.
    if (!event->text().isEmpty())
        FormKeyPress(event->text().front());
    QDialog::keyPressEvent(event);
}

bool TfmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lbEmail) {
        switch (event->type()) {
        case QEvent::MouseMove:
            lbEmailMouseMove();
            break;
        case QEvent::Leave:
            lbEmailMouseLeave();
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Counts as a click only when the left button is released over the label, so pressing
            // on it and releasing outside does nothing.
            if (mouse->button() == Qt::LeftButton &&
                ui->lbEmail->rect().contains(mouse->position().toPoint()))
                lbEmailClick();
            break;
        }
        default:
            break;
        }
    }
    // Always forwards, so the label still gets every event.
    return QDialog::eventFilter(watched, event);
}

} // namespace editor
