#pragma once

#include "editor/mainwindow.h"
#include "platform/picture/picture.h"
#include "platform/system/text.h"
#include "platform/widgets/desktop.h"
#include "qtprinting.h"
#include "support/fakedesktop.h"
#include "support/testdisc.h"
#include "support/widgets.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace editortest {

// A window of the editor whose desktop is a fresh temporary folder, with the fake desktop
// answering its boxes.
class EditorTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { platform::setApplicationTitle(QStringLiteral("Parvenel New")); }

    void start()
    {
        platform::FolderRoots roots;
        roots.desktop = QDir::cleanPath(disc.root());
        window = std::make_unique<editor::TfmMain>(desktop, roots);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    template <typename T> T *control(const char *name) const
    {
        return testsupport::control<T>(window.get(), QString::fromLatin1(name));
    }
    platform::FolderTree *tree() const { return control<platform::FolderTree>("stvPath"); }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    QComboBox *combo(const char *name) const { return control<QComboBox>(name); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }
    QPlainTextEdit *memo() const { return control<QPlainTextEdit>("mmTolm"); }
    platform::PictureControl *preview() const
    {
        return control<platform::PictureControl>("imgSshot");
    }

    // The tree's item for a folder below the desktop ("" is the desktop), its parents expanded.
    QTreeWidgetItem *item(const QString &relative) const
    {
        QTreeWidgetItem *current = tree()->topLevelItem(0);
        const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            current->setExpanded(true);
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < current->childCount(); ++i) {
                if (current->child(i)->text(0) == part)
                    next = current->child(i);
            }
            if (next == nullptr)
                throw std::runtime_error("no tree item " + relative.toStdString());
            current = next;
        }
        return current;
    }

    void clickFolder(const QString &relative, Qt::MouseButton button = Qt::LeftButton) const
    {
        QTreeWidgetItem *target = item(relative);
        tree()->scrollToItem(target);
        QTest::mouseClick(tree()->viewport(), button, {}, tree()->visualItemRect(target).center());
    }

    static QStringList items(const QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts.append(box->itemText(i));
        return texts;
    }

    // The keys of a text; a character without a key of its own comes as typed text, as from a
    // keyboard layout that has it.
    static void typeKeys(QWidget *widget, const QString &text)
    {
        for (const QChar ch : text) {
            if (ch.unicode() > 0x20 && ch.unicode() < 0x7f)
                QTest::keyClick(widget, static_cast<char>(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
        }
    }

    // Typing as a person does: a click into the control, then the keys.
    static void typeInto(QWidget *widget, const QString &text)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        typeKeys(widget, text);
    }

    // A click into the control, everything in it selected and typed over.
    static void replaceText(QWidget *widget, const QString &text)
    {
        QTest::mouseClick(widget, Qt::LeftButton);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        typeKeys(widget, text);
    }

    // What a folder load leaves when the folder has a description: nothing counts as changed.
    void expectLoadedUnchanged() const
    {
        EXPECT_FALSE(window->state().DescriptionChanged);
        EXPECT_FALSE(button("btSave")->isEnabled());
    }

    static QByteArray ansi(const QString &text) { return testsupport::ansi(text); }

    static QByteArray bitmap(int width, int height)
    {
        return testsupport::bitmapBytes(width, height, Qt::darkCyan);
    }

    // Waits for the folder-change watcher's reload, as the GUI thread handles its messages.
    static bool eventually(const std::function<bool()> &condition)
    {
        return QTest::qWaitFor(condition, 5000);
    }

    testsupport::TestDisc disc;
    testsupport::FakeDesktop desktop;
    std::unique_ptr<editor::TfmMain> window;
};

} // namespace editortest
