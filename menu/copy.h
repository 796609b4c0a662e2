#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace menu {

// What the copy drives while it runs: the window's progress bar, or a test's recorder.
class ProgressIndicator
{
public:
    virtual ~ProgressIndicator() = default;
    virtual void setMaximum(int maximum) = 0;
    virtual void setMinimum(int minimum) = 0;
    virtual void setPosition(int position) = 0;
};

// A progress bar holds int values: sizes up to 2 GiB - 1 are counted in bytes, larger ones in
// steps of a power of two bytes, the smallest step that keeps the size within int.
class ProgressScale
{
public:
    explicit ProgressScale(qint64 size);
    int maximum() const;
    // The position for the bytes copied so far; never beyond maximum().
    int position(qint64 copied) const;

private:
    qint64 m_size;
    int m_shift = 0;
};

// The modification time as a DOS file date holds it: local time, whole seconds rounded down to
// an even number. Invalid when the time lies outside the years 1980 to 2107.
QDateTime dosFileTime(const QDateTime &time);

// The copy's block: large enough that the calls per block cost nothing beside moving its bytes.
constexpr qint64 kCopyBlockSize = qint64(1) << 20;

// Copies source to destination in blocks of kCopyBlockSize bytes, setting the progress position
// after every block and back to 0 when done, also on failure; a block shorter than that ends
// the copy. A destination naming an existing folder receives the file under the source's file
// name. The new file is written as a platform::ReplacementFile: beside the destination under a
// temporary name, on disk before it takes the destination's place, so a failed copy leaves no
// partial file and an existing destination as it was; a link at the destination stays and
// what it leads to is replaced, and an existing destination keeps its permissions. The
// destination's modification time becomes the source's in DOS form; a new file's permissions
// are an ordinary file's, with the source's execute bits. Throws platform::Error:
//   "Cannot open file %s" (source), "Cannot create file %s" (destination; also for a read-only
//   destination and for the source itself under any name), "Stream read error", "Stream write
//   error".
void CopyFileWithProgress(const QString &source, const QString &destination,
                          ProgressIndicator &progress);

} // namespace menu
