#pragma once

#include "platform/widgets/desktop.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfmAbout;
}

namespace editor {

// The about window: a heading, four lines on how to use the editor and the makers' mail
// address, which opens a new mail message. Shown modally; Esc and Enter close it.
class TfmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAbout(platform::Desktop &desktop, QWidget *parent = nullptr);
    ~TfmAbout() override;

    // Opens "mailto:" followed by the address shown; the window stays open.
    void lbEmailClick();
    void lbEmailMouseMove();
    void lbEmailMouseLeave();
    // A character typed in the window: Esc (27) and Enter (13) close it, Space (32) runs the
    // mail link, anything else does nothing.
    void FormKeyPress(QChar key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TfmAbout> ui;
    platform::Desktop &m_desktop;
};

} // namespace editor
