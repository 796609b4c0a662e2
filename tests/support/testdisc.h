#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A folder tree built for one test in a fresh temporary folder, removed when the test ends.
// Paths given to it are relative to its root and use "/".
// A Windows-1251 text as a disc holds it; the text must fit the code page.
QByteArray ansi(const QString &text);
// The bytes of a BMP file of one colour.
QByteArray bitmapBytes(int width, int height, const QColor &colour);

class TestDisc
{
public:
    TestDisc();
    // Removes the folder by the bytes of its entries' names, which QTemporaryDir cannot do for
    // names that are not valid UTF-8.
    ~TestDisc();
    Q_DISABLE_COPY_MOVE(TestDisc)

    // The root, ending with "/".
    QString root() const;
    // root() followed by the relative path.
    QString path(const QString &relative) const;

    // Creates the folder and every folder above it; returns its full path (no trailing "/").
    QString folder(const QString &relative) const;
    // Writes the bytes, creating folders above; returns the full path.
    QString file(const QString &relative, const QByteArray &bytes = {}) const;
    // A program.tolm in the folder with the given "Info" values (Windows-1251, CR LF).
    QString description(const QString &folderRelative, const QString &type, const QString &name,
                        const QString &tolm = {}, const QString &file = {},
                        const QString &screenshot = {}) const;

    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;

    void setModified(const QString &relative, const QDateTime &time) const;
    void setReadOnly(const QString &relative, bool readOnly = true) const;
    // Removes every permission, so the entry cannot be read (root still can: see canRestrict()).
    void setUnreadable(const QString &relative) const;
    // A symbolic link at linkRelative pointing to target (absolute or relative text, as given).
    void link(const QString &target, const QString &linkRelative) const;

    // Permission bits do not stop root; tests that need a refused read or write skip as root.
    static bool permissionsRestrict();

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
